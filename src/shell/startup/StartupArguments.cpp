/*
 * Sorts the first command-line argument by its ending, reads which start-up steps are switched
 * off, and prepares arguments for a running instance.
 */
#include "shell/startup/StartupArguments.h"

#include "foundation/settings/ZTEnvironment.h"

#include <QFileInfo>

namespace albumen {

TStartArgument ClassifyStartArgument(const QString& first)
{
    if (first.isEmpty())
        return TStartArgument::None;
    // The ending alone decides here, whether or not the file exists; an ".ini" must exist, or it
    // counts as Other.
    if (first.endsWith(QLatin1String(".bri"), Qt::CaseInsensitive))
        return TStartArgument::Project;
    if (first.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) && QFileInfo(first).isFile())
        return TStartArgument::Autostart;
    return TStartArgument::Other;
}

bool AutostartStepOn(const QString& value)
{
    return value != QLatin1String("0");
}

bool SplashWanted()
{
    return AutostartStepOn(GetAutostartValue(QStringLiteral("splash")));
}

bool StartupUpdateWanted()
{
    return AutostartStepOn(GetAutostartValue(QStringLiteral("updatecheck")));
}

QStringList HandOverArguments(const QStringList& arguments)
{
    QStringList result = arguments;
    if (!result.isEmpty()) {
        const QFileInfo info(result.first());
        // Anything that is not an existing file is passed on unchanged.
        if (info.isFile())
            result.first() = info.absoluteFilePath();
    }
    return result;
}

} // namespace albumen
