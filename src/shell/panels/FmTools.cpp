/*
 * Shows the tools that fit the selected object and turns clicks on them into commands of the
 * document. UpdateFromSelection finds the object's kind, fills and enables the controls of one tab
 * and shows just that tab, or a notice when there is nothing to edit. The tag of a button or menu
 * item leads through ImageClick or BackgroundClick to a document command; HandleKey and
 * EditSelectedObject use the same handlers for keys and double-clicks. While FUpdateCount is above
 * zero the panel is being filled, and the guarded buttons ignore clicks.
 */
#include "shell/panels/FmTools.h"

#include "controls/ComponentTag.h"
#include "controls/ImageListLoading.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/PopupMenus.h"
#include "controls/TabPages.h"
#include "controls/ZTDropDownButtonEx.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTMenu.h"
#include "controls/colour/ZTColorButton2.h"
#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectTypes.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "editors/image/TfrmImageEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/Progress.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/vector/ZTSvgImage.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/ZTLibBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace albumen {

namespace {

// ImageClick handles these items under the tags 256 to 258, separator not counted: the first makes
// the photo's mask or frame the default for new photos, the other two apply it to many photos.
const std::vector<TZTPopupItem>& maskFramePopupTable()
{
    static const std::vector<TZTPopupItem> table = {
        {256, 0, 0, 0},
        {256, kPopupSeparator, -1, 0},
        {256, 0, 2, 0},
        {256, 0, 3, 0},
    };
    return table;
}

} // namespace

// Effect names are built into paths below the effects folder, so a name must be a single path
// part: "gold_01" passes, while "a/b", "..\x" and an empty name do not.
bool IsPlainEffectName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QStringLiteral(".."));
}

TfmTools::TfmTools(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);
    NoTools = new QLabel(this);
    NoTools->setObjectName(QStringLiteral("NoTools"));
    NoTools->setAlignment(Qt::AlignCenter);
    NoTools->setWordWrap(true);
    NoTools->setFrameShape(QFrame::Box);
    NoTools->setAutoFillBackground(true);
    NoTools->setBackgroundRole(QPalette::Base);
    layout->addWidget(NoTools);

    buildImageTab();
    buildTextTab();
    buildBackgroundTab();
    buildSpineTab();
    buildCalendarTab();

    // The two lists run in parallel, the button at one position taking the image number at the
    // same position. Photo and background tabs share the mirror images 3 and 4. The buttons must
    // exist by now, so the tabs are built first.
    AssignButtonGlyphs(QStringLiteral("ZT_IL_MIRRORROTATE"),
        {sbtImageRotateLeft, sbtImageRotate180, sbtImageRotateRight, sbtImageMirrorH,
            sbtImageMirrorV, sbtBackgroundMirrorH, sbtBackgroundMirrorV},
        {0, 1, 2, 3, 4, 3, 4});
    AssignButtonGlyphs(QStringLiteral("ZT_IL_OPTIMIZE"),
        {sbtImageFit, sbtImageLighten, sbtImageDarken, sbtImageOptimize, sbtImageSharpenP,
            sbtImageSharpenM},
        {0, 2, 3, 4, 5, 6});
    AssignButtonGlyphs(QStringLiteral("ZT_IL_FORMATTEMPLATE"),
        {sbtTextBold, sbtTextItalic, sbtTextUnderline, sbtTextLeft, sbtTextCenter, sbtTextRight,
            sbtTextAlignTop, sbtTextAlignMiddle, sbtTextAlignBottom},
        {0, 1, 2, 4, 5, 6, 10, 11, 12});

    m_language = new TLanguageSource(this);
    m_language->SetSectionName(QStringLiteral("fmTools"));
    m_language->SetReadLanguageFromIni(true);
    m_language->Loaded();
    // Chinese texts need a point more to stay readable.
    QFont font = NoTools->font();
    font.setPointSize(m_language->IsChineseLanguage() ? 8 : 7);
    NoTools->setFont(font);
    if (m_language->IsChineseLanguage()) {
        QFont pages = PageControl->font();
        pages.setPointSize(8);
        PageControl->setFont(pages);
    }
    if (ReadConfigValue(QStringLiteral("nomaskframe"), QStringLiteral("engine")) == u"1") {
        labImageMaskFrame->hide();
        sbtImageMaskFrame->hide();
    }

    // RunPicker, AskUser and RunMaskFrameFill are replaceable functions; these are the defaults.
    // The code below calls them without a null check, so a replacement must not be empty.
    RunPicker = [](TZTLibBrowser& picker, QWidget* button, const QPoint& point, int columns,
                    int rows) { return picker.Popup(button, point, columns, rows); };
    AskUser = [](const QString& text, int type, TMsgDlgButtons buttons) {
        return MessageDlgW(text, type, buttons);
    };
    // Runs the fill inside a progress window without a cancel button. The step reports 2 through
    // `done` for success and 1 for a fill that fails or throws, so its exception does not pass
    // into RunWithProgress. The outer catch turns a failure of the progress run itself into false.
    RunMaskFrameFill = [this](TFBEdit& document, TZTAutoFillData& request) {
        bool ok = false;
        try {
            ok = RunWithProgress(
                Text(QStringLiteral("TxtAutoFill")), Text(QStringLiteral("TxtAutoFill2")), QImage(),
                nullptr,
                [&](TProgressWindow*, void*, int& done, int&, int&, int) {
                    try {
                        done = document.AutoFill(request) ? 2 : 1;
                    } catch (...) {
                        done = 1;
                    }
                },
                nullptr, TCancelButton::Hidden);
        } catch (...) {
            ok = false;
        }
        return ok;
    };
    installEditorSeams();
    applyCaptions();
    // Nothing is selected yet, so the panel starts with the notice in place of the tabs.
    showNoTools();
}

