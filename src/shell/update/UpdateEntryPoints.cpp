#include "shell/update/UpdateEntryPoints.h"

namespace albumen {

// Until the welcome window is in place the start-up goes on as if the check was switched off.
int ExecuteStartupUpdate()
{
    return 0;
}

bool IsUpdateAvailable()
{
    return false;
}

} // namespace albumen
