#pragma once

// The main window's way into the image editor and the magnifier: Object > Edit on a
// selected photo (Ctrl+Enter) and Window > Magnifier.

namespace albumen {

class TfrmMain;

void InstallImageEditCommands(TfrmMain& window);

} // namespace albumen
