#pragma once

// The main window's ways into windows that are not part of it: preview, settings, the
// program update and the about box.

namespace albumen {

// The preview window of the open book (shell/preview/Preview.cpp).
void ExecutePreview();
// The settings dialog showing only the tab of the index (-1: all tabs); true on OK.
bool ExecuteSettings(int page);
// The update check; 2 would mean the program must end for the update to run, which no
// longer happens: a downloaded update is saved for the person to install.
int ExecuteUpdate();
// The about box (shell/startup/Splash.cpp).
void ShowAboutBox();

} // namespace albumen
