#include "ordering/wizard/UploadDialog.h"

#include "controls/ZTCustomComboEdit.h"
#include "controls/dialogs/FileDialogHelpers.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpUploadWindow.h"
#include "ordering/ZTOClassBase.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/OrderRules.h"
#include "platform/bitmap/Bitmap32.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace albumen {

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
        auto* text = new QLabel(this);
        text->setObjectName(QString::fromLatin1(name));
        text->setGeometry(geometry);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return text;
    };
    labText = label("labText", QRect(132, 10, 300, 60));
    labText2 = label("labText2", QRect(132, 76, 300, 44));
    labText3 = label("labText3", QRect(132, 76, 300, 80));
    feditFileName = new TZTCustomComboEdit(this);
    feditFileName->setObjectName(QStringLiteral("feditFileName"));
    feditFileName->setGeometry(132, 126, 300, 22);
    feditFileName->SetButtonWidth(21);
    feditFileName->OnButtonClick = [this](QObject*) { feditFileNameChange(); };
    const auto button = [this](QPushButton*& target, const char* name, int left) {
        target = new QPushButton(this);
        target->setObjectName(QString::fromLatin1(name));
        target->setGeometry(left, 208, 92, 25);
        target->setAutoDefault(false);
    };
    button(btOK, "btOK", 144);
    button(btCancel, "btCancel", 244);
    button(btHelp, "btHelp", 344);
    btOK->setEnabled(false);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("upload")); });

    LNGSource = TLanguageSource::Attach(this);

    QImage picture(GetLocalizedDataFile(QStringLiteral("upload.jpg")));
    if (!picture.isNull())
        Image->setPixmap(QPixmap::fromImage(
            resampled(Bitmap32(picture), Image->size(), StretchFilter::Lanczos).toImage()));
    QFont font = labText->font();
    font.setBold(true);
    labText->setFont(font);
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
    QString filter = LNGSource->GetText(QStringLiteral("TxtFilter"));
    try {
        filter = FormatTitle(filter);
    } catch (const std::exception&) {
    }
    const QString folder = ExpandToNativePath(QStringLiteral("{_orders}"));
    const QString file = ChooseFile ? ChooseFile(filter, folder)
                                    : QFileDialog::getOpenFileName(this, QString(), folder,
                                        ConvertFilter(filter).join(QStringLiteral(";;")));
    if (!file.isEmpty())
        PickFile(file);
}

void TfrmUpload::PickFile(const QString& file)
{
    if (!IsSendableOrderFile(file))
        return; // anything else is passed over without a word
    if (OrderFileVersion(file) <= 1) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgObsoleteVersion"), mtError);
        return;
    }
    m_pickedFile = file;
    feditFileName->SetText(QFileInfo(file).fileName());
    btOK->setEnabled(true);
}

TTransferStatus TfrmUpload::SendOrderFile(const QString& fileName)
{
    try {
        QString remoteName;
        return ExecuteFtpUpload(
            fileName, true, remoteName, QString(), UploadServiceSection(), OrderUploadTimings());
    } catch (const std::exception& error) {
        // A failure must never read as the user's own cancellation.
        DebugLog(QStringLiteral("upload: %1").arg(QString::fromUtf8(error.what())));
        return tsError;
    } catch (...) {
        return tsError;
    }
}

void TfrmUpload::btOKClick()
{
    switch (SendOrderFile(SelectedFile())) {
    case tsCancelled:
        ShowOrderMessage(LNGSource, QStringLiteral("MsgAbort"), mtInformation);
        break;
    case tsDone:
        ShowOrderMessage(LNGSource, QStringLiteral("MsgOK"), mtInformation);
        done(mrOk);
        break;
    default:
        ShowOrderMessage(LNGSource, QStringLiteral("MsgError"), mtError);
        break;
    }
}

void TfrmUpload::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_F1) {
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace albumen
