#pragma once

// The main window's ways into windows that are not part of it: preview, settings, the
// program update and the about box. Each says "not available yet" until its window exists;
// the signatures are the ones those windows fill.

namespace albumen {

// The preview window of the open book (shell/preview/Preview.cpp).
void ExecutePreview();
// The settings dialog on a page (-1: the last one shown); true on OK.
bool ExecuteSettings(int page);
// The update check; 2 means the program must end for the update to run.
int ExecuteUpdate();
// The about box (shell/startup/Splash.cpp).
void ShowAboutBox();

} // namespace albumen
