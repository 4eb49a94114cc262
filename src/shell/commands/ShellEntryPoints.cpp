#include "shell/commands/ShellEntryPoints.h"

#include "foundation/ui/NotAvailableYet.h"

#include <QString>

namespace albumen {

bool ExecuteSettings(int)
{
    ShowNotAvailableYet(QStringLiteral("Settings"));
    return false;
}

int ExecuteUpdate()
{
    ShowNotAvailableYet(QStringLiteral("Update"));
    return 0;
}

} // namespace albumen