TfmTools::~TfmTools() = default;

QString TfmTools::Text(const QString& key) const
{
    return m_language ? m_language->GetText(key) : QString();
}

QToolButton* TfmTools::speedButton(QWidget* tab, const char* name, int tag, bool checkable)
{
    auto* button = new QToolButton(tab);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(24, 22);
    SetComponentTag(button, tag);
    return button;
}

QPushButton* TfmTools::pushButton(QWidget* tab, const char* name, int tag)
{
    auto* button = new QPushButton(tab);
    button->setObjectName(QLatin1String(name));
    SetComponentTag(button, tag);
    return button;
}

// Builds the photo tab. The tags 1 to 14 given here are the case numbers in ImageClick, so a tag
// can change just together with its case. The rows follow their own order: sbtImageOptimize has
// tag 11 but stands after the sharpen buttons.
void TfmTools::buildImageTab()
{
    tsImage = new QWidget(PageControl);
    tsImage->setObjectName(QStringLiteral("tsImage"));
    auto* grid = new QGridLayout(tsImage);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);

    auto tool = [this](const char* name, int tag, bool checkable) {
        QToolButton* button = speedButton(tsImage, name, tag, checkable);
        connect(button, &QToolButton::clicked, this, [this, tag] {
            if (FUpdateCount == 0)
                ImageClick(tag);
        });
        return button;
    };
    labImageRotateMirror = new QLabel(tsImage);
    labImageRotateMirror->setObjectName(QStringLiteral("labImageRotateMirror"));
    sbtImageRotateLeft = tool("sbtImageRotateLeft", 1, false);
    sbtImageRotate180 = tool("sbtImageRotate180", 2, false);
    sbtImageRotateRight = tool("sbtImageRotateRight", 3, false);
    sbtImageMirrorH = tool("sbtImageMirrorH", 4, false);
    sbtImageMirrorV = tool("sbtImageMirrorV", 5, false);
    labImageOptimize = new QLabel(tsImage);
    labImageOptimize->setObjectName(QStringLiteral("labImageOptimize"));
    // This button and sbtImageOptimize are checkable because they show a setting of the photo;
    // updateImageStates sets their check marks from it.
    sbtImageFit = tool("sbtImageFit", 6, true);
    sbtImageLighten = tool("sbtImageLighten", 7, false);
    sbtImageDarken = tool("sbtImageDarken", 8, false);
    sbtImageSharpenP = tool("sbtImageSharpenP", 9, false);
    sbtImageSharpenM = tool("sbtImageSharpenM", 10, false);
    sbtImageOptimize = tool("sbtImageOptimize", 11, true);
    labImageMaskFrame = new QLabel(tsImage);
    labImageMaskFrame->setObjectName(QStringLiteral("labImageMaskFrame"));
    sbtImageMaskFrame = new TZTDropDownButtonEx(tsImage);
    sbtImageMaskFrame->setObjectName(QStringLiteral("sbtImageMaskFrame"));
    sbtImageMaskFrame->setFixedSize(72, 44);
    SetComponentTag(sbtImageMaskFrame, 12);
    sbtImageMaskFrame->OnClick = [this](QObject*) {
        if (FUpdateCount == 0)
            ImageClick(12);
    };
    btImageEdit = pushButton(tsImage, "btImageEdit", 13);
    btImageClear = pushButton(tsImage, "btImageClear", 14);
    for (QPushButton* button : {btImageEdit, btImageClear}) {
        const int tag = ComponentTag(button);
        connect(button, &QPushButton::clicked, this, [this, tag] { ImageClick(tag); });
    }

    // Left to right the rotate buttons run left, 180, right; a right-to-left layout mirrors
    // the row by itself.
    auto* rotate = new QHBoxLayout;
    rotate->setSpacing(1);
    for (QWidget* w : {sbtImageRotateLeft, sbtImageRotate180, sbtImageRotateRight, sbtImageMirrorH,
             sbtImageMirrorV})
        rotate->addWidget(w);
    rotate->addStretch(1);
    auto* optimise = new QHBoxLayout;
    optimise->setSpacing(1);
    for (QWidget* w : {sbtImageFit, sbtImageLighten, sbtImageDarken, sbtImageSharpenP,
             sbtImageSharpenM, sbtImageOptimize})
        optimise->addWidget(w);
    optimise->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btImageEdit);
    buttons->addWidget(btImageClear);
    grid->addWidget(labImageRotateMirror, 0, 0);
    grid->addLayout(rotate, 1, 0);
    grid->addWidget(labImageOptimize, 2, 0);
    grid->addLayout(optimise, 3, 0);
    grid->addWidget(labImageMaskFrame, 4, 0);
    grid->addWidget(sbtImageMaskFrame, 5, 0, Qt::AlignLeft);
    grid->addLayout(buttons, 6, 0);
    grid->setRowStretch(7, 1);
    PageControl->addTab(tsImage, QString());
}

