/*
 * Forwards the settings and update calls to the functions that do them, handing results back
 * unchanged.
 */
#include "shell/commands/ShellEntryPoints.h"

#include "shell/settings/TfrmSettings.h"
#include "shell/update/UpdateEntryPoints.h"

#include <QString>

namespace albumen {

bool ExecuteSettings(int page)
{
    return ExecuteSettingsDialog(page);
}

int ExecuteUpdate()
{
    return ExecuteUpdateCheck();
}

} // namespace albumen
