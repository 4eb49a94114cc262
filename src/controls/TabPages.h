#pragma once

// Pages of a tab control that the program shows or hides at run time.

class QTabWidget;

namespace albumen {

// Shows or hides the page at `index`. A hidden page is disabled too: Qt 6.4's tab control
// steps with Ctrl+Tab and Ctrl+Shift+Tab to every enabled page, hidden or not, and would
// show a hidden page without its tab.
void SetTabPageShown(QTabWidget* tabs, int index, bool shown);

} // namespace albumen