void TfmTools::buildBackgroundTab()
{
    tsBackground = new QWidget(PageControl);
    tsBackground->setObjectName(QStringLiteral("tsBackground"));
    auto* grid = new QGridLayout(tsBackground);
    grid->setContentsMargins(4, 4, 4, 4);
    sbtBackgroundMirrorH = speedButton(tsBackground, "sbtBackgroundMirrorH", 1, false);
    sbtBackgroundMirrorV = speedButton(tsBackground, "sbtBackgroundMirrorV", 2, false);
    btBackgroundClear = pushButton(tsBackground, "btBackgroundClear", 4);
    // The explicit list type is needed because tool buttons and a push button meet here under
    // their common base class.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             sbtBackgroundMirrorH, sbtBackgroundMirrorV, btBackgroundClear}) {
        const int tag = ComponentTag(button);
        connect(button, &QAbstractButton::clicked, this, [this, tag] {
            if (FUpdateCount == 0)
                BackgroundClick(tag);
        });
    }
    auto* mirror = new QHBoxLayout;
    mirror->addWidget(sbtBackgroundMirrorH);
    mirror->addWidget(sbtBackgroundMirrorV);
    mirror->addStretch(1);
    grid->addLayout(mirror, 0, 0);
    grid->addWidget(btBackgroundClear, 1, 0);
    grid->setRowStretch(2, 1);
    PageControl->addTab(tsBackground, QString());
}

