#include "shell/panels/FmTools.h"

#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectTypes.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "editors/image/TfrmImageEdit.h"
#include "editors/text/TextEditorEntry.h"
#include "shell/main/MainWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace albumen {

namespace {

// Raises the update counter for a scope, also when the scope is left by an exception, so
// that events fired while controls are set are ignored.
class UpdateGuard {
public:
    explicit UpdateGuard(int& counter) : counter_(counter) { ++counter_; }
    ~UpdateGuard() { --counter_; }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    int& counter_;
};

} // namespace

TfmTools::TfmTools(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);
    NoTools = new QLabel(QStringLiteral("No object selected"), this);
    NoTools->setObjectName(QStringLiteral("NoTools"));
    NoTools->setAlignment(Qt::AlignCenter);
    NoTools->setWordWrap(true);
    NoTools->setFrameShape(QFrame::Box);
    NoTools->setAutoFillBackground(true);
    NoTools->setBackgroundRole(QPalette::Base);
    layout->addWidget(NoTools);

    auto tool = [this](QWidget* tab, QGridLayout* grid, const char* name, const QString& text,
                    int tag, int row, int column, bool checkable, void (TfmTools::*handler)(int)) {
        auto* button = new QToolButton(tab);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(text);
        button->setCheckable(checkable);
        button->setProperty("tag", tag);
        grid->addWidget(button, row, column);
        connect(button, &QToolButton::clicked, this, [this, tag, handler] {
            if (FUpdateCount == 0)
                (this->*handler)(tag);
        });
        return button;
    };
    auto push = [this](QWidget* tab, QGridLayout* grid, const char* name, const QString& text,
                    int tag, int row, void (TfmTools::*handler)(int)) {
        auto* button = new QPushButton(text, tab);
        button->setObjectName(QLatin1String(name));
        button->setProperty("tag", tag);
        grid->addWidget(button, row, 0, 1, 3);
        connect(
            button, &QPushButton::clicked, this, [this, tag, handler] { (this->*handler)(tag); });
        return button;
    };

    tsImage = new QWidget(PageControl);
    tsImage->setObjectName(QStringLiteral("tsImage"));
    auto* image = new QGridLayout(tsImage);
    const auto ic = &TfmTools::ImageClick;
    image->addWidget(new QLabel(QStringLiteral("Rotate and mirror"), tsImage), 0, 0, 1, 3);
    sbtImageRotateLeft = tool(
        tsImage, image, "sbtImageRotateLeft", QStringLiteral("Rotate left"), 1, 1, 0, false, ic);
    sbtImageRotate180 = tool(
        tsImage, image, "sbtImageRotate180", QStringLiteral("Rotate 180°"), 2, 1, 1, false, ic);
    sbtImageRotateRight = tool(
        tsImage, image, "sbtImageRotateRight", QStringLiteral("Rotate right"), 3, 1, 2, false, ic);
    sbtImageMirrorH = tool(tsImage, image, "sbtImageMirrorH", QStringLiteral("Mirror horizontally"),
        4, 2, 0, false, ic);
    sbtImageMirrorV = tool(
        tsImage, image, "sbtImageMirrorV", QStringLiteral("Mirror vertically"), 5, 2, 1, false, ic);
    image->addWidget(new QLabel(QStringLiteral("Optimise"), tsImage), 3, 0, 1, 3);
    sbtImageFit
        = tool(tsImage, image, "sbtImageFit", QStringLiteral("Fit into frame"), 6, 4, 0, true, ic);
    sbtImageLighten
        = tool(tsImage, image, "sbtImageLighten", QStringLiteral("Lighten"), 7, 4, 1, false, ic);
    sbtImageDarken
        = tool(tsImage, image, "sbtImageDarken", QStringLiteral("Darken"), 8, 4, 2, false, ic);
    sbtImageSharpenP
        = tool(tsImage, image, "sbtImageSharpenP", QStringLiteral("Sharpen"), 9, 5, 0, false, ic);
    sbtImageSharpenM
        = tool(tsImage, image, "sbtImageSharpenM", QStringLiteral("Soften"), 10, 5, 1, false, ic);
    sbtImageOptimize = tool(tsImage, image, "sbtImageOptimize",
        QStringLiteral("Optimise automatically"), 11, 5, 2, true, ic);
    btImageEdit = push(tsImage, image, "btImageEdit", QStringLiteral("Edit..."), 13, 6, ic);
    btImageClear = push(tsImage, image, "btImageClear", QStringLiteral("Clear"), 14, 7, ic);
    image->setRowStretch(8, 1);
    PageControl->addTab(tsImage, QStringLiteral("Photo"));

    tsBackground = new QWidget(PageControl);
    tsBackground->setObjectName(QStringLiteral("tsBackground"));
    auto* background = new QGridLayout(tsBackground);
    const auto bc = &TfmTools::BackgroundClick;
    sbtBackgroundMirrorH = tool(tsBackground, background, "sbtBackgroundMirrorH",
        QStringLiteral("Mirror horizontally"), 1, 0, 0, false, bc);
    sbtBackgroundMirrorV = tool(tsBackground, background, "sbtBackgroundMirrorV",
        QStringLiteral("Mirror vertically"), 2, 0, 1, false, bc);
    btBackgroundClear
        = push(tsBackground, background, "btBackgroundClear", QStringLiteral("Clear"), 4, 1, bc);
    background->setRowStretch(2, 1);
    PageControl->addTab(tsBackground, QStringLiteral("Background"));

    showNoTools();
}

