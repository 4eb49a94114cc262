#pragma once

// Seams of the order wizard and the upload dialog: their message boxes, the printer
// choice and the upload timings. The program leaves them alone; tests answer and record.

#include "ordering/TransferStatus.h"

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace albumen {

class TLanguageSource;

// Shows the language text `key` of the source as a message dialog of the type with an
// OK button, or hands it to the installed hook.
void ShowOrderMessage(const TLanguageSource* source, const QString& key, int type);
// The same with a text the caller composed (a message and its reason).
void ShowOrderMessageText(const QString& key, const QString& text, int type);
using TOrderMessageHook = std::function<void(const QString& key, const QString& text, int type)>;
void SetOrderMessageHook(TOrderMessageHook hook);

// How printing the order instructions chose its printer.
enum class TPrinterChoice { NoPrinter, Cancelled, Print };
using TPrinterChooser = std::function<TPrinterChoice(QPrinter& printer, QWidget* parent)>;
// The print dialog when the system lists a printer; NoPrinter without one.
TPrinterChoice ChoosePrinterWithDialog(QPrinter& printer, QWidget* parent);
void SetOrderPrinterChooser(TPrinterChooser chooser);
TPrinterChooser OrderPrinterChooser();

// The timings the upload dialog hands to the transfer.
void SetOrderUploadTimings(const TTransferTimings& timings);
TTransferTimings OrderUploadTimings();

} // namespace albumen
