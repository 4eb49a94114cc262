/*
 * Answers Esc and F1 for a dialog through one shared template; the two public functions differ
 * only in how Esc closes the dialog, by reject() or by done() with a given result.
 */
#include "foundation/ui/DialogKeys.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>

namespace albumen {

namespace {

template <typename Close>
bool handleKey(QKeyEvent* event, QAbstractButton* help, Close close)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return true;
    }
    // Without a help button F1 stays unhandled and the caller gets false.
    if (event->key() == Qt::Key_F1 && help) {
        event->accept();
        help->click();
        return true;
    }
    return false;
}

} // namespace

bool HandleDialogKey(QDialog& dialog, QKeyEvent* event, QAbstractButton* help)
{
    return handleKey(event, help, [&dialog] { dialog.reject(); });
}

bool HandleDialogKey(QDialog& dialog, QKeyEvent* event, QAbstractButton* help, int escapeResult)
{
    return handleKey(event, help, [&dialog, escapeResult] { dialog.done(escapeResult); });
}

} // namespace albumen