void TfmTools::Initialize()
{
}
void TfmTools::ProjectLoaded()
{
    UpdateFromSelection();
}
void TfmTools::LanguageChanged()
{
    Initialize();
}
void TfmTools::SaveSettings()
{
    // the panel keeps no settings
}

TFBEdit* TfmTools::Document() const
{
    TfrmMain* window = MainForm();
    TFBEdit* document = window ? window->Document() : nullptr;
    return document && !document->NoBook ? document : nullptr;
}

void TfmTools::showNoTools()
{
    PageControl->hide();
    NoTools->show();
}

void TfmTools::showTab(QWidget* tab)
{
    if (tab == tsImage)
        updateImageStates();
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->setTabVisible(i, PageControl->widget(i) == tab);
    PageControl->setCurrentWidget(tab);
    NoTools->hide();
    PageControl->show();
}

bool TfmTools::backgroundEditable(bool& mirrorAllowed) const
{
    TFBEdit* document = Document();
    TFBDoublePage* page = document ? document->GetCurrentDoublePage() : nullptr;
    const TFBPageOptions options = page ? page->GetPageOptions() : 0;
    mirrorAllowed = !(options & PageOption::poNoBackgroundMirroring);
    return !(options & PageOption::poNoBackgroundEdit);
}

void TfmTools::UpdateFromSelection()
{
    if (FUpdateCount > 0)
        return;
    UpdateGuard guard(FUpdateCount);
    TFBEdit* document = Document();
    TFBLayoutObject* selected = document ? document->Selected : nullptr;
    if (!selected) {
        showNoTools();
        return;
    }
    if (auto* photo = dynamic_cast<TFBImageObject*>(selected)) {
        const bool filled = !photo->IsEmpty();
        for (QAbstractButton* button : tsImage->findChildren<QAbstractButton*>())
            button->setEnabled(filled || button == btImageEdit);
        showTab(tsImage);
    } else if (dynamic_cast<TFBBackgroundObject*>(selected)) {
        bool mirrorAllowed = true;
        if (!backgroundEditable(mirrorAllowed)) {
            showNoTools();
            return;
        }
        const bool enabled = !selected->IsEmpty() && mirrorAllowed;
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(sbtBackgroundMirrorH),
                 static_cast<QAbstractButton*>(sbtBackgroundMirrorV),
                 static_cast<QAbstractButton*>(btBackgroundClear)})
            button->setEnabled(enabled);
        showTab(tsBackground);
    } else {
        // the text, spine and calendar tabs are not on the panel yet
        showNoTools();
    }
}

void TfmTools::updateImageStates()
{
    TFBEdit* document = Document();
    auto* photo = document ? dynamic_cast<TFBImageObject*>(document->Selected) : nullptr;
    if (!photo)
        return;
    const TFBImageProperties& settings = photo->Settings();
    sbtImageLighten->setEnabled(sbtImageLighten->isEnabled() && settings.Brightness < 100);
    sbtImageDarken->setEnabled(sbtImageDarken->isEnabled() && settings.Brightness >= -99);
    sbtImageSharpenP->setEnabled(sbtImageSharpenP->isEnabled() && settings.Sharpness < 10);
    sbtImageSharpenM->setEnabled(sbtImageSharpenM->isEnabled() && settings.Sharpness > 0);
    sbtImageFit->setChecked(settings.FitWhole);
    sbtImageOptimize->setChecked(settings.AutoCorrection != 0);
}

