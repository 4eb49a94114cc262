#pragma once

// What the program makes of its command line. Only the first argument counts: a project
// file is opened at the main window's first idle, an existing autostart ini switches
// start-up steps off, anything else is ignored.

#include <QString>
#include <QStringList>

namespace albumen {

enum class TStartArgument {
    None,
    Project, // ".bri", any case
    Autostart, // an existing ".ini", any case
    Other,
};

TStartArgument ClassifyStartArgument(const QString& first);

// A step of the autostart ini stays on unless its key reads exactly "0" ("00", empty or a
// missing key leave it on).
bool AutostartStepOn(const QString& value);
// The autostart keys of the start-up steps, read through GetAutostartValue.
bool SplashWanted();
bool StartupUpdateWanted();

// The arguments as a second start hands them over: a first argument naming an existing
// file becomes an absolute path, since the running instance has a working folder of its own.
QStringList HandOverArguments(const QStringList& arguments);

} // namespace albumen
