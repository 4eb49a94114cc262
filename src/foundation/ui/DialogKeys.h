#pragma once

class QAbstractButton;
class QDialog;
class QKeyEvent;

namespace albumen {

// The keys every dialog answers the same way: Esc closes it with Cancel, F1 clicks its
// help button. True when the key was one of them (the event is then accepted).
bool HandleDialogKey(QDialog& dialog, QKeyEvent* event, QAbstractButton* help);

// The same for a dialog whose Esc ends it with a result of its own (done(escapeResult))
// rather than through reject().
bool HandleDialogKey(QDialog& dialog, QKeyEvent* event, QAbstractButton* help, int escapeResult);

} // namespace albumen
