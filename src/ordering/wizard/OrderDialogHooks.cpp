/*
 * Routes the order dialogs' messages and printer choice through replaceable functions and keeps
 * the upload timings. The three values are function-local statics that last as long as the
 * program; setting an empty function brings the normal dialog back.
 */
#include "ordering/wizard/OrderDialogHooks.h"

#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace albumen {
namespace {

TOrderMessageHook& messageHook()
{
    static TOrderMessageHook hook;
    return hook;
}

TPrinterChooser& printerChooser()
{
    static TPrinterChooser chooser;
    return chooser;
}

TTransferTimings& uploadTimings()
{
    static TTransferTimings timings;
    return timings;
}

} // namespace

void ShowOrderMessage(const TLanguageSource* source, const QString& key, int type)
{
    // Without a language source the key itself serves as the text.
    ShowOrderMessageText(key, source ? source->GetText(key) : key, type);
}

void ShowOrderMessageText(const QString& key, const QString& text, int type)
{
    if (messageHook()) {
        messageHook()(key, text, type);
        return;
    }
    MessageDlgW(text, type, mbOK);
}

void SetOrderMessageHook(TOrderMessageHook hook)
{
    messageHook() = std::move(hook);
}

TPrinterChoice ChoosePrinterWithDialog(QPrinter& printer, QWidget* parent)
{
    // Asked first, so that a system without printers is not mistaken for a cancelled dialog.
    if (QPrinterInfo::availablePrinters().isEmpty())
        return TPrinterChoice::NoPrinter;
    QPrintDialog dialog(&printer, parent);
    // On acceptance the dialog has put the user's choices into the caller's printer.
    return dialog.exec() == QDialog::Accepted ? TPrinterChoice::Print : TPrinterChoice::Cancelled;
}

void SetOrderPrinterChooser(TPrinterChooser chooser)
{
    printerChooser() = std::move(chooser);
}

TPrinterChooser OrderPrinterChooser()
{
    return printerChooser() ? printerChooser() : TPrinterChooser(&ChoosePrinterWithDialog);
}

void SetOrderUploadTimings(const TTransferTimings& timings)
{
    uploadTimings() = timings;
}

TTransferTimings OrderUploadTimings()
{
    return uploadTimings();
}

} // namespace albumen
