/*
 * Keeps one process-wide list of callbacks and runs the entries that match a kind. For kinds 0 and
 * 2 the callbacks run in the order of registration until one answers true; for kind 1 at most one
 * entry runs, and the answer is false either way.
 */
#include "shell/main/Plugins.h"

#include <vector>

namespace albumen {

namespace {

std::vector<TPlugin>& table()
{
    static std::vector<TPlugin> plugins;
    return plugins;
}

} // namespace

bool CallPlugins(int kind, const QString& name)
{
    // A copy: a callback may change the table.
    const std::vector<TPlugin> plugins = table();
    switch (kind) {
    case 0:
    case 2:
        for (const TPlugin& plugin : plugins)
            if (plugin.Kind == kind && plugin.Callback && plugin.Callback())
                return true;
        return false;
    case 1:
        for (const TPlugin& plugin : plugins)
            if (plugin.Kind == 1 && plugin.Name == name) {
                if (plugin.Callback)
                    plugin.Callback();
                // The first entry of a name ends the search, even when its callback is empty.
                break;
            }
        return false;
    default:
        return false;
    }
}

void RegisterPlugin(TPlugin plugin)
{
    table().push_back(std::move(plugin));
}

void ClearPlugins()
{
    table().clear();
}

} // namespace albumen