// Deletes the old menu and makes a new one in the current language and direction. The button must
// then be given the new menu, as the one it had is gone.
void TfmTools::buildPopup()
{
    delete MaskFramePopup;
    MaskFramePopup = new QMenu(this);
    MaskFramePopup->setObjectName(QStringLiteral("MaskFramePopup"));
    MaskFramePopup->setLayoutDirection(RightToLeftLayout() ? Qt::RightToLeft : Qt::LeftToRight);
    BuildPopupMenu(MaskFramePopup, maskFramePopupTable(), Text(QStringLiteral("TxtPopup")),
        [this](QObject* sender) { ImageClick(ComponentTag(sender)); });
    sbtImageMaskFrame->SetDropDownMenu(MaskFramePopup);
    HookRunTimeMenu(MaskFramePopup);
}

void TfmTools::applyCaptions()
{
    NoTools->setText(Text(QStringLiteral("TxtNoTools")));
}

// Also runs on each change of language, so whatever is added here must bear being repeated.
void TfmTools::Initialize()
{
    applyCaptions();
    initializeTabs();
    buildPopup();
}

void TfmTools::ProjectLoaded()
{
    setupFonts();
    placeDateButtons();
    UpdateFromSelection();
}

// The new texts are loaded before Initialize reads them for the captions and the popup. The
// selection is then shown again in the relabelled controls.
void TfmTools::LanguageChanged()
{
    if (m_language)
        m_language->Loaded();
    Initialize();
    UpdateFromSelection();
}

void TfmTools::SaveSettings()
{
    // the panel keeps no settings
}

// A document without an open book counts as none, so the other methods need to test just the
// pointer.
TFBEdit* TfmTools::Document() const
{
    TfrmMain* window = MainForm();
    TFBEdit* document = window ? window->Document() : nullptr;
    return document && !document->NoBook ? document : nullptr;
}

TFBLayoutObject* TfmTools::selectedObject() const
{
    TFBEdit* document = Document();
    return document ? document->Selected : nullptr;
}

void TfmTools::showNoTools()
{
    PageControl->hide();
    NoTools->show();
}

// Refines the button states before the tab comes into view. UpdateFromSelection must have enabled
// the buttons for the object first, because updateImageStates can just switch lighten, darken and
// sharpen off, not on. The other tabs are hidden, so one tab is offered at a time.
void TfmTools::showTab(QWidget* tab)
{
    try {
        if (tab == tsImage)
            updateImageStates();
        else if (tab == tsSpine)
            updateSpineStates();
    } catch (...) {
        // a state that cannot be read leaves the buttons as they are
    }
    for (int i = 0; i < PageControl->count(); ++i)
        SetTabPageShown(PageControl, i, PageControl->widget(i) == tab);
    PageControl->setCurrentWidget(tab);
    NoTools->hide();
    PageControl->show();
}

// Gives two answers from the current page's options: the result tells whether the background may
// be edited, `mirrorAllowed` whether it may be mirrored. Without a page the options are 0, and
// both are allowed.
bool TfmTools::backgroundEditable(bool& mirrorAllowed) const
{
    TFBEdit* document = Document();
    TFBDoublePage* page = document ? document->GetCurrentDoublePage() : nullptr;
    const TFBPageOptions options = page ? page->GetPageOptions() : 0;
    mirrorAllowed = !(options & PageOption::poNoBackgroundMirroring);
    return !(options & PageOption::poNoBackgroundEdit);
}

