#include "shell/main/ProgramEntry.h"

#include "document/objects/FBObjectKinds.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/StartupSequence.h"
#include "platform/crash/CrashReporter.h"
#include "platform/crash/GuardedApplication.h"
#include "shell/main/MainWindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

namespace albumen {

int AutoCloseMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ALBUMEN_CLOSE_AFTER_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

namespace {

// The forms were laid out for the Windows fonts; these map them onto what Linux has.
void SubstituteFonts()
{
    const QStringList sans{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
        QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")};
    for (const char* name : {"Tahoma", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
             "Segoe UI", "Arial", "Verdana"})
        QFont::insertSubstitutions(QString::fromLatin1(name), sans);
}

} // namespace

int ProgramEntry(int argc, char** argv)
{
    crash::GuardedApplication application(argc, argv);
    crash::CrashReporter::Install();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    SubstituteFonts();

    // The start-up checks may show modal messages; a timed close ends those as well.
    const int closeAfter = AutoCloseMilliseconds();
    const TStartupOutcome outcome = RunStartupChecks(QApplication::arguments().mid(1));
    if (!outcome.proceed) {
        CleanupEnvironment();
        return outcome.exitCode;
    }
    RegisterObjectKinds();

    int result = 0;
    {
        TfrmMain window;
        // Without a window manager (a bare X server) nothing maximises the window: it gets
        // the screen's working area itself, which a window manager then maximises anyway.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window.setGeometry(screen->availableGeometry());
        window.showMaximized();
        // The timed close ends the windows that are open on top of the main window first
        // (tips, the assistant, messages), one at a time, then the main window.
        QTimer closer;
        if (closeAfter > 0) {
            QObject::connect(&closer, &QTimer::timeout, &window, [&window, &closer] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->close();
                    return;
                }
                closer.stop();
                window.close();
            });
            QTimer::singleShot(closeAfter, &window, [&closer] { closer.start(100); });
        }
        result = QApplication::exec();
    }
    CleanupEnvironment();
    crash::CrashReporter::Uninstall();
    return result;
}

} // namespace albumen