void TfmTools::ImageClick(int tag)
{
    TFBEdit* document = Document();
    auto* photo = document ? dynamic_cast<TFBImageObject*>(document->Selected) : nullptr;
    if (!photo)
        return;
    const TFBImageProperties& settings = photo->Settings();
    switch (tag) {
    case 1:
    case 2:
    case 3:
        document->ImageCommand(4, QString::number(tag), photo);
        break;
    case 4:
    case 5:
        document->ImageCommand(5, QString::number(tag - 3), photo);
        break;
    case 6:
        document->ImageCommand(
            6, settings.FitWhole ? QStringLiteral("0") : QStringLiteral("1"), photo);
        break;
    case 7:
    case 8:
        // a step of 5 from 98 would leave the range the photo accepts
        document->ImageCommand(9,
            QString::number(std::clamp(settings.Brightness + (tag == 7 ? 5 : -5), -100, 100)),
            photo);
        break;
    case 9:
    case 10:
        document->ImageCommand(
            10, QString::number(settings.Sharpness + (tag == 9 ? 1 : -1)), photo);
        break;
    case 11:
        document->ImageCommand(
            11, settings.AutoCorrection != 0 ? QStringLiteral("0") : QStringLiteral("1"), photo);
        break;
    case 13:
        // the editor has changed the photo's settings: re-render it without an undo step
        if (ExecuteImageEdit(photo, -1))
            document->ImageCommand(3, QString(), photo);
        break;
    case 14:
        document->ImageCommand(2, QString(), photo);
        break;
    default:
        break;
    }
}

void TfmTools::BackgroundClick(int tag)
{
    TFBEdit* document = Document();
    auto* background = document ? dynamic_cast<TFBBackgroundObject*>(document->Selected) : nullptr;
    if (!background)
        return;
    if (tag == 1 || tag == 2)
        document->BackgroundCommand(2, QString::number(tag), background);
    else if (tag == 4)
        document->BackgroundCommand(0, QString(), background);
}

bool TfmTools::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    TFBEdit* document = Document();
    TFBLayoutObject* selected = document ? document->Selected : nullptr;
    if (!selected || key != Qt::Key_Backspace)
        return false;
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        if (dynamic_cast<TFBImageObject*>(selected)) {
            ImageClick(14);
        } else if (dynamic_cast<TFBBackgroundObject*>(selected)) {
            // a page that forbids editing its background keeps it, whatever the key
            bool mirrorAllowed = true;
            if (backgroundEditable(mirrorAllowed))
                BackgroundClick(4);
        } else if (auto* spine = dynamic_cast<TFBSpineObject*>(selected)) {
            document->SpineCommand(0, QString(), spine);
        } else if (auto* text = dynamic_cast<TFBTextObject*>(selected)) {
            document->TextCommand(0, QString(), text);
        }
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        auto* photo = dynamic_cast<TFBImageObject*>(selected);
        if (photo && photo->Settings().MaskFrame.Kind != mfNone) {
            TMaskFrameData none = photo->Settings().MaskFrame;
            none.Kind = mfNone;
            document->ImageCommand(12, none, photo);
            return true;
        }
    }
    return false;
}

void TfmTools::EditSelectedObject(int)
{
    TFBEdit* document = Document();
    if (!document)
        return;
    // a double-click opens the same editor as the panel's edit button of the object's kind
    if (auto* spine = dynamic_cast<TFBSpineObject*>(document->Selected)) {
        if (EditSpineObject(spine)) {
            document->SpineCommand(1, {}, spine);
            document->SpineCommand(3, {}, spine);
        }
    } else if (auto* text = dynamic_cast<TFBTextObject*>(document->Selected)) {
        if (EditTextObject(text)) {
            document->TextCommand(1, {}, text);
            document->TextCommand(3, {}, text);
        }
    } else if (dynamic_cast<TFBImageObject*>(document->Selected)) {
        ImageClick(13);
    }
}

} // namespace albumen