// Leaves at once when an update is already running, so a control that reports a change while it is
// being filled cannot start a second pass. The casts then try the object kinds one after another;
// a kind without a tab, like no selection, brings up the notice.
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
        // An empty photo box keeps the edit button alone, since there is no picture yet to rotate,
        // correct or clear.
        const bool filled = !photo->IsEmpty();
        for (QAbstractButton* button : tsImage->findChildren<QAbstractButton*>())
            button->setEnabled(filled || button == btImageEdit);
        sbtImageMaskFrame->setEnabled(filled);
        updateMaskFramePicture(photo);
        showTab(tsImage);
    } else if (auto* text = dynamic_cast<TFBTextObject*>(selected)) {
        fillText(*text);
        showTab(tsText);
    } else if (auto* spine = dynamic_cast<TFBSpineObject*>(selected)) {
        fillSpine(*spine);
        showTab(tsSpine);
    } else if (auto* calendar = dynamic_cast<TFBCalendariumObject*>(selected)) {
        fillCalendar(*calendar);
        showTab(tsCalendarium);
    } else if (dynamic_cast<TFBBackgroundObject*>(selected)) {
        bool mirrorAllowed = true;
        if (!backgroundEditable(mirrorAllowed)) {
            showNoTools();
            return;
        }
        const bool enabled = !selected->IsEmpty() && mirrorAllowed;
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 sbtBackgroundMirrorH, sbtBackgroundMirrorV, btBackgroundClear})
            button->setEnabled(enabled);
        showTab(tsBackground);
    } else {
        showNoTools();
    }
}

// Switches off the steps that would lead past the end of a range: brightness runs from -100 to
// 100, sharpness from 0 to 10. At sharpness 0 the minus button goes off and the plus button stays.
// The test of isEnabled() keeps the buttons of an empty photo disabled, whatever its settings say.
void TfmTools::updateImageStates()
{
    auto* photo = dynamic_cast<TFBImageObject*>(selectedObject());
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

// Shows the effect's small picture on the mask button. It starts from an empty picture, so no
// photo, no effect, an unsuitable name or a file that cannot be decoded all end with a button
// without a picture. The .thumb file is read as JPEG whatever its extension.
void TfmTools::updateMaskFramePicture(TFBImageObject* photo)
{
    m_maskFramePicture = QImage();
    if (photo && !photo->IsEmpty() && photo->Settings().MaskFrame.Kind != mfNone) {
        const QString name = photo->Settings().MaskFrame.EffectName;
        if (IsPlainEffectName(name)) {
            try {
                m_maskFramePicture
                    = DecodeImageFile(ExpandToNativePath(QStringLiteral("{libroot}\\effects\\")
                                          + name + QStringLiteral(".thumb")),
                        ImageKind::Jpeg)
                          .toImage();
            } catch (const std::exception&) {
            }
        }
    }
    // The button is handed the address of the member, so the picture is kept in the panel and not
    // in a local variable.
    sbtImageMaskFrame->SetPicture(m_maskFramePicture.isNull() ? nullptr : &m_maskFramePicture);
}

// Carries out the command of a button or menu item on the selected photo; without one it does
// nothing. The new value is worked out from the photo's settings, not from the button's check
// mark, which a click has already flipped.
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
        // The mirror tags 4 and 5 become the values 1 and 2 that this command takes, while the
        // rotate tags above are passed unchanged.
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
    // There is no clamp here as there is for brightness; updateImageStates disables the minus
    // button at 0 and the plus button at 10.
    case 10:
        document->ImageCommand(
            10, QString::number(settings.Sharpness + (tag == 9 ? 1 : -1)), photo);
        break;
    case 11:
        document->ImageCommand(
            11, settings.AutoCorrection != 0 ? QStringLiteral("0") : QStringLiteral("1"), photo);
        break;
    case 12:
        chooseMaskFrame(*photo);
        break;
    case 13:
        // the editor has changed the photo's settings: re-render it without an undo step
        if (ExecuteImageEdit(photo, -1))
            document->ImageCommand(3, QString(), photo);
        break;
    case 14:
        document->ImageCommand(2, QString(), photo);
        break;
    case 256:
        // photos added from now on start from this mask or frame; nothing to undo
        SetImageMaskFrame(DefaultImageProperties(), settings.MaskFrame);
        break;
    case 257:
    case 258:
        applyMaskFrameToMany(tag);
        break;
    default:
        break;
    }
}

