#include "foundation/ui/DialogKeys.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>

namespace albumen {

bool HandleDialogKey(QDialog& dialog, QKeyEvent* event, QAbstractButton* help)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dialog.reject();
        return true;
    }
    if (event->key() == Qt::Key_F1 && help) {
        event->accept();
        help->click();
        return true;
    }
    return false;
}

} // namespace albumen
