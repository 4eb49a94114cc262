/*
 * Offers the update check in three forms: as the start-up window, as a command without a window,
 * and as a silent yes or no. The first two both drive a TfrmUpdate and return its result.
 */
#include "shell/update/UpdateEntryPoints.h"

#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "ordering/OffGuiThread.h"
#include "shell/update/TfrmUpdate.h"
#include "shell/update/UpdateCheck.h"

#include <QCheckBox>

namespace albumen {

int ExecuteStartupUpdate()
{
    if (GetAutostartValue(QStringLiteral("updatecheck")) == QLatin1String("0"))
        return 0;
    TfrmUpdate window;
    const int result = window.exec();
    // Written whatever the result was, so the choice is kept even when the window was closed
    // without starting.
    WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("updateassistant"),
        window.chkbShowAtStartup->isChecked());
    return result;
}

int ExecuteUpdateCheck()
{
    TfrmUpdate window;
    window.RemoveIdleHandler();
    window.RunCheck(TUpdateCheckSource::Command);
    return window.ModalResult();
}

bool IsUpdateAvailable()
{
    try {
        const TUpdateConfig config = TUpdateConfig::Read();
        const THttpGet get = DefaultHttpGet();
        return RunWithoutFreezing([&] { return ProgramUpdateAvailable(config, get); });
    } catch (...) {
        return false;
    }
}

} // namespace albumen