// Offers the effects that the book's style lists and gives the chosen one to the photo. The style
// names them in its section "maskframe" under "0", "1" and so on up to count - 1; without a
// readable count the list holds no effects, and just the none item is offered.
void TfmTools::chooseMaskFrame(TFBImageObject& photo)
{
    TFBEdit* document = Document();
    if (!document)
        return;
    TZTLibBrowser picker(this);
    picker.Options = lboNoneItem;
    const int count
        = document->StyleValue(QStringLiteral("maskframe"), QStringLiteral("count")).toInt();
    for (int i = 0; i < count; ++i) {
        const QString name
            = document->StyleValue(QStringLiteral("maskframe"), QString::number(i)).trimmed();
        // the names become paths: a name that could leave the effects folder is no effect
        if (!IsPlainEffectName(name)) {
            if (!name.isEmpty())
                DebugLog(QStringLiteral("mask-frame list: \"%1\" is no effect name").arg(name));
            continue;
        }
        picker.Items << ExpandPath(
            QStringLiteral("{libroot}\\effects\\") + name + QStringLiteral(".data"));
    }
    QWidget* button = sbtImageMaskFrame->PicturePart();
    // A picker closed without a choice leaves the photo as it is. With a button 50 pixels wide the
    // point lies at 50 / 2 - 70 = -45, thus left of the button.
    if (!RunPicker(picker, button, QPoint(button->width() / 2 - 70, button->height() - 2), 2, 4)
        || !picker.ChosenItem)
        return;
    // The picker ran its own loop: the photo must still be the one selected.
    if (dynamic_cast<TFBImageObject*>(selectedObject()) != &photo)
        return;
    // Works on a copy of the present record, so fields that are not set here keep their values.
    TMaskFrameData record = photo.Settings().MaskFrame;
    // An item without text stands for no effect. Otherwise the name is won back from the path: a
    // file gold.data gives "gold", and from a.b.data just the last extension goes, which leaves
    // "a.b".
    if (!picker.ChosenItem->Text.isEmpty()) {
        record.EffectName = QFileInfo(ToNativePath(picker.ChosenItem->Text)).completeBaseName();
        record.Kind = GetEffectKind(record.EffectName);
    } else {
        record.Kind = mfNone;
    }
    document->ImageCommand(12, record, &photo);
    updateMaskFramePicture(&photo);
}

// Prepares a fill that carries the selected photo's mask or frame to other photos: tag 257 covers
// the current double page, other tags the whole book. It returns false and leaves the request
// untouched when no photo is selected. FirstPage and LastPage count pages, whereas UndoFirst and
// UndoLast are indices of double pages.
bool TfmTools::BuildMaskFrameRequest(int tag, TZTAutoFillData& request) const
{
    TFBEdit* document = Document();
    auto* photo = dynamic_cast<TFBImageObject*>(selectedObject());
    if (!document || !photo)
        return false;
    request = TZTAutoFillData();
    request.FrameOnly = true;
    request.DoublePageSteps = false;
    request.ProgressBy = 2;
    request.Undo = true;
    request.MaskFrame = photo->Settings().MaskFrame;
    if (tag == 257) {
        TFBDoublePage* page = document->GetCurrentDoublePage();
        request.FirstPage = document->GetCurrentPageNumber(false);
        request.LastPage = request.FirstPage;
        // A middle double page that is not limited to a single page covers two page numbers: from
        // current page 4 the range becomes 4 to 5. Elsewhere it stays one page.
        if (page && page->Kind == dpMiddle && page->SinglePage == 0)
            ++request.LastPage;
        request.UndoFirst = request.UndoLast = document->CurrentIndex;
    } else {
        request.FirstPage = 0;
        request.LastPage = document->GetPageCount();
        request.UndoFirst = 0;
        // The indices of the double pages start at 0, so the last one is the count less 1.
        request.UndoLast = document->DoublePageCount() - 1;
    }
    return true;
}

