/*
 * Takes a translated sentence from the top-level window named frmMain, or an English one when that
 * gives no text, puts `what` in place of %s and shows the result in an information dialog.
 */
#include "foundation/ui/NotAvailableYet.h"

#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"

#include <QApplication>
#include <QWidget>

namespace albumen {

void ShowNotAvailableYet(const QString& what)
{
    QString text;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmMain"))
            if (const TLanguageSource* source = TLanguageSource::Of(w))
                text = source->GetText(QStringLiteral("MsgNotAvailableYet"));
    if (text.isEmpty())
        text = QStringLiteral("%s is not available in this version yet.");
    MessageDlgW(text.replace(QStringLiteral("%s"), what), mtInformation, mbOK);
}

} // namespace albumen
