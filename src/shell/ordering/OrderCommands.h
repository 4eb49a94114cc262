#pragma once

// The order commands of the main window: Order > Order (F8 and the order tool button),
// Order > Write to CD and Order > Send order, and the open book made orderable.

namespace albumen {

class TfrmMain;

// Adds the commands to the window's Order menu and tool bar and lets the order wizard
// reach the window's book.
void InstallOrderCommands(TfrmMain& window);

// Order > Order: a modified book is saved first; a book with warnings is ordered only
// after the user has seen and confirmed them.
void OrderProject(TfrmMain& window);

} // namespace albumen