// Builds the request before asking, so the user is not asked when there is no photo to copy from.
// A fill that throws is treated like one that returns false, and both end in the error message.
void TfmTools::applyMaskFrameToMany(int tag)
{
    TFBEdit* document = Document();
    TZTAutoFillData request;
    if (!document || !BuildMaskFrameRequest(tag, request))
        return;
    if (AskUser(Text(QStringLiteral("MsgAutoFill")), mtWarning, mbOK | mbCancel) != mrOk)
        return;
    // The hook goes on every path, also when the fill throws.
    struct Hook {
        TFBEdit* edit;
        ~Hook() { edit->OnProgress = nullptr; }
    } hook{document};
    document->OnProgress = [](TZTProject*, int percent) {
        // Without a progress window the percentage is dropped.
        if (TProgressWindow* window = ProgressWindow())
            window->SetProgress(percent, 0);
    };
    bool ok = false;
    try {
        ok = RunMaskFrameFill(*document, request);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        AskUser(Text(QStringLiteral("MsgAutoFillError")), mtError, mbOK);
}

// Tags 1 and 2 name the mirror direction and are passed on as the value; tag 4 clears the
// background. Other tags do nothing.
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

// Returns true when the key is used up here. Plain Backspace clears the selected object the way
// its button does, and is used up for each selected object, even a calendar or a locked background
// where nothing happens. Ctrl+Backspace takes the mask or frame off a photo and is passed on when
// there is none.
bool TfmTools::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    TFBEdit* document = Document();
    TFBLayoutObject* selected = document ? document->Selected : nullptr;
    if (!selected || key != Qt::Key_Backspace)
        return false;
    // Drops the keypad mark, which would otherwise make the comparisons below fail.
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        if (dynamic_cast<TFBImageObject*>(selected)) {
            ImageClick(14);
        } else if (dynamic_cast<TFBBackgroundObject*>(selected)) {
            // a page that forbids editing its background keeps it, whatever the key
            bool mirrorAllowed = true;
            if (backgroundEditable(mirrorAllowed))
                BackgroundClick(4);
        } else if (dynamic_cast<TFBSpineObject*>(selected)) {
            SpineClick(4);
        } else if (dynamic_cast<TFBTextObject*>(selected)) {
            TextClick(13);
        }
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        auto* photo = dynamic_cast<TFBImageObject*>(selected);
        if (photo && photo->Settings().MaskFrame.Kind != mfNone) {
            // Just the kind is reset; the copy keeps the effect name, as choosing the none item in
            // chooseMaskFrame does.
            TMaskFrameData none = photo->Settings().MaskFrame;
            none.Kind = mfNone;
            document->ImageCommand(12, none, photo);
            updateMaskFramePicture(photo);
            return true;
        }
    }
    return false;
}

// `mode` matters for a calendar alone, where 0 runs command 5 and other values run 6. A selected
// background has no editor here and is left alone.
void TfmTools::EditSelectedObject(int mode)
{
    TFBEdit* document = Document();
    if (!document)
        return;
    // a double-click opens the same editor as the panel's edit button of the object's kind
    if (dynamic_cast<TFBSpineObject*>(document->Selected))
        SpineClick(3);
    else if (dynamic_cast<TFBTextObject*>(document->Selected))
        TextClick(12);
    else if (dynamic_cast<TFBImageObject*>(document->Selected))
        ImageClick(13);
    else if (dynamic_cast<TFBCalendariumObject*>(document->Selected))
        CalendariumClick(mode ? 6 : 5);
}

} // namespace albumen
