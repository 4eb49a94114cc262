#pragma once

class QAbstractButton;
class QDialog;
class QKeyEvent;

namespace albumen {

// The keys every dialog answers the same way: Esc closes it with Cancel, F1 clicks its
// help button. True when the key was one of them (the event is then accepted).
bool HandleDialogKey(QDialog& dialog, QKeyEvent* event, QAbstractButton* help);

} // namespace albumen
