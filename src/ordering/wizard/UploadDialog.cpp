/*
 * Runs a fixed-size dialog that hands one order file to the upload service. The file is either
 * preset through SetOrderFile or picked through the combo field, and on both routes OK is enabled
 * only after IsSendableOrderFile agrees. OK takes the name from SelectedFile, where a preset wins
 * over a pick, and the dialog closes with mrOk only when ReportTransferOutcome returns true.
 */
#include "ordering/wizard/UploadDialog.h"

#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTToolBar.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/OrderDialogParts.h"
#include "ordering/ZTOClassBase.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/OrderRules.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace albumen {

// Short-circuiting means IsOrderFile is asked only about an existing file with the right ending.
// Case is ignored, so "A.ZTO" passes.
bool IsSendableOrderFile(const QString& fileName)
{
    return !fileName.isEmpty() && QFileInfo(fileName).isFile()
        && fileName.endsWith(QLatin1String(".zto"), Qt::CaseInsensitive) && IsOrderFile(fileName);
}

TfrmUpload::TfrmUpload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpload"));
    FormCreate();
}

TfrmUpload::~TfrmUpload() = default;

void TfrmUpload::FormCreate()
{
    setFixedSize(442, 243);
    QDir().mkpath(ExpandToNativePath(QStringLiteral("{_orders}")));

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(0, 0, 120, 243);
    const auto label = [this](const char* name, const QRect& geometry) {
        return CreateDialogLabel(this, name, geometry, Qt::AlignLeft | Qt::AlignTop);
    };
    labText = label("labText", QRect(132, 10, 300, 60));
    labText2 = label("labText2", QRect(132, 76, 300, 44));
    // Shares its place with labText2; SetOrderFile shows exactly one of the two.
    labText3 = label("labText3", QRect(132, 76, 300, 80));
    feditFileName = new TZTCustomComboEdit(this);
    feditFileName->setObjectName(QStringLiteral("feditFileName"));
    feditFileName->setGeometry(132, 126, 300, 22);
    feditFileName->SetButtonWidth(21);
    feditFileName->OnButtonClick = [this](QObject*) { feditFileNameChange(); };
    const TOrderButtonRow buttons = CreateOrderButtonRow(
        this, "btOK", QRect(144, 208, 92, 25), 100, QStringLiteral("upload"));
    btOK = buttons.action;
    btCancel = buttons.cancel;
    btHelp = buttons.help;
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });

    LNGSource = TLanguageSource::Attach(this);

    ShowOrderPicture(Image, QStringLiteral("upload.jpg"));
    QFont font = labText->font();
    font.setBold(true);
    labText->setFont(font);
    AdjustFontsForLanguage(LNGSource->Language(), {labText}, 1);
    // Starts in picking mode with OK disabled. This has to follow the creation of the widgets,
    // because SetOrderFile dereferences them.
    SetOrderFile(QString());
}

void TfrmUpload::SetOrderFile(const QString& fileName)
{
    m_presetFile = fileName;
    const bool pick = fileName.isEmpty();
    feditFileName->setVisible(pick);
    labText2->setVisible(pick);
    labText3->setVisible(!pick);
    btOK->setEnabled(!pick && IsSendableOrderFile(fileName));
}

QString TfrmUpload::SelectedFile() const
{
    return m_presetFile.isEmpty() ? m_pickedFile : m_presetFile;
}

void TfrmUpload::feditFileNameChange()
{
    const QString file = ChooseOrderFile(this, LNGSource, ChooseFile);
    // An empty answer leaves an earlier pick and the state of OK as they were.
    if (!file.isEmpty())
        PickFile(file);
}

void TfrmUpload::PickFile(const QString& file)
{
    if (!IsSendableOrderFile(file))
        return; // anything else is passed over without a word
    // Version 1 or lower is refused with a message, 2 or higher is taken. A refusal keeps any
    // earlier pick.
    if (OrderFileVersion(file) <= 1) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgObsoleteVersion"), mtError);
        return;
    }
    m_pickedFile = file;
    // The field shows the bare name only; the full path needed for sending stays in m_pickedFile.
    feditFileName->SetText(QFileInfo(file).fileName());
    btOK->setEnabled(true);
}

TTransferStatus TfrmUpload::SendOrderFile(const QString& fileName)
{
    return SendFileToService(fileName, UploadServiceSection(), QStringLiteral("upload"));
}

void TfrmUpload::btOKClick()
{
    // On a false outcome the dialog stays open with its file, so the user can press OK again.
    if (ReportTransferOutcome(LNGSource, SendOrderFile(SelectedFile())))
        done(mrOk);
}

void TfrmUpload::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp, mrCancel))
        QDialog::keyPressEvent(event);
}

} // namespace albumen
