#pragma once

// Parts the CD, support and upload dialogs share: their labels, the button row they end
// with, the picture column, choosing an order file and sending a file to the service.

#include "ordering/TransferStatus.h"

#include <QRect>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace albumen {

class TLanguageSource;

// A word-wrapped text label; a zero alignment keeps the label's own.
QLabel* CreateDialogLabel(
    QWidget* parent, const char* name, const QRect& geometry, Qt::Alignment alignment = {});

// The action button (off until there is something to do), Cancel (ends the dialog with
// Cancel) and Help (opens the help page `helpTopic`), `step` apart from the first place.
struct TOrderButtonRow {
    QPushButton* action = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};
TOrderButtonRow CreateOrderButtonRow(QDialog* dialog, const char* actionName, const QRect& first,
    int step, const QString& helpTopic);

// Shows the edition's localized picture `file` resampled to the label, when there is one.
void ShowOrderPicture(QLabel* image, const QString& file);

// The open dialog of an order file field, or `choose` when set; empty when none was chosen.
using TOrderFileChooser = std::function<QString(const QString& filter, const QString& folder)>;
QString ChooseOrderFile(
    QWidget* parent, const TLanguageSource* source, const TOrderFileChooser& choose);

// Sends the file with the FTP settings of `section`. Any failure is tsError: it must never
// read as the user's own cancellation. `logName` names the transfer in the debug log.
TTransferStatus SendFileToService(
    const QString& fileName, const QString& section, const QString& logName);
// Tells of a transfer's outcome ("MsgAbort", "MsgOK" or "MsgError"); true when it was done.
bool ReportTransferOutcome(const TLanguageSource* source, TTransferStatus status);

} // namespace albumen
