/*
 * Sends one project or order file to the support service once a valid code has been typed.
 * FormCreate fills the list, and DialogChange enables btOK only for a real file with a known code.
 * btOKClick then prepares a temporary transfer file, sends it and closes the dialog if the outcome
 * allows. The items of cbFiles and the entries of m_files share their indexes, so the two must
 * stay in the same order. The dialog owns the transfer file and deletes it before preparing
 * another and on destruction.
 */
#include "ordering/support/EmergencyDialog.h"

#include "controls/FilterEdit.h"
#include "controls/ZTComboBox.h"
#include "controls/ZTToolBar.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "ordering/OrderDialogParts.h"
#include "ordering/support/SupportTransfer.h"
#include "ordering/wizard/OrderDialogHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>

namespace albumen {
namespace {

// Looks only at the folder itself, not below it, and returns full paths sorted by name without
// regard to case. The suffix is compared the same way, so "Trip.BRI" is found for "bri". A folder
// that does not exist gives an empty list.
QStringList filesIn(const QString& folderToken, const QString& suffix)
{
    const QString folder = ExpandToNativePath(folderToken);
    QStringList files;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries)
        if (entry.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            files << entry.absoluteFilePath();
    return files;
}

} // namespace

TfrmEmergency::TfrmEmergency(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEmergency"));
    FormCreate();
}

TfrmEmergency::~TfrmEmergency()
{
    removeTransferFile();
}

void TfrmEmergency::removeTransferFile()
{
    if (!m_transferFile.isEmpty())
        QFile::remove(m_transferFile);
    // Forgetting the name makes a second call harmless: it finds nothing to delete.
    m_transferFile.clear();
}

void TfrmEmergency::FormCreate()
{
    setFixedSize(376, 150);
    labText = CreateDialogLabel(this, "labText", QRect(8, 6, 360, 34));
    labFiles = CreateDialogLabel(this, "labFiles", QRect(8, 48, 110, 18));
    labTransferCode = CreateDialogLabel(this, "labTransferCode", QRect(8, 80, 110, 18));
    cbFiles = new TZTComboBox(this);
    cbFiles->setObjectName(QStringLiteral("cbFiles"));
    cbFiles->setGeometry(122, 45, 246, 22);
    feditTransferCode = new TFilterEdit(this);
    feditTransferCode->setObjectName(QStringLiteral("feditTransferCode"));
    feditTransferCode->setGeometry(122, 77, 246, 22);
    feditTransferCode->SetFilter(TFilter::fltAlphaNumeric);
    // The known codes are in capitals and compared exactly, so input in small letters has to be
    // raised to match.
    feditTransferCode->SetUpperCase(true);
    const TOrderButtonRow buttons = CreateOrderButtonRow(
        this, "btOK", QRect(104, 116, 84, 25), 90, QStringLiteral("emergency"));
    btOK = buttons.action;
    btCancel = buttons.cancel;
    btHelp = buttons.help;
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(cbFiles, &QComboBox::currentIndexChanged, this, [this] { DialogChange(); });
    connect(feditTransferCode, &QLineEdit::textChanged, this, [this] { DialogChange(); });

    LNGSource = TLanguageSource::Attach(this);
    QFont font = labText->font();
    font.setBold(true);
    labText->setFont(font);
    AdjustFontsForLanguage(LNGSource->Language(), {labText}, 1);

    // Order files are offered on their own too: support may need an order although no
    // project is left on this computer.
    m_files = SupportFileList(filesIn(QStringLiteral("{_projects}"), QStringLiteral("bri")),
        filesIn(QStringLiteral("{_orders}"), QStringLiteral("zto")));
    // m_files is complete before the first item is added, because that addition already triggers
    // DialogChange, which reads it. Items show only the file name; the full path is looked up in
    // m_files by index.
    for (const QString& file : m_files)
        cbFiles->addItem(
            file == QLatin1String("-") ? file : ShownLeftToRight(QFileInfo(file).fileName()));
    cbFiles->setCurrentIndex(m_files.isEmpty() ? -1 : 0);
    cbFiles->setFocus();
    // With an empty list the index never changes and no signal comes, so btOK is set explicitly
    // here.
    DialogChange();
}

// The separator can be the current item like any other, so it is ruled out here by its "-" entry.
void TfrmEmergency::DialogChange()
{
    const int index = cbFiles->currentIndex();
    const bool file = index >= 0 && index < m_files.size() && m_files[index] != QLatin1String("-")
        && !cbFiles->currentText().isEmpty();
    btOK->setEnabled(file && IsSupportTransferCode(feditTransferCode->text()));
}

// Relies on DialogChange for the choice of item: the index range is checked, but not whether the
// entry is the separator, so a direct caller must have a real file selected.
QString TfrmEmergency::PrepareTransferFile()
{
    removeTransferFile();
    const int index = cbFiles->currentIndex();
    if (index < 0 || index >= m_files.size())
        return {};
    const QString target = SupportTransferFileName();
    TProgressWindow* wait = ShowWaitMessage(LNGSource->GetText(QStringLiteral("TxtTransferFile")),
        LNGSource->GetText(QStringLiteral("TxtTransferFile2")));
    // Closes the wait window on every way out of the function, the early return after an error
    // included.
    struct WaitCloser {
        TProgressWindow* window;
        ~WaitCloser()
        {
            if (window)
                FreeProgressWindow();
        }
    } closer{wait};
    // A moment for the message to be read before the work starts.
    for (int i = 0; i < 10; ++i) {
        // Ten rounds of 100 ms make about one second; handling events in between lets the window
        // paint itself.
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    try {
        PrepareSupportFile(m_files[index], target);
    } catch (const std::exception& error) {
        ShowOrderMessageText(QStringLiteral("MsgPrepareError"),
            LNGSource->GetText(QStringLiteral("MsgPrepareError")) + QStringLiteral("\r\n")
                + QString::fromUtf8(error.what()),
            mtError);
        return {};
    }
    // Recorded only after success. When preparation fails, PrepareSupportFile itself removes the
    // target it began.
    m_transferFile = target;
    return target;
}

// The typed code is not handed over; it serves only to enable btOK.
TTransferStatus TfrmEmergency::SendTransferFile(const QString& fileName)
{
    return SendFileToService(
        fileName, QStringLiteral("emergency"), QStringLiteral("support transfer"));
}

void TfrmEmergency::btOKClick()
{
    const QString file = PrepareTransferFile();
    if (file.isEmpty())
        return;
    // After an outcome that does not close the dialog the user can press OK again, which prepares
    // a fresh file under a new name.
    if (ReportTransferOutcome(LNGSource, SendTransferFile(file)))
        done(mrOk);
}

void TfrmEmergency::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp, mrCancel))
        QDialog::keyPressEvent(event);
}

} // namespace albumen
