/*
 * Keeps one set of callbacks for the whole process and forwards calls to it. The forwarders look
 * it up on every call, so installing another set takes effect at once.
 */
#include "foundation/ui/AppServices.h"

namespace albumen {

namespace {

TAppServices& installed()
{
    static TAppServices services;
    return services;
}

} // namespace

void InstallAppServices(TAppServices services)
{
    installed() = std::move(services);
}

const TAppServices& AppServices()
{
    return installed();
}

void ShowTipBar(const QString& name, int icon)
{
    if (installed().ShowTipBar)
        installed().ShowTipBar(name, icon);
}

bool HasMainWindow()
{
    // Tested before the call because calling an empty std::function throws; without the callback,
    // both dump functions do nothing.
    return installed().HasMainWindow && installed().HasMainWindow();
}

void DumpLayers(const QString& fileName)
{
    if (HasMainWindow() && installed().DumpLayers)
        installed().DumpLayers(fileName);
}

void DumpProjectDescription(const QString& fileName)
{
    if (HasMainWindow() && installed().DumpProjectDescription)
        installed().DumpProjectDescription(fileName);
}

} // namespace albumen
