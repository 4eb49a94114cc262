#pragma once

// The main window's way into the text editor: Object > Edit (Ctrl+Enter) on a selected
// text box or spine.

namespace albumen {

class TfrmMain;

void InstallTextEditCommands(TfrmMain& window);

} // namespace albumen
