#pragma once

#include <QString>

namespace albumen {

// Tells the user, in the interface language, that a window or command comes with a later
// version ("MsgNotAvailableYet" of the main window, formatted with `what`).
void ShowNotAvailableYet(const QString& what);

} // namespace albumen
