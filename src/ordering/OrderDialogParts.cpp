/*
 * Builds the widgets the order dialogs have in common and carries an order file from choice to
 * result. ChooseOrderFile gives the name, SendFileToService turns the transfer into a status, and
 * ReportTransferOutcome turns that status into a message and a yes or no. Nothing is kept between
 * calls, so the dialog passes each result on itself.
 */
#include "ordering/OrderDialogParts.h"

#include "controls/dialogs/ZTFileDialog.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "imaging/photo/PictureLoaders.h"
#include "ordering/FtpUploadWindow.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "platform/bitmap/Bitmap32.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <exception>

namespace albumen {

QLabel* CreateDialogLabel(
    QWidget* parent, const char* name, const QRect& geometry, Qt::Alignment alignment)
{
    auto* text = new QLabel(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setGeometry(geometry);
    text->setWordWrap(true);
    if (alignment)
        text->setAlignment(alignment);
    return text;
}

// The action button gets no click handler here; the caller connects and enables it.
TOrderButtonRow CreateOrderButtonRow(
    QDialog* dialog, const char* actionName, const QRect& first, int step, const QString& helpTopic)
{
    const auto button = [&](const char* name, int index) {
        auto* b = new QPushButton(dialog);
        b->setObjectName(QString::fromLatin1(name));
        // With the first place at x 10 and a step of 90, the buttons stand at 10, 100 and 190.
        b->setGeometry(first.translated(index * step, 0));
        // Push buttons in a dialog are auto-default otherwise, and Enter in a field could press
        // one.
        b->setAutoDefault(false);
        return b;
    };
    TOrderButtonRow row;
    row.action = button(actionName, 0);
    row.cancel = button("btCancel", 1);
    row.help = button("btHelp", 2);
    row.action->setEnabled(false);
    QObject::connect(
        row.cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(mrCancel); });
    // The topic is captured by value, as the click comes after this function has returned.
    QObject::connect(row.help, &QPushButton::clicked, dialog, [helpTopic] { ShowHelp(helpTopic); });
    return row;
}

void ShowOrderPicture(QLabel* image, const QString& file)
{
    const QImage picture = LoadPictureOrNone(GetLocalizedDataFile(file));
    // The label's present size sets the result, so its geometry must be set before this call.
    if (!picture.isNull())
        image->setPixmap(QPixmap::fromImage(
            resampled(Bitmap32(picture), image->size(), StretchFilter::Lanczos).toImage()));
}

QString ChooseOrderFile(
    QWidget* parent, const TLanguageSource* source, const TOrderFileChooser& choose)
{
    QString filter = source->GetText(QStringLiteral("TxtFilter"));
    // A text FormatTitle throws on is used unformatted, since the assignment never happens.
    try {
        filter = FormatTitle(filter);
    } catch (const std::exception&) {
    }
    const QString folder = ExpandToNativePath(QStringLiteral("{_orders}"));
    return choose ? choose(filter, folder)
                  : ChooseFileName(parent, QFileDialog::AcceptOpen, filter, folder);
}

TTransferStatus SendFileToService(
    const QString& fileName, const QString& section, const QString& logName)
{
    try {
        QString remoteName;
        return ExecuteFtpUpload(
            fileName, true, remoteName, QString(), section, OrderUploadTimings());
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("%1: %2").arg(logName, QString::fromUtf8(error.what())));
        return tsError;
    } catch (...) {
        return tsError;
    }
}

bool ReportTransferOutcome(const TLanguageSource* source, TTransferStatus status)
{
    switch (status) {
    case tsCancelled:
        ShowOrderMessage(source, QStringLiteral("MsgAbort"), mtInformation);
        return false;
    case tsDone:
        ShowOrderMessage(source, QStringLiteral("MsgOK"), mtInformation);
        return true;
    // Also takes tsError and whatever other status may come, so only tsDone returns true.
    default:
        ShowOrderMessage(source, QStringLiteral("MsgError"), mtError);
        return false;
    }
}

} // namespace albumen
