#pragma once

// The few services the foundation and the document need from the main window. The
// foundation never includes the shell: the shell installs these callbacks when its main
// window exists and removes them when it goes; until then every service is a quiet no-op.

#include <QString>
#include <functional>

namespace albumen {

struct TAppServices {
    // Adds the one-line tip bar "tip_<name>" with the icon; the shell skips a bar that is
    // shown already or that the user switched off for good ([messages] <name> = "0").
    std::function<void(const QString& name, int icon)> ShowTipBar;
    // True while the main window and its document object exist.
    std::function<bool()> HasMainWindow;
    // The open book writes its layer list, or its project description of all double pages,
    // to the file; both are used only for diagnostics and may fail quietly.
    std::function<void(const QString& fileName)> DumpLayers;
    std::function<void(const QString& fileName)> DumpProjectDescription;
};

// Replaces the installed services; pass a default-constructed value to remove them.
void InstallAppServices(TAppServices services);
const TAppServices& AppServices();

// Forwarders that do nothing while no service is installed.
void ShowTipBar(const QString& name, int icon);
bool HasMainWindow();
void DumpLayers(const QString& fileName);
void DumpProjectDescription(const QString& fileName);

} // namespace albumen
