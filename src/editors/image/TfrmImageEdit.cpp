/*
 * Runs the photo editor's dialog for one image object. A picture from the object, a file or the
 * clipboard becomes the working picture; a copy reduced to the view's size is what the preview
 * turns, corrects and paints, so the settings leave the working picture's pixels alone.
 * SetSettings() carries a record into the controls and then refreshes preview, lists, status and
 * commands, while GetProperties() reads the record back from settings and sliders. The object is
 * written only by ApplyToObject(). FBusy marks changes made by code, and handlers such as
 * pageChanging() and ImageResize() return at once while it is set, so the order of guards and
 * calls matters.
 */
#include "editors/image/TfrmImageEdit.h"
#include "editors/image/ImageEditHelpers.h"

#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/TabPages.h"
#include "controls/ZTComboBox.h"
#include "controls/ZTSpinEdit.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "controls/colour/ZTColorButton2.h"
#include "controls/dialogs/ZTImageOpenDialog.h"
#include "controls/dialogs/ZTSaveDialog.h"
#include "controls/templates/TemplateBox.h"
#include "controls/templates/TemplateCategories.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "editors/image/Magnifier.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/ClipMon.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/PictureRefusalText.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/UnitWords.h"
#include "foundation/ui/WriteFailureText.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ClipboardPicture.h"
#include "imaging/photo/ExifDate.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/RetouchFilters.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/scan/SaneScanner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

namespace albumen {

using namespace imageedit;

namespace {

// Keeps push buttons on a tool bar as wide as their captions (at least their minimum)
// whenever the bar is asked to arrange its children.
class CaptionWidths : public QObject {
public:
    CaptionWidths(QList<QPushButton*> buttons, QObject* parent)
        : QObject(parent),
          m_buttons(buttons.begin(), buttons.end())
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A minimum of 75 with a caption that needs 98 gives a width of 98; a caption that needs
        // 60 stays at 75.
        if (event->type() == QEvent::LayoutRequest) {
            for (QPushButton* b : m_buttons) {
                if (b)
                    b->resize(std::max(b->minimumWidth(), b->sizeHint().width()), b->height());
            }
        }
        // The event is never swallowed: the tool bar and the filters installed earlier still have
        // to arrange the children with the new widths.
        return false;
    }

private:
    // Weak pointers, so a button that is deleted before the bar reads as null and is skipped.
    QList<QPointer<QPushButton>> m_buttons;
};

// Any stored value other than "1" means that window places and settings are not kept.
bool saveDialogs()
{
    return ReadUserIniString(QStringLiteral("settings"), QStringLiteral("savedialogs"))
        == QStringLiteral("1");
}

// Sets a flag for the lifetime of the object.
class BusyGuard {
public:
    // The earlier value is put back, not false, so guards can be nested: SetSettings() holds FBusy
    // while SetToolLayer() and UpdateStatus() guard it again, and the flag stays set until the
    // outermost guard ends.
    explicit BusyGuard(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = previous_; }
    // A copy would put the flag back a second time, at the wrong moment.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    // A reference, so the flag has to outlive the guard; here the flags are members of the window.
    bool& flag_;
    bool previous_;
};

// The owner-drawn status panel: a 16-pixel icon of the editor's list at the left, the text
// 20 pixels to its right, both vertically centred.
class TStatusPanel : public QWidget {
public:
    // The width is given for 96 pixels per inch and scaled to the screen: 250 becomes 375 at 144.
    TStatusPanel(QWidget* parent, int width)
        : QWidget(parent),
          width_(width * ScreenPixelsPerInch() / 96)
    {
        setMinimumWidth(width_);
        setMinimumHeight(18);
    }
    // The minimum width follows the text both ways: a text 100 pixels wide in a panel of 90 asks
    // for 22 + 100 + 8 = 130, and a shorter one later lets it go back to 90. The 22 is where
    // paintEvent() starts the text.
    void setText(const QString& text)
    {
        if (text_ != text) {
            text_ = text;
            setProperty("shownText", text); // for the window report: the text is painted
            // A panel is never narrower than its text: sizes in millimetres and long
            // translations would be cut otherwise.
            setMinimumWidth(std::max(width_, 22 + fontMetrics().horizontalAdvance(text_) + 8));
            update();
        }
    }
    QString text() const { return text_; }
    // Not owned. UpdateStatus() sets it to the window's image list.
    const TImageList* Images = nullptr;
    int Icon = -1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // An index of -1 or one past the list draws no icon; the text keeps its indent all the
        // same.
        if (Images && Icon >= 0 && Icon < Images->Count())
            Images->Draw(painter, 2, (height() - 16) / 2, Icon);
        // Coordinates and sizes read from left to right in every language: in Hebrew the
        // brackets and numbers were reordered and the start cut off.
        painter.drawText(rect().adjusted(22, 0, 0, 0),
            Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight, text_);
    }

private:
    int width_;
    QString text_;
};

const QSize kToningPreview(64, 48);

// The caption starts as the object name without its first three letters, so "sbtCropApply" shows
// "CropApply" until a text is set. Tag 0 stands for no tag and sets none.
QToolButton* speedButton(QWidget* parent, const char* name, int tag = 0, bool toggle = false)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QLatin1String(name).mid(3));
    button->setCheckable(toggle);
    button->setAutoRaise(true);
    if (tag)
        SetComponentTag(button, tag);
    return button;
}

QLabel* label(QWidget* parent, const char* name, int tag = 0)
{
    auto* l = new QLabel(QLatin1String(name).mid(3), parent);
    l->setObjectName(QLatin1String(name));
    if (tag)
        SetComponentTag(l, tag);
    return l;
}

// No decimals and an empty suffix leave the control as it was constructed.
TZTSpinEdit* spinEdit(QWidget* parent, const char* name, double minimum, double maximum,
    const QString& suffix, double increment = 1, int decimals = 0)
{
    auto* edit = new TZTSpinEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetMinValue(minimum);
    edit->SetMaxValue(maximum);
    edit->SetIncrement(increment);
    if (decimals)
        edit->SetDecimal(decimals);
    if (!suffix.isEmpty())
        edit->SetValueAdd(suffix);
    return edit;
}

// Here too a zero or empty argument means that the property is not touched, so a slider cannot be
// given tag 0 or options 0 explicitly.
TJvxSliderSpinEdit* sliderEdit(QWidget* parent, const char* name, double minimum, double maximum,
    const QString& suffix, double increment = 1, int decimals = 0, int tag = 0, int options = 0)
{
    auto* edit = new TJvxSliderSpinEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // A slider of a hundred steps needs no more than this; a wider one only stretches.
    edit->setMaximumWidth(180 * ScreenPixelsPerInch() / 96);
    edit->SetMinValue(minimum);
    edit->SetMaxValue(maximum);
    edit->SetIncrement(increment);
    if (decimals)
        edit->SetDecimals(decimals);
    if (!suffix.isEmpty())
        edit->SetValueAdd(suffix);
    if (options)
        edit->SetOptions(options);
    if (tag)
        SetComponentTag(edit, tag);
    return edit;
}

} // namespace

// ---- construction -------------------------------------------------------------------------

TfrmImageEdit::TfrmImageEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImageEdit"));
    // The lists have to be filled before createComponents(), which gives them to the tool bar and
    // takes menu icons from them by index.
    FImages = CreateImageList(16, 16);
    FDisabledImages = CreateImageList(16, 16);
    // The order of the strips fixes the picture numbers: the tool bar counts through the standard
    // strip and the editor's strip before it reaches the extra one.
    for (const char* area : {"ZT_IL_STANDARD", "ZT_IL_IMAGEEDIT", "ZT_IL_EXTRA"})
        LoadImageLists(FImages.get(), FDisabledImages.get(), QString::fromLatin1(area));
    createComponents();
    createTabs();
    // There is no picture yet, so the toning buttons get the painted sample scene for now.
    UpdateToningPreviews();
    // the tabs' buttons show their pictures beside their captions
    AssignButtonGlyphs(QStringLiteral("ZT_IL_MIRRORROTATE"),
        {sbtRotateLeft, sbtRotate180, sbtRotateRight, sbtMirrorHorz, sbtMirrorVert},
        {0, 1, 2, 3, 4});
    AssignButtonGlyphs(QStringLiteral("ZT_IL_IMAGEEDIT"), {sbtCropApply, sbtRedEye}, {2, 3});
    for (QToolButton* button : {sbtRotateLeft, sbtRotate180, sbtRotateRight, sbtMirrorHorz,
             sbtMirrorVert, sbtCropApply, sbtRedEye})
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FClipMon = new TClipboardMonitor(this);
    // Whether pasting is possible depends on what the clipboard holds, so each change of it renews
    // the command states.
    FClipMon->OnChange = [this](QObject*) { UpdateCommands(); };
    FClipMon->SetEnabled(true);
    // the scanner list is made in the background; the commands follow once it is there
    FScannerAvailable = SaneScanner::Available();
    // The callback may come late and from another thread. It therefore touches nothing of the
    // window itself but queues a call to the GUI thread, where the weak pointer tells whether the
    // window still exists.
    SaneScanner::StartEnumeration([self = QPointer<TfrmImageEdit>(this)] {
        if (!QCoreApplication::instance())
            return; // the program is ending
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                self->FScannerAvailable = SaneScanner::Available();
                self->UpdateCommands();
                // Only the start page has a link for scanning. With a picture loaded the viewer
                // shows the page of the current tab, which must not be replaced.
                if (self->FWorking.empty())
                    self->ShowAssistantPage(QStringLiteral("ie_assistant"));
            },
            Qt::QueuedConnection);
    });
    if (ReadConfigValue(QStringLiteral("nomaskframe"), QStringLiteral("engine"))
        == QStringLiteral("1"))
        SetTabPageShown(PageControl, PageControl->indexOf(tsMaskBorder), false);
    // The window opens on its parent's screen with a margin of 40 pixels on each side: an area of
    // 1920 x 1040 gives a window of 1840 x 960.
    QScreen* screen
        = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        setGeometry(area.left() + 40, area.top() + 40, area.width() - 80, area.height() - 80);
    }
    SetPaintStages(0);
    // Attached after the controls are built and before anything that measures or reads texts:
    // Text() finds its source through this window and would otherwise return the bare keys.
    TLanguageSource* language = TLanguageSource::Attach(this);
    QList<QWidget*> captions{btApply, btCancel, btActionApply, btActionCancel, btActionUndo,
        btActionRedo, btActionReset};
    for (int i = 0; i < PageControl->count(); ++i)
        captions << PageControl->widget(i);
    AdjustFontsForLanguage(language->Language(), captions, 3);
    // Apply and Cancel have their captions now: as wide as those, the gap before them
    // taking what is left.
    QEvent arrange(QEvent::LayoutRequest);
    // Sent straight to the bar instead of waiting for the event loop, so the captions' widths are
    // applied before the window is first shown.
    QCoreApplication::sendEvent(ToolBar, &arrange);
    // One text holds all entries, separated by semicolons. Their order carries meaning, since
    // SetControls() selects an entry by the number in the record.
    cbColorAutoCorrect->addItems(Text(QStringLiteral("TxtAutoCorrection")).split(u';'));
    cbColorAutoCorrect->setCurrentIndex(0);
    // Filled before the tab handlers are connected, so building the list does not look like a
    // choice by the user.
    fillMaskCombo();
    ConnectTabHandlers();
    LoadSettings();
    FLoading = false;
    // The default record with no working picture puts the window into its empty state: start page
    // shown, tabs disabled.
    SetSettings(DefaultImageProperties());
}

TfrmImageEdit::~TfrmImageEdit()
{
    // First of all, while splitters, tabs and working picture are still there to be read.
    SaveSettings();
    // hiding moves the focus, and a field left must not run a handler on a window that
    // is going away
    FLoading = true;
    FBusy = true;
    hide();
    if (TfrmMagnifier::Instance()) {
        // The magnifier calls OnHide from its destructor; cleared first, so that the call does not
        // come back into this window.
        TfrmMagnifier::Instance()->OnHide = nullptr;
        TfrmMagnifier::FreeInstance();
    }
    // The layer belongs to the view's collection and refers to this window, so it goes while both
    // still exist. The child widgets are deleted only later, by the base class.
    delete FToolLayer;
    FToolLayer = nullptr;
}

void TfrmImageEdit::createComponents()
{
    // The menus are built first, because tool bar buttons and popup entries take their captions
    // from the menu actions and trigger them. The signals are connected at the end, when all the
    // controls exist.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Keeps the menu inside the dialog on desktops that would move it to a global bar.
    MainMenu->setNativeMenuBar(false);
    layout->setMenuBar(MainMenu);
    const auto menu = [this](const char* name, const QString& title) {
        QMenu* m = MainMenu->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    const auto item
        = [this](QMenu* m, const char* name, const QString& caption, const QKeySequence& key = {}) {
              QAction* a = m->addAction(caption);
              a->setObjectName(QLatin1String(name));
              if (!key.isEmpty())
                  a->setShortcut(key);
              // The dialog holds the action as well as the menu, which ties the shortcut to the
              // window itself.
              addAction(a);
              return a;
          };
    mnuFile = menu("mnuFile", tr("&File"));
    mnuFileOpen
        = item(mnuFile, "mnuFileOpen", tr("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")));
    mnuFileScan = item(mnuFile, "mnuFileScan", tr("&Scan..."));
    mnuFileClipboard = item(mnuFile, "mnuFileClipboard", tr("From &clipboard"));
    mnuFile->addSeparator();
    mnuFileSave
        = item(mnuFile, "mnuFileSave", tr("&Save as..."), QKeySequence(QStringLiteral("Ctrl+S")));
    mnuFile->addSeparator();
    mnuFileApply = item(mnuFile, "mnuFileApply", tr("&Apply"));
    mnuFileCancel = item(mnuFile, "mnuFileCancel", tr("&Cancel"));
    mnuEdit = menu("mnuEdit", tr("&Edit"));
    mnuEditUndo = item(mnuEdit, "mnuEditUndo", tr("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")));
    mnuEditRedo = item(mnuEdit, "mnuEditRedo", tr("&Redo"), QKeySequence(QStringLiteral("Ctrl+Y")));
    mnuEdit->addSeparator();
    mnuEditSelectAll = item(mnuEdit, "mnuEditSelectAll", tr("Select &all"));
    mnuEditSelectAR = item(mnuEdit, "mnuEditSelectAR", tr("Select &aspect"));
    mnuEditLockAR = item(mnuEdit, "mnuEditLockAR", tr("&Lock aspect"));
    mnuEditLockAR->setCheckable(true);
    mnuEdit->addSeparator();
    mnuEditReset = item(mnuEdit, "mnuEditReset", tr("Reset"));
    mnuEditClipboardCopy = item(mnuEdit, "mnuEditClipboardCopy", tr("&Copy to clipboard"));
    mnuWindow = menu("mnuWindow", tr("&Window"));
    mnuWindowMagnifier = item(mnuWindow, "mnuWindowMagnifier", tr("&Magnifier"));
    mnuWindowTools = item(mnuWindow, "mnuWindowTools", tr("&Tools"));
    mnuWindowTips = item(mnuWindow, "mnuWindowTips", tr("T&ips"));
    for (QAction* a : {mnuWindowMagnifier, mnuWindowTools, mnuWindowTips})
        a->setCheckable(true);
    // Both panes start open, and the marks have to agree with that until LoadSettings() applies
    // the stored state.
    mnuWindowTools->setChecked(true);
    mnuWindowTips->setChecked(true);
    mnuHelp = menu("mnuHelp", tr("&Help"));
    mnuHelpIndex = item(mnuHelp, "mnuHelpIndex", tr("&Help"), QKeySequence(Qt::Key_F1));

    ToolBar = CreateToolBar(
        this, QStringLiteral("ToolBar"), QSize(23, 22), FImages.get(), FDisabledImages.get());
    layout->addWidget(ToolBar);
    // A button captioned like its menu item keeps that caption when the language file
    // or a language switch gives the item its text; one without a picture keeps the width
    // of its caption.
    const auto captioned = [this](TZTToolButton* b, QAction* item) {
        // Runs once now and again on each change of the action. The button is the connection's
        // context, so the connection ends when the button is deleted.
        const auto take = [this, b, item] {
            b->setText(item->text());
            if (b->ImageIndex() < 0) {
                SizeToolButtonByCaption(b);
                ToolBar->ArrangeButtons();
            }
        };
        take();
        connect(item, &QAction::changed, b, take);
    };
    // Pictures of the standard strip (1 open, 2 save, 3 undo, 4 redo, 8 paste, 9 help) and
    // of the extra strip after the editor's own (11 find: the magnifier); scanning has none
    // and shows its caption.
    const int extra = 10 + 4;
    const auto tool = [this, &captioned](const char* name, QAction* follows, int image) {
        TZTToolButton* b = AddToolButton(ToolBar, QLatin1String(name), image);
        b->setText(QLatin1String(name).mid(2));
        if (image < 0)
            SizeToolButtonByCaption(b);
        // A click only triggers the menu action, so menu, shortcut and button share one path. The
        // menu entry also gets the button's picture.
        if (follows) {
            if (image >= 0)
                follows->setIcon(FImages->Icon(image));
            captioned(b, follows);
            connect(b, &QToolButton::clicked, follows, &QAction::trigger);
        }
        return b;
    };
    tbOpen = tool("tbOpen", mnuFileOpen, 1);
    tbScan = tool("tbScan", mnuFileScan, -1);
    tbClipboard = tool("tbClipboard", mnuFileClipboard, 8);
    tbSave = tool("tbSave", mnuFileSave, 2);
    AddToolDivider(ToolBar, QString());
    tbUndo = tool("tbUndo", mnuEditUndo, 3);
    tbRedo = tool("tbRedo", mnuEditRedo, 4);
    AddToolDivider(ToolBar, QString());
    // Given no action to follow, because this button has a checked state that must travel with the
    // click; the handler near the end of this method passes it on to the menu entry.
    TZTToolButton* magnifier = tool("tbMagnifier", nullptr, extra + 11);
    magnifier->setCheckable(true);
    captioned(magnifier, mnuWindowMagnifier);
    tbMagnifier = magnifier;
    tbHelp = tool("tbHelp", mnuHelpIndex, 9);
    // The spacer takes the room left, which puts Apply and Cancel at the right end.
    Align = new QWidget(ToolBar);
    Align->setObjectName(QStringLiteral("Align"));
    AddToolItem(ToolBar, Align);
    btApply = new QPushButton(tr("Apply"), ToolBar);
    btApply->setObjectName(QStringLiteral("btApply"));
    btCancel = new QPushButton(tr("Cancel"), ToolBar);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    for (QPushButton* b : {btApply, btCancel}) {
        // at least the design's width, wider for a longer caption ("Übernehmen")
        b->setMinimumWidth(75 * ScreenPixelsPerInch() / 96);
        // In a dialog an auto-default button would be pressed by Enter, so finishing a number in a
        // field could apply or cancel the whole edit.
        b->setAutoDefault(false);
        AddToolItem(ToolBar, b);
    }
    FillToolBarGap(ToolBar, Align);
    // A caption that changes asks the bar to arrange again: the buttons take their
    // captions' widths first (this filter, installed last, runs before the gap filler's).
    ToolBar->installEventFilter(new CaptionWidths({btApply, btCancel}, ToolBar));

    SplitterBottom = new QSplitter(Qt::Vertical, this);
    SplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom->setChildrenCollapsible(true);
    layout->addWidget(SplitterBottom, 1);
    SplitterRight = new QSplitter(Qt::Horizontal, SplitterBottom);
    SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
    Image = new ImageViewWidget(SplitterRight);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    View().SetScaleMode(ScaleMode::Normal);
    View().SetBitmapAlign(BitmapAlign::Center);
    // The view calls back for each custom paint stage; paintStage() looks up which of the editor's
    // stages is meant.
    View().OnPaintStage
        = [this](ImageView&, Bitmap32& buffer, int index) { paintStage(buffer, index); };
    // only a new view size needs a new display copy (a new preview bitmap changes the
    // geometry too, and must not start another render from inside the first)
    View().OnGeometryChanged = [this] {
        if (!FRendering && View().ClientSize() != FDisplayClient)
            ImageResize();
    };
    panBrowser = new QWidget(SplitterRight);
    panBrowser->setObjectName(QStringLiteral("panBrowser"));
    auto* browserLayout = new QVBoxLayout(panBrowser);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    Viewer = new QTextBrowser(panBrowser);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    // Links such as "button:open" are commands for viewerLink(), not pages the browser could load.
    Viewer->setOpenLinks(false);
    browserLayout->addWidget(Viewer);
    SplitterRight->setStretchFactor(0, 1);
    SplitterRight->setSizes({800, 190});
    connect(Viewer, &QTextBrowser::anchorClicked, this, &TfrmImageEdit::viewerLink);

    panBottom = new QWidget(SplitterBottom);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    auto* bottomLayout = new QHBoxLayout(panBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(panBottom);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    bottomLayout->addWidget(PageControl, 1);
    panAction = new QWidget(panBottom);
    panAction->setObjectName(QStringLiteral("panAction"));
    auto* actionLayout = new QVBoxLayout(panAction);
    const auto actionButton = [this, actionLayout](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panAction);
        b->setObjectName(QLatin1String(name));
        // As for the tool bar's buttons, Enter in a field must not press one of these.
        b->setAutoDefault(false);
        actionLayout->addWidget(b);
        return b;
    };
    btActionApply = actionButton("btActionApply", tr("Apply"));
    btActionCancel = actionButton("btActionCancel", tr("Cancel"));
    btActionUndo = actionButton("btActionUndo", tr("Undo"));
    btActionRedo = actionButton("btActionRedo", tr("Redo"));
    btActionReset = actionButton("btActionReset", tr("Reset"));
    // The filter's own Apply and Cancel show only while a filter waits for its answer; the
    // editor's Apply and Cancel are those at the right end of the tool bar.
    btActionApply->setVisible(false);
    btActionCancel->setVisible(false);
    actionLayout->addStretch(1);
    bottomLayout->addWidget(panAction);
    if (RightToLeftLayout())
        bottomLayout->insertWidget(0, bottomLayout->takeAt(1)->widget());
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setSizes({600, 128});

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // Widths for 96 pixels per inch, scaled by the panel itself. The last panel stretches and
    // takes up the rest of the bar.
    const int widths[4] = {250, 250, 90, 70};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new TStatusPanel(StatusBar, widths[i]);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusBar->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    layout->addWidget(StatusBar);

    pmnuTools = new QMenu(this);
    pmnuTools->setObjectName(QStringLiteral("pmnuTools"));
    // An entry without an action to follow takes its caption from its name after "pmnuTools":
    // "pmnuToolsApply" reads "Apply". The tag decides when it shows: UpdateCommands() leaves only
    // the entries visible whose tag equals the current one.
    const auto popupItem = [this](const char* name, QAction* follows, int tag) {
        QAction* a = pmnuTools->addAction(follows ? follows->text() : QLatin1String(name).mid(9));
        a->setObjectName(QLatin1String(name));
        SetComponentTag(a, tag);
        if (follows)
            connect(a, &QAction::triggered, follows, &QAction::trigger);
        return a;
    };
    pmnuToolsSelectAll = popupItem("pmnuToolsSelectAll", mnuEditSelectAll, 0);
    pmnuToolsSelectAR = popupItem("pmnuToolsSelectAR", mnuEditSelectAR, 0);
    pmnuToolsLockAR = popupItem("pmnuToolsLockAR", mnuEditLockAR, 0);
    pmnuToolsLockAR->setCheckable(true);
    pmnuToolsReset = popupItem("pmnuToolsReset", mnuEditReset, 0);
    pmnuToolsClipboard = popupItem("pmnuToolsClipboard", mnuEditClipboardCopy, 0);
    // Tag 1: these two replace the other entries while a filter waits for its answer. They have no
    // menu action and go to ActionClick() like the two buttons.
    pmnuToolsApply = popupItem("pmnuToolsApply", nullptr, 1);
    pmnuToolsCancel = popupItem("pmnuToolsCancel", nullptr, 1);
    connect(Image, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { pmnuTools->exec(Image->mapToGlobal(at)); });

    // bindings
    connect(mnuFileOpen, &QAction::triggered, this, &TfrmImageEdit::Open);
    connect(mnuFileScan, &QAction::triggered, this, &TfrmImageEdit::Scan);
    connect(mnuFileClipboard, &QAction::triggered, this, &TfrmImageEdit::Paste);
    connect(mnuFileSave, &QAction::triggered, this, &TfrmImageEdit::Save);
    connect(mnuFileApply, &QAction::triggered, this, [this] { ApplyToObject(); });
    // Every way of cancelling goes through reject() and from there to done(), which refuses while
    // a filter is pending.
    connect(mnuFileCancel, &QAction::triggered, this, &QDialog::reject);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The button closes the window once the edit has been applied and leaves it open on failure;
    // the menu entry above applies and keeps the window open in both cases.
    connect(btApply, &QPushButton::clicked, this, [this] {
        if (ApplyToObject())
            accept();
    });
    // Undo and redo share one slot, since there is a single step: FUndoState offers either the one
    // or the other.
    for (QAction* a : {mnuEditUndo, mnuEditRedo})
        connect(a, &QAction::triggered, this, &TfrmImageEdit::UndoRedo);
    for (QPushButton* b : {btActionUndo, btActionRedo})
        connect(b, &QPushButton::clicked, this, &TfrmImageEdit::UndoRedo);
    connect(mnuEditReset, &QAction::triggered, this, &TfrmImageEdit::Reset);
    connect(btActionReset, &QPushButton::clicked, this, &TfrmImageEdit::Reset);
    connect(mnuEditSelectAll, &QAction::triggered, this, &TfrmImageEdit::SelectAll);
    connect(mnuEditSelectAR, &QAction::triggered, this, &TfrmImageEdit::SelectAR);
    connect(mnuEditLockAR, &QAction::triggered, this, &TfrmImageEdit::LockAspectRatio);
    connect(mnuEditClipboardCopy, &QAction::triggered, this, &TfrmImageEdit::CopyToClipboard);
    for (QPushButton* b : {btActionApply, btActionCancel})
        connect(b, &QPushButton::clicked, this, [this, b] { ActionClick(b); });
    for (QAction* a : {pmnuToolsApply, pmnuToolsCancel})
        connect(a, &QAction::triggered, this, [this, a] { ActionClick(a); });
    for (QAction* a : {mnuWindowMagnifier, mnuWindowTools, mnuWindowTips})
        connect(a, &QAction::triggered, this, [this, a] { mnuWindowClick(a); });
    // Setting the mark from code does not emit triggered, so the click handler is called by hand
    // with the new state already in the action.
    connect(tbMagnifier, &QToolButton::clicked, this, [this](bool on) {
        mnuWindowMagnifier->setChecked(on);
        mnuWindowClick(mnuWindowMagnifier);
    });
    connect(
        mnuHelpIndex, &QAction::triggered, this, [] { ShowHelp(QStringLiteral("imageeditor")); });
    // Dragging a splitter shut or open keeps the menu marks true. The tips pane counts as closed
    // at 1 pixel, the width mnuWindowClick() leaves it, hence the test against 1 there and against
    // 0 here.
    connect(SplitterBottom, &QSplitter::splitterMoved, this,
        [this] { mnuWindowTools->setChecked(SplitterBottom->sizes().value(1) > 0); });
    connect(SplitterRight, &QSplitter::splitterMoved, this,
        [this] { mnuWindowTips->setChecked(SplitterRight->sizes().value(1) > 1); });
    // Without a screen grab the magnifier would stay black, so neither of its entries is offered.
    if (!TfrmMagnifier::Available()) {
        mnuWindowMagnifier->setVisible(false);
        tbMagnifier->setVisible(false);
    }
}

void TfrmImageEdit::createTabs()
{
    const auto sheet = [this](const char* name, const QString& caption) {
        auto* page = new QWidget(PageControl);
        page->setObjectName(QLatin1String(name));
        PageControl->addTab(page, caption);
        return page;
    };
    const auto row = [](QWidget* page, QList<QWidget*> widgets) {
        // The page gets its grid with its first row; later calls add below the rows in use. A null
        // in the list leaves its column empty.
        auto* layout = qobject_cast<QGridLayout*>(page->layout());
        if (!layout)
            layout = new QGridLayout(page);
        const int r = layout->rowCount();
        for (int c = 0; c < widgets.size(); ++c)
            if (widgets[c])
                layout->addWidget(widgets[c], r, c);
    };
    // The controls keep their own widths at the top of the page; the room left over stays
    // empty at the end of the rows and below them.
    const auto close = [](QWidget* page) {
        auto* layout = qobject_cast<QGridLayout*>(page->layout());
        layout->setColumnStretch(layout->columnCount(), 1);
        layout->setRowStretch(layout->rowCount(), 1);
    };
    // The suffixes are part of what the fields display; the values themselves stay plain numbers.
    const QString px = UnitSuffix(UnitWord::Pixels), percent = UnitSuffix(UnitWord::Percent),
                  degrees = QStringLiteral(" \u00B0");

    tsSize = sheet("tsSize", tr("Size"));
    // Position starts at 0, but a frame's width and height start at 32 pixels, as do the sides of
    // the resample target.
    seditCropLeft = spinEdit(tsSize, "seditCropLeft", 0, 9999, px);
    seditCropTop = spinEdit(tsSize, "seditCropTop", 0, 9999, px);
    seditCropWidth = spinEdit(tsSize, "seditCropWidth", 32, 12000, px);
    seditCropHeight = spinEdit(tsSize, "seditCropHeight", 32, 12000, px);
    sbtCropApply = speedButton(tsSize, "sbtCropApply");
    cbResample = new TZTComboBox(tsSize);
    cbResample->setObjectName(QStringLiteral("cbResample"));
    cbResample->setMaxVisibleItems(12);
    seditResampleWidth = spinEdit(tsSize, "seditResampleWidth", 32, 12000, px);
    seditResampleHeight = spinEdit(tsSize, "seditResampleHeight", 32, 12000, px);
    sbtResampleApply = speedButton(tsSize, "sbtResampleApply");
    row(tsSize,
        {label(tsSize, "labCropLeft"), seditCropLeft, label(tsSize, "labCropTop"), seditCropTop,
            sbtCropApply});
    row(tsSize,
        {label(tsSize, "labCropWidth"), seditCropWidth, label(tsSize, "labCropHeight"),
            seditCropHeight});
    row(tsSize,
        {label(tsSize, "labResample"), cbResample, seditResampleWidth, seditResampleHeight,
            sbtResampleApply});
    close(tsSize);

    tsRotateMirror = sheet("tsRotateMirror", tr("Rotate/Mirror"));
    sbtRotateLeft = speedButton(tsRotateMirror, "sbtRotateLeft");
    sbtRotate180 = speedButton(tsRotateMirror, "sbtRotate180");
    sbtRotateRight = speedButton(tsRotateMirror, "sbtRotateRight");
    sbtMirrorHorz = speedButton(tsRotateMirror, "sbtMirrorHorz");
    sbtMirrorVert = speedButton(tsRotateMirror, "sbtMirrorVert");
    // The two sliders add up: coarse 12 and fine 0.35 turn the preview by 12.35 degrees. The first
    // moves in whole degrees, the second in hundredths within 5 degrees either way.
    seditFRotate = sliderEdit(tsRotateMirror, "seditFRotate", -180, 180, degrees, 1, 0, 1);
    seditFRotateFine = sliderEdit(tsRotateMirror, "seditFRotateFine", -5, 5, degrees, 0.01, 2, 1);
    chkbFFit = new QCheckBox(tsRotateMirror);
    chkbFFit->setObjectName(QStringLiteral("chkbFFit"));
    chkbFFit->setChecked(true);
    SetComponentTag(chkbFFit, 1);
    row(tsRotateMirror,
        {sbtRotateLeft, sbtRotate180, sbtRotateRight, sbtMirrorHorz, sbtMirrorVert});
    row(tsRotateMirror,
        {label(tsRotateMirror, "labFreeRotation", 1), label(tsRotateMirror, "labFRotate", 1),
            seditFRotate, label(tsRotateMirror, "labFRotateFine", 1), seditFRotateFine, chkbFFit});
    close(tsRotateMirror);

    tsColor = sheet("tsColor", tr("Colour"));
    seditBrightness = sliderEdit(tsColor, "seditBrightness", -100, 100, percent);
    seditContrast = sliderEdit(tsColor, "seditContrast", -100, 100, percent);
    seditGamma = sliderEdit(tsColor, "seditGamma", 0.1, 4.99, {}, 0.1, 1);
    // The value 1 leaves gamma neutral and is stored as 100 in the record.
    seditGamma->SetValue(1);
    seditR = sliderEdit(tsColor, "seditR", -100, 100, percent);
    seditG = sliderEdit(tsColor, "seditG", -100, 100, percent);
    seditB = sliderEdit(tsColor, "seditB", -100, 100, percent);
    seditH = sliderEdit(tsColor, "seditH", -180, 180, percent);
    seditS = sliderEdit(tsColor, "seditS", -100, 100, percent);
    seditL = sliderEdit(tsColor, "seditL", -100, 100, percent);
    cbColorAutoCorrect = new TZTComboBox(tsColor);
    cbColorAutoCorrect->setObjectName(QStringLiteral("cbColorAutoCorrect"));
    cbColorAutoCorrect->setMaxVisibleItems(6);
    QLabel* labGamma = label(tsColor, "labGamma");
    row(tsColor,
        {label(tsColor, "labBrightness"), seditBrightness, label(tsColor, "labR"), seditR,
            label(tsColor, "labH"), seditH, label(tsColor, "labAutoCorrect")});
    row(tsColor,
        {label(tsColor, "labContrast"), seditContrast, label(tsColor, "labG"), seditG,
            label(tsColor, "labS"), seditS, cbColorAutoCorrect});
    row(tsColor,
        {labGamma, seditGamma, label(tsColor, "labB"), seditB, label(tsColor, "labL"), seditL});
    // Gamma is hidden, not removed: SetControls() still writes the record's value into the slider
    // and GetProperties() still reads it from there, so taking the control out would cut that
    // path.
    labGamma->setVisible(false);
    seditGamma->setVisible(false);
    close(tsColor);

    tsOptimize = sheet("tsOptimize", tr("Optimize"));
    seditSharpness
        = sliderEdit(tsOptimize, "seditSharpness", 0, 10, {}, 1, 0, 0, sseoNoSpinButtons);
    seditDespeckleSize
        = sliderEdit(tsOptimize, "seditDespeckleSize", 0, 10, {}, 1, 0, 3, sseoNoSpinButtons);
    seditDespeckleSize->SetEditorEnabled(false);
    seditNoiseSize
        = sliderEdit(tsOptimize, "seditNoiseSize", 0, 30, {}, 1, 0, 4, sseoNoSpinButtons);
    // The button stays pressed while its tool is on, hence the toggle.
    sbtRedEye = speedButton(tsOptimize, "sbtRedEye", 2, true);
    row(tsOptimize,
        {label(tsOptimize, "labSharpness"), seditSharpness, label(tsOptimize, "labDespeckle", 3),
            seditDespeckleSize});
    row(tsOptimize,
        {label(tsOptimize, "labNoise", 4), seditNoiseSize, label(tsOptimize, "labRedEye", 2),
            sbtRedEye});
    close(tsOptimize);

    tsEffects = sheet("tsEffects", tr("Effects"));
    // The order is the record's numbering: gray 1, sepia 2, brown 3, cold 4, and 0 for none.
    // SetControls() and UpdateToningPreviews() list the buttons in the same order.
    sbtToningGray = speedButton(tsEffects, "sbtToningGray", 0, true);
    sbtToningSepia = speedButton(tsEffects, "sbtToningSepia", 0, true);
    sbtToningBrown = speedButton(tsEffects, "sbtToningBrown", 0, true);
    sbtToningCold = speedButton(tsEffects, "sbtToningCold", 0, true);
    // Each toning button shows the photo in its tone above its caption.
    for (QToolButton* b : {sbtToningGray, sbtToningSepia, sbtToningBrown, sbtToningCold}) {
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(kToningPreview);
    }
    row(tsEffects, {sbtToningGray, sbtToningSepia, sbtToningBrown, sbtToningCold});
    close(tsEffects);

    tsMaskBorder = sheet("tsMaskBorder", tr("Mask/Frame"));
    auto* templates = new TTemplateBox(tsMaskBorder);
    templates->setObjectName(QStringLiteral("MaskTemplates"));
    templates->SetDirection(TTemplateBoxDirection::tbdHorizontal);
    templates->SetRows(1);
    templates->SetThumbSize(64, 64);
    templates->BorderSize = 4;
    templates->BorderSpace = 4;
    templates->MultiSelect = false;
    templates->CanDrag = false;
    // Room for one whole row, thumbnails with their captions, and the scroll bar below it:
    // the tab page alone is lower and would cut the row.
    const QRect cell = templates->CellRect(0);
    templates->setMinimumHeight(cell.bottom() + 1 + templates->BorderSize
        + templates->horizontalScrollBar()->sizeHint().height() + 2 * templates->frameWidth());
    // The member has a more general type; the methods that use it cast it back, so nothing but a
    // TTemplateBox may be stored here.
    MaskTemplates = templates;
    cbMaskFrameStyle = new TZTComboBox(tsMaskBorder);
    cbMaskFrameStyle->setObjectName(QStringLiteral("cbMaskFrameStyle"));
    panFrame = new QWidget(tsMaskBorder);
    panFrame->setObjectName(QStringLiteral("panFrame"));
    auto* frameLayout = new QHBoxLayout(panFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    seditFrameWidth
        = spinEdit(panFrame, "seditFrameWidth", 0, 10, UnitSuffix(UnitWord::Millimetres), 0.5, 1);
    seditFrameWidth->SetValue(1);
    sbtFrameColor = new TZTColorButton2(panFrame);
    sbtFrameColor->setObjectName(QStringLiteral("sbtFrameColor"));
    sbtFrameColor->SetOptions(0);
    frameLayout->addWidget(label(panFrame, "labFrameWidth"));
    frameLayout->addWidget(seditFrameWidth);
    frameLayout->addWidget(label(panFrame, "labFrameColor"));
    frameLayout->addWidget(sbtFrameColor);
    auto* maskLayout = new QGridLayout(tsMaskBorder);
    maskLayout->addWidget(cbMaskFrameStyle, 0, 0);
    maskLayout->addWidget(panFrame, 1, 0);
    maskLayout->addWidget(MaskTemplates, 0, 1, 2, 1);
    maskLayout->setColumnStretch(1, 1);

    if (RightToLeftLayout())
        for (QWidget* page : {tsSize, tsRotateMirror, tsColor, tsOptimize, tsEffects, tsMaskBorder})
            page->setLayoutDirection(Qt::RightToLeft);
    // Connected last: adding the first page makes it current and emits the signal, which
    // pageChanging() should not see during construction.
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmImageEdit::pageChanging);
}

void TfrmImageEdit::fillMaskCombo()
{
    // Each entry carries its own category and mask type, so that what the list names is
    // what the row shows (counting positions went wrong once an entry was left out).
    auto* templates = static_cast<TTemplateBox*>(MaskTemplates);
    cbMaskFrameStyle->clear();
    // The data of an entry is a pair: x the category's index in the catalogue, y the effect kind.
    // The first entry has no category (-1) and kind 0.
    cbMaskFrameStyle->addItem(
        Text(QStringLiteral("TxtNoMaskFrame")), QVariant::fromValue(QPoint(-1, 0)));
    try {
        templates->Catalogue().LanguageIndex = GetLanguageIndex();
        templates->Catalogue().LoadFromFolder(
            QStringLiteral("{libroot}\\effects"), QStringLiteral("effects"), QString());
        const QList<TCategoryListEntry> categories = templates->Catalogue().GetCategoryList();
        // a category offers the kind of its effects: two kinds of masks, frames, decorations
        struct Offered {
            int kind;
            int index; // in the catalogue
            QString caption;
        };
        QList<Offered> offered;
        for (int i = 0; i < categories.size(); ++i) {
            // A category is judged by its first effect, so an empty one has no kind and is left
            // out.
            const TTemplateCategoryItem* item = categories[i].Item;
            if (!item || item->GetCount() == 0)
                continue;
            const int kind = GetEffectKind(item->GetTemplate(0)->Name);
            // the box shows categories by their place in the catalogue, not in this list
            const TTemplateCategories& all = templates->Catalogue().Categories();
            // Found by comparing pointers, so equal captions cannot mix up two categories.
            int index = -1;
            for (int c = 0; c < all.GetCount() && index < 0; ++c)
                if (all.GetItem(c) == item)
                    index = c;
            // Kinds outside the range from masks to decorations, and categories missing from the
            // catalogue, are not offered.
            if (kind >= mfSquareMask && kind <= mfDecoration && index >= 0)
                offered.append({kind, index, categories[i].Caption});
        }
        // Stable, so categories of the same kind keep the order in which the catalogue lists them.
        std::stable_sort(offered.begin(), offered.end(),
            [](const Offered& a, const Offered& b) { return a.kind < b.kind; });
        for (int n = 0; n < offered.size(); ++n) {
            const Offered& o = offered[n];
            // One separator follows the entry for no mask, another stands where the masks end. Two
            // mask categories and a frame give: none, "-", mask, mask, "-", frame. With frames
            // only, the first separator is the only one.
            if (n == 0 || (o.kind >= mfFrame && offered[n - 1].kind < mfFrame))
                cbMaskFrameStyle->addItem(QStringLiteral("-"));
            cbMaskFrameStyle->addItem(o.caption, QVariant::fromValue(QPoint(o.index, o.kind)));
        }
    } catch (...) {
        // without the effects library the tab offers no effects
    }
    cbMaskFrameStyle->setCurrentIndex(0);
}

int TfrmImageEdit::MaskEntry() const
{
    return cbMaskFrameStyle->GetSelectedIndex();
}

ImageView& TfrmImageEdit::View() const
{
    return Image->View();
}

QString TfrmImageEdit::Text(const QString& key) const
{
    const TLanguageSource* source = TLanguageSource::Of(this);
    const QString text = source ? source->GetText(key) : QString();
    // A text that is missing shows its key, so a message is never blank and the gap can be found
    // by name.
    return text.isEmpty() ? key : text;
}

int TfrmImageEdit::Message(
    const QString& key, int type, int buttons, const QStringList& args, const WriteFailure& failure)
{
    QString text = Text(key);
    if (!args.isEmpty()) {
        FormatArguments list;
        // Arguments arrive as text, but a format may ask for a number: "12" is passed on as an
        // integer, "sea12.jpg" as a string.
        for (const QString& a : args) {
            bool number = false;
            const qlonglong n = a.toLongLong(&number);
            list << (number ? FormatArgument(n) : FormatArgument(a));
        }
        // If the text's placeholders do not fit the arguments, the message appears with its
        // placeholders unfilled instead of being lost.
        try {
            text = FormatList(text, list);
        } catch (...) {
        }
    }
    text = WithWriteFailureReason(text, failure);
    // A handler set from outside takes the place of the dialog, and its return value counts as the
    // user's answer. It gets the key as well, so it can tell messages apart whatever the language.
    if (OnMessage)
        return OnMessage(key, text, type, buttons);
    // This question has button captions of its own in the language file.
    if (key == QLatin1String("MsgFilterApply"))
        return MessageDlgButtons(text, type, buttons, Text(QStringLiteral("TxtApplyButtons")));
    return MessageDlgW(text, type, buttons);
}

// ---- loading ------------------------------------------------------------------------------

void TfrmImageEdit::InitImage(TFBImageObject* object)
{
    const QString id = object && object->KeyStore() ? object->KeyStore()->Id : QString();
    DebugLog(Log + QStringLiteral("InitImage-AImageObject (") + id + u')');
    FObject = object;
    FUndoState = 0;
    // Dropped before loading, so a photo that fails to load leaves an empty editor and not the
    // picture of the object before it.
    FWorking = Bitmap32();
    FSourceCopy = Bitmap32();
    FRefusal.clear();
    // A frame that says its photo cannot be shown still has one in the book: the editor
    // tries it and says why it cannot, where it said the frame had no photo yet.
    if (object
        && (!object->IsEmpty()
            || (object->KeyStore() && !object->KeyStore()->GetValue("data").isEmpty())))
        loadObjectPicture();
    // Starts from the defaults and lays the object's record over them, so a null object still gets
    // a complete record.
    TFBImageProperties settings = DefaultImageProperties();
    if (object)
        CloneImageProperties(settings, object->Settings());
    settings.SourceWidth = FWorking.width();
    settings.SourceHeight = FWorking.height();
    // The record keeps both sizes: a source of 4000 x 3000 under a quarter turn is 3000 x 4000
    // oriented. The crop frame is measured in the oriented picture.
    const bool turned = QuarterTurn(settings.Orientation);
    settings.OrientedWidth = turned ? FWorking.height() : FWorking.width();
    settings.OrientedHeight = turned ? FWorking.width() : FWorking.height();
    // Left and right both at 0 mean that no crop has been stored, and the frame then covers the
    // whole picture.
    if (settings.CropRect.Left == 0 && settings.CropRect.Right == 0)
        settings.CropRect = TRect{0, 0, settings.OrientedWidth, settings.OrientedHeight};
    settings.SourceChanged = false;
    // the record keeps no alignment of its own: the lock starts on
    settings.LockAspect = true;
    FLockAspect = true;
    FSourceChanged = false;
    // The picture is the object's own, so ApplyToObject() leaves the stored source path alone.
    FNewSource = false;
    SetSettings(settings);
}

void TfrmImageEdit::loadObjectPicture()
{
    Bitmap32 raw;
    std::exception_ptr failure;
    try {
        if (FObject->LoadRawBitmap(&raw, &failure)) {
            // One copy to work on and one kept apart as the source; both are set only after the
            // load has succeeded.
            FWorking = raw;
            FSourceCopy = std::move(raw);
            return;
        }
    } catch (const std::bad_alloc&) {
        // Memory can also run out while the copies are made. Both are then emptied, so the editor
        // does not go on with only one of them.
        failure = std::current_exception();
        FWorking = Bitmap32();
        FSourceCopy = Bitmap32();
    }
    // The photo is there but cannot be shown: the person sees why, not an empty editor. It
    // is named as it was placed (the book's own copy has a made-up name).
    QString name = FObject->KeyStore() ? QString::fromUtf8(FObject->KeyStore()->GetValue("source"))
                                       : QString();
    // Cuts the path at the last separator of either kind: "C:\Photos\sea.jpg" gives "sea.jpg".
    // Without a separator both searches return -1, and mid(0) keeps the whole name.
    name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    // With no failure recorded there is nothing to explain, FRefusal stays empty, and the start
    // page appears as it is.
    if (failure) {
        try {
            // The text comes from a language file, and Format may throw if its placeholders do not
            // fit; the reason is then joined to the name without it.
            FRefusal = Format(Text(QStringLiteral("TxtPhotoNotShown")), ShownLeftToRight(name),
                RefusalReason(failure));
        } catch (const std::exception&) {
            FRefusal = ShownLeftToRight(name) + QStringLiteral(": ") + RefusalReason(failure);
        }
    }
    ShowRefusal(name, failure);
}

QString TfrmImageEdit::RefusalReason(const std::exception_ptr& failure) const
{
    try {
        // Thrown again only to sort it by type, so the pointer must not be null. std::bad_alloc is
        // caught ahead of its base std::exception, or a lack of memory would show as a technical
        // text. An unknown type gives an empty reason.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return Text(QStringLiteral("TxtNoMemory"));
    } catch (const ImageFileError& error) {
        return PictureRefusalText(error);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return {};
}

void TfrmImageEdit::ShowRefusal(const QString& fileName, const std::exception_ptr& failure)
{
    // Callers may pass a null pointer when nothing went wrong; then no message appears.
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        Message(QStringLiteral("MsgOutOfMemory"), mtError, mbOK);
    } catch (const ImageFileError& error) {
        Message(QStringLiteral("MsgPictureRefused"), mtError, mbOK,
            {ShownLeftToRight(QFileInfo(fileName).fileName()), PictureRefusalText(error)});
    } catch (const std::exception& error) {
        Message(QStringLiteral("MsgPictureRefused"), mtError, mbOK,
            {ShownLeftToRight(QFileInfo(fileName).fileName()), QString::fromUtf8(error.what())});
    }
}

static TFBImageProperties newSourceRecord(
    const Bitmap32& picture, bool lock, const QString& orientation = QStringLiteral("0123"))
{
    // The record for a picture that is new to the object: neutral corrections, the frame around
    // the whole oriented picture, and SourceChanged set. Only the lock is carried over from the
    // window.
    TFBImageProperties settings = DefaultImageProperties();
    const bool turned = QuarterTurn(orientation);
    settings.SourceWidth = picture.width();
    settings.SourceHeight = picture.height();
    settings.OrientedWidth = turned ? picture.height() : picture.width();
    settings.OrientedHeight = turned ? picture.width() : picture.height();
    settings.Orientation = orientation;
    settings.CropRect = TRect{0, 0, settings.OrientedWidth, settings.OrientedHeight};
    settings.SourceChanged = true;
    settings.LockAspect = lock;
    return settings;
}

bool TfrmImageEdit::InitImage(const QString& fileName)
{
    DebugLog(Log + QStringLiteral("InitImage-AFileName (") + fileName + u')');
    // Asked before decoding, so a user who wants to keep the current picture does not wait for the
    // new one.
    if (!AskNewImage())
        return false;
    Bitmap32 picture;
    std::exception_ptr failure;
    // Tells the two ways of ending without a picture apart: if the decode succeeded but the worker
    // still reports false, the user cancelled and no error is shown.
    bool decoded = false;
    // Decoded off the GUI thread, behind the progress window: a large photo (or one waiting
    // for the decode budget) takes seconds that the windows must not freeze for, and the
    // person may give up waiting: Cancel ends the decode where it is.
    const bool loaded = RunInWorker(Text(QStringLiteral("TxtOpening")), QString(), true,
        [&](std::atomic<int>&, std::atomic<bool>& stop) {
            // The decoder asks this function whether to go on; once Cancel sets the flag it
            // answers false and the decode ends.
            const DecodeWatch::Scope watched([&stop] { return !stop.load(); });
            try {
                // A decode that reports success but yields an empty picture counts as failed too.
                decoded = TryLoadBitmap32(fileName, picture, StretchFilter::Linear, &failure)
                    && !picture.empty();
                return decoded;
            } catch (...) {
                // the worker would only log it: the person is to be told
                failure = std::current_exception();
                return false;
            }
        });
    if (!loaded) {
        // Cancelled: the person knows why nothing was opened.
        if (!decoded && !IsDecodeStopped(failure))
            ShowRefusal(fileName, failure);
        return false;
    }
    // Nothing of the old picture is touched before this point, so a refused or cancelled file
    // leaves the editor as it was.
    FWorking = picture;
    FSourceCopy = std::move(picture);
    FUndoState = 0;
    // The flag and the path go together: ApplyToObject() stores the path as the object's source
    // only when the flag is set.
    FNewSource = true;
    FSourceFile = fileName;
    // A new picture keeps the lock as the user has set it, while opening an object always starts
    // with it on.
    FLockAspect = mnuEditLockAR->isChecked();
    // A photo file opened here gets its first record: the camera's turn goes into it.
    SetSettings(newSourceRecord(
        FWorking, FLockAspect, OrientationFromExif(ReadExifOrientationOfFile(fileName))));
    return true;
}

bool TfrmImageEdit::InitImageFromClipboard()
{
    DebugLog(Log + QStringLiteral("InitImage-AClipBoard"));
    // Decoded from the bytes the clipboard's owner offers, by our decoder and its rules: Qt's
    // own picture of them has none (a few bytes of GIF can claim gigabytes).
    const ClipboardPictureOffer offer = TakeClipboardPictureOffer();
    // An empty clipboard is no error and ends without a message.
    if (offer.empty())
        return false;
    // Decoded off the GUI thread behind the progress window, with Cancel, as opening a file
    // is: a large or crafted picture held the windows for seconds.
    Bitmap32 picture;
    std::exception_ptr failure;
    const bool decoded = RunInWorker(Text(QStringLiteral("TxtOpening")), QString(), true,
        [&](std::atomic<int>&, std::atomic<bool>& stop) {
            const DecodeWatch::Scope watched([&stop] { return !stop.load(); });
            try {
                picture = DecodeClipboardPictureOffer(offer);
                return !picture.empty();
            } catch (...) {
                failure = std::current_exception();
                return false;
            }
        });
    // There is no file name to put into the message, so the menu entry's caption stands in for it,
    // without its ampersand: "From &clipboard" reads "From clipboard".
    if (!decoded) {
        // Cancelled: the person knows why nothing was pasted.
        if (failure && !IsDecodeStopped(failure))
            ShowRefusal(QString(mnuFileClipboard->text()).remove(u'&'), failure);
        return false;
    }
    // Here the question comes after the decode, unlike for a file: the user is asked to give up
    // the current picture only when there is another to take its place.
    if (!AskNewImage())
        return false;
    FWorking = std::move(picture);
    // Done before the source copy is taken, so both pictures start out the same.
    FWorking.resetAlpha();
    FSourceCopy = FWorking;
    FUndoState = 0;
    FNewSource = true;
    // A pasted picture has no file, so Apply stores an empty source path and not that of the file
    // opened before.
    FSourceFile.clear();
    FLockAspect = mnuEditLockAR->isChecked();
    SetSettings(newSourceRecord(FWorking, FLockAspect));
    return true;
}

bool TfrmImageEdit::ApplyToObject()
{
    DebugLog(Log + QStringLiteral("Apply"));
    // Without an object there is nowhere to write; with a size over the limit nothing is written
    // either.
    if (!CheckImageSize() || !FObject)
        return false;
    const TFBImageProperties settings = GetProperties();
    // Made before the writing starts, so that it is there to supply the reason for a failure to
    // the message below.
    const WriteFailureWatch failures;
    try {
        if (FNewSource && FObject->KeyStore())
            FObject->KeyStore()->SetValueUtf8("source", FSourceFile);
        FObject->ApplyEdit(FWorking, settings, true);
    } catch (...) {
        // The false returned here keeps the window open, so the edit is not lost and can be
        // applied again.
        Message(QStringLiteral("MsgSaveError"), mtError, mbOK, {}, failures.Failure());
        return false;
    }
    return true;
}

TFBImageProperties TfrmImageEdit::GetProperties() const
{
    TFBImageProperties p;
    // Orientation, crop, toning and mask come from FSettings; the tonal corrections and the
    // sharpness are read fresh from their sliders below and win over the stored values.
    CloneImageProperties(p, FSettings);
    // Set by hand, so these two hold whatever CloneImageProperties does with them; SetControls()
    // does the same in the other direction.
    p.MaskRect = FSettings.MaskRect;
    p.SourceChanged = FSettings.SourceChanged;
    p.LockAspect = FLockAspect;
    p.SourceWidth = FWorking.width();
    p.SourceHeight = FWorking.height();
    p.Brightness = RoundInt(seditBrightness->Value());
    p.Contrast = RoundInt(seditContrast->Value());
    // The record counts gamma in hundredths: 1.2 on the slider is stored as 120, and SetControls()
    // divides by 100 again.
    p.GammaX100 = RoundInt(seditGamma->Value() * 100);
    p.RedShift = RoundInt(seditR->Value());
    p.GreenShift = RoundInt(seditG->Value());
    p.BlueShift = RoundInt(seditB->Value());
    p.HueShift = RoundInt(seditH->Value());
    p.SaturationShift = RoundInt(seditS->Value());
    p.LightnessShift = RoundInt(seditL->Value());
    p.Sharpness = RoundInt(seditSharpness->Value());
    p.MaskFrame.Resolution = ScreenPixelsPerInch();
    // The scale of the last preview. RenderPreview() calls this method a second time after it has
    // worked out a new one.
    p.MaskFrame.ScaleFactor = float(FPreviewScale);
    p.MaskFrame.Resource = {};
    return p;
}

QSize TfrmImageEdit::GetOrientedSize() const
{
    // The working picture is kept unturned, so a quarter turn only exchanges the two numbers.
    const QSize size(FWorking.width(), FWorking.height());
    return QuarterTurn(FSettings.Orientation) ? size.transposed() : size;
}

void TfrmImageEdit::SetControls(const TFBImageProperties& s)
{
    // Taken before the clone writes to FSettings, so the rectangle is kept even if the caller
    // passes FSettings itself.
    const TRect maskRect = s.MaskRect;
    CloneImageProperties(FSettings, s);
    FSettings.MaskRect = maskRect;
    FSettings.SourceChanged = s.SourceChanged;
    FSourceChanged = s.SourceChanged;
    // The fields are set one after another; until the last one is in place, the window holds a
    // mixture of old and new values that no preview should be made from.
    BusyGuard busy(FBusy);
    seditBrightness->SetValue(s.Brightness);
    seditContrast->SetValue(s.Contrast);
    seditGamma->SetValue(s.GammaX100 / 100.0);
    seditR->SetValue(s.RedShift);
    seditG->SetValue(s.GreenShift);
    seditB->SetValue(s.BlueShift);
    seditH->SetValue(s.HueShift);
    seditS->SetValue(s.SaturationShift);
    seditL->SetValue(s.LightnessShift);
    seditSharpness->SetValue(s.Sharpness);
    if (cbColorAutoCorrect->count() > 0)
        cbColorAutoCorrect->SetSelectedIndex(s.AutoCorrection);
    QToolButton* toning[] = {sbtToningGray, sbtToningSepia, sbtToningBrown, sbtToningCold};
    // Toning 2 checks the second button and clears the other three; 0 clears them all.
    for (int i = 0; i < 4; ++i)
        toning[i]->setChecked(s.Toning == i + 1);
    // The fallback: if no entry below has the record's kind, for example without the effects
    // library, the combo shows no effect.
    cbMaskFrameStyle->setCurrentIndex(0);
    // The tool may be the red-eye or the rotation layer, or there may be none yet; only a crop
    // frame takes this rectangle.
    if (auto* frame = dynamic_cast<TViewLayer*>(FToolLayer))
        frame->SetLocation(FloatRect{double(s.CropRect.Left), double(s.CropRect.Top),
            double(s.CropRect.Right), double(s.CropRect.Bottom)});
    auto* templates = static_cast<TTemplateBox*>(MaskTemplates);
    for (int i = 0; i < cbMaskFrameStyle->count(); ++i) {
        const QPoint data = cbMaskFrameStyle->itemData(i).toPoint();
        // The first category of the right kind wins. Separators carry no data, which reads as kind
        // 0, so they are skipped by their text, and kind 0 is accepted at the first entry alone.
        if (cbMaskFrameStyle->itemText(i) != QLatin1String("-") && data.y() == s.MaskFrame.Kind
            && (s.MaskFrame.Kind != 0 || i == 0)) {
            cbMaskFrameStyle->setCurrentIndex(i);
            if (s.MaskFrame.Kind != 0 && data.x() >= 0) {
                // The category has to be shown first, because the effect is then selected by name
                // among those in the box.
                templates->ShowCategory(data.x(), false, QString());
                templates->Selection().SelectByName(s.MaskFrame.EffectName);
            }
            break;
        }
    }
    seditFrameWidth->SetValue(s.MaskFrame.FrameWidth);
    sbtFrameColor->SetColor(s.MaskFrame.Color);
}

void TfrmImageEdit::SetSettings(const TFBImageProperties& settings)
{
    BusyGuard initializing(FInitializing);
    SetControls(settings);
    if (FWorking.empty()) {
        Image->hide();
        panBrowser->show();
        ShowAssistantPage(QStringLiteral("ie_assistant"));
    } else {
        // This guard ends with the block, and has to: ImageResize() below does nothing while FBusy
        // is set, and the new picture would have no preview.
        BusyGuard busy(FBusy);
        Image->show();
        panBrowser->show();
        // lay the view out now: the display copy is fitted to its size below
        SplitterRight->refresh();
        // Opens the tips pane again if it has shrunk to its closed width although its menu entry
        // is checked.
        if (SplitterRight->sizes().value(1) <= 1 && mnuWindowTips->isChecked())
            SplitterRight->setSizes({std::max(1, SplitterRight->width() - 190), 190});
        SetToolLayer(TToolKind::CropFrame);
        ShowAssistantPage(AssistantPageForTab(PageControl->currentIndex()));
    }
    ImageResize();
    FillResampleList();
    // Before UpdateCommands(): this enables all the controls of a page alike, and the command
    // states then switch off those that do not apply, such as the crop button.
    EnablePages();
    UpdateStatus();
    UpdateCommands();
}

// ---- preview ------------------------------------------------------------------------------

void TfrmImageEdit::BuildDisplayCopy()
{
    if (FWorking.empty()) {
        FDisplay = Bitmap32();
        return;
    }
    // Remembered so that OnGeometryChanged can tell a real change of the view's size from one
    // caused by a new bitmap.
    FDisplayClient = View().ClientSize();
    // Until the view has been laid out it has no usable size; 800 x 600 stands in, and the first
    // real size leads to a new copy.
    const QSize client = View().ClientSize().isValid() && !View().ClientSize().isEmpty()
        ? View().ClientSize()
        : QSize(800, 600);
    // The copy stays unturned like the working picture, but has to fit once turned. A picture of
    // 4000 x 3000 under a quarter turn is fitted as 3000 x 4000 into 800 x 600, which gives 450 x
    // 600, and is stored as 600 x 450.
    const bool turned = QuarterTurn(FSettings.Orientation);
    QSize fit = turned
        ? ScaleToFit(FWorking.height(), FWorking.width(), client.width(), client.height())
        : ScaleToFit(FWorking.width(), FWorking.height(), client.width(), client.height());
    if (turned)
        fit.transpose();
    // A very long, narrow picture can come out with a side of 0; one pixel is the least an image
    // can have.
    if (fit.width() < 1 || fit.height() < 1)
        fit = QSize(std::max(1, fit.width()), std::max(1, fit.height()));
    // nearest neighbour: the copy is rebuilt on every resize and must be quick
    FDisplay
        = Bitmap32(FWorking.image().scaled(fit, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    UpdateToningPreviews();
}

void TfrmImageEdit::UpdateToningPreviews()
{
    QImage sample;
    if (!FDisplay.empty()) {
        // Fills the button without distortion: a copy of 600 x 400 is scaled to 72 x 48, and 4
        // pixels are cut off at the left and at the right.
        sample = FDisplay.image().scaled(
            kToningPreview, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        sample = sample.copy(QRect(QPoint((sample.width() - kToningPreview.width()) / 2,
                                       (sample.height() - kToningPreview.height()) / 2),
            kToningPreview));
    } else {
        // Without a photo: a sky over a meadow, enough colour to see each tone.
        sample = QImage(kToningPreview, QImage::Format_ARGB32);
        QPainter painter(&sample);
        QLinearGradient sky(0, 0, 0, kToningPreview.height());
        // The stops at 0.55 and 0.56 lie so close together that the change of colour reads as a
        // horizon.
        sky.setColorAt(0, QColor(70, 130, 210));
        sky.setColorAt(0.55, QColor(200, 225, 245));
        sky.setColorAt(0.56, QColor(90, 160, 60));
        sky.setColorAt(1, QColor(200, 150, 60));
        painter.fillRect(sample.rect(), sky);
        painter.setBrush(QColor(250, 210, 60));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(48, 12), 7, 7);
    }
    QToolButton* buttons[] = {sbtToningGray, sbtToningSepia, sbtToningBrown, sbtToningCold};
    for (int i = 0; i < 4; ++i) {
        // A fresh copy for each button, since the toning is applied in place and would otherwise
        // build on the one before.
        Bitmap32 toned(sample);
        ApplyToning(toned, i + 1);
        buttons[i]->setIcon(QPixmap::fromImage(toned.toImage()));
    }
}

void TfrmImageEdit::RenderPreview(std::uint8_t flags)
{
    if (FWorking.empty())
        return;
    ++FRenderCount;
    // While this is set, the geometry callback does not start another render from inside this one.
    // The earlier value is kept for nested calls.
    const bool rendering = std::exchange(FRendering, true);
    View().BeginUpdate();
    try {
        Bitmap32& picture = View().Bitmap();
        // Each render starts from the untouched display copy, so corrections do not pile up from
        // one call to the next.
        picture = FDisplay;
        TFBImageProperties p = GetProperties();
        // The first of two passes only turns the picture. The frame is measured in the turned
        // picture, and its height on screen gives the scale that masks and frames need in the
        // second pass.
        ApplyImageProperties(picture, p, std::uint8_t(flags | pfOrientationOnly));
        View().BitmapChanged();
        if (auto* frame = dynamic_cast<TViewLayer*>(FToolLayer)) {
            frame->SetLocation(frame->Location());
            const FloatRect screen = frame->GetAdjustedLocation();
            // Without an object the height is 0, for which PreviewScale() is meant to answer 1.0.
            const int h72 = FObject ? int(FObject->GetDrawGeometry().DrawHeightPixels) : 0;
            FPreviewScale = PreviewScale(RoundInt(screen.Width()), RoundInt(screen.Height()), h72);
        }
        // Read again, because the record carries FPreviewScale, which may just have changed.
        // Passing the first record on would draw masks at the scale of the previous render.
        TFBImageProperties q = GetProperties();
        ApplyImageProperties(picture, q, std::uint8_t(flags | pfNoOrientation));
    } catch (...) {
    }
    // Reached after an exception as well, so neither the view's update lock nor FRendering stays
    // set.
    View().EndUpdate();
    FRendering = rendering;
    View().Changed();
    UpdateCommands();
    UpdateStatus();
}

QRect TfrmImageEdit::PictureRect() const
{
    return View().BitmapRectRounded();
}

void TfrmImageEdit::SetPaintStages(int mode)
{
    // Mode 0 paints grid, bitmap, shade around the frame and layers; mode 1 puts the freely turned
    // picture in place of bitmap and shade. Any other value keeps the stages and only repaints.
    if (mode == 0 || mode == 1) {
        FPaintMode = mode;
        PaintStages& stages = View().Stages();
        stages.Clear();
        stages.Add(PaintStageKind::ClearBuffer);
        stages.Add(PaintStageKind::Custom, 0);
        if (mode == 0) {
            stages.Add(PaintStageKind::DrawBitmap);
            stages.Add(PaintStageKind::Custom, 1);
        } else {
            stages.Add(PaintStageKind::Custom, 2);
        }
        // Added last in both modes, so the tool's frame lies on top of the picture.
        stages.Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        View().StagesChanged();
    }
    View().Invalidate();
}

void TfrmImageEdit::paintStage(Bitmap32& buffer, int stageIndex)
{
    // The argument is the place in the stage list, which differs between the modes; the parameter
    // stored with the stage is the editor's own number 0, 1 or 2.
    const int stage = int(View().Stages()[stageIndex].Parameter);
    // Cut to the buffer, because stage 0 writes straight into scan lines and must not run past
    // their ends when the picture is larger than the view.
    const QRect picture = PictureRect().intersected(buffer.boundsRect());
    // An empty paint rectangle means that everything is to be painted.
    const QRect clip = View().PaintRect().isEmpty() ? buffer.boundsRect() : View().PaintRect();
    if (picture.isEmpty() || FWorking.empty())
        return;
    if (stage == 0) {
        // transparency grid of 8-pixel squares
        const QRect area = picture.intersected(clip);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            Color32* line = buffer.scanLine(y);
            // Counted from the picture's corner, so the pattern moves with the picture. In the
            // first row of squares pixels 0 to 7 are white and 8 to 15 grey; 8 lines further down
            // the two change places.
            const int rowPhase = ((y - picture.top()) / 8) % 2;
            for (int x = area.left(); x <= area.right(); ++x)
                line[x] = (((x - picture.left()) / 8 + rowPhase) % 2) ? 0xFFC0C0C0u : 0xFFFFFFFFu;
        }
    } else if (stage == 1) {
        auto* frame = dynamic_cast<TViewLayer*>(FToolLayer);
        // The shade is left out while the frame is being dragged and comes back when the drag
        // ends.
        if (!frame || !frame->Visible() || frame->CurrentDrag() != RubberBandLayer::DragState::None)
            return;
        const QRect f = RoundedRect(frame->GetAdjustedLocation());
        const QRect p = PictureRect();
        const Color32 shade = 0x60000090u;
        // The side strips take the full height, those above and below only the frame's width, so
        // no pixel is blended twice. For a picture from 0 to 99 and a frame from 20 to 59 they
        // cover 0 to 19, 60 to 99, and 20 to 59 above and below. A frame at the edge leaves an
        // empty strip.
        const QRect strips[] = {QRect(QPoint(p.left(), p.top()), QPoint(f.left() - 1, p.bottom())),
            QRect(QPoint(f.left() + f.width(), p.top()), QPoint(p.right(), p.bottom())),
            QRect(QPoint(f.left(), p.top()), QPoint(f.left() + f.width() - 1, f.top() - 1)),
            QRect(QPoint(f.left(), f.top() + f.height()),
                QPoint(f.left() + f.width() - 1, p.bottom()))};
        for (const QRect& strip : strips)
            buffer.fillRectBlended(strip.intersected(clip).intersected(p), shade);
    } else if (stage == 2) {
        // Both sliders count together, as they do for the user. The turn is drawn by the painter
        // only; the preview bitmap stays as it is.
        const double angle = seditFRotate->Value() + seditFRotateFine->Value();
        const QRect p = PictureRect();
        const Bitmap32& source = View().Bitmap();
        const double scale = FreeRotationPreviewScale(angle, source.width(), source.height(),
            p.width(), p.height(),
            chkbFFit->isChecked() ? RotationPreviewFit::Inscribed : RotationPreviewFit::ShowWhole);
        QPainter painter(&buffer.image());
        painter.setClipRect(p.intersected(clip));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the origin to the middle of the picture, so that scaling and turning keep the
        // centre in place; the image is then drawn by half its size to the left and above.
        painter.translate(p.center().x() + 0.5, p.center().y() + 0.5);
        painter.scale(scale, scale);
        // The painter turns clockwise for positive angles, the sliders the other way, hence the
        // minus.
        painter.rotate(-angle);
        painter.drawImage(QPointF(-source.width() / 2.0, -source.height() / 2.0), source.image());
    }
}

void TfrmImageEdit::ImageResize()
{
    // Setting up the window resizes the view several times; those calls are dropped here, and
    // SetSettings() makes one when it is done.
    if (FBusy || FWorking.empty())
        return;
    BuildDisplayCopy();
    RenderPreview(0);
}

// ---- assistant, states, status --------------------------------------------------------------

void TfrmImageEdit::ShowAssistantPage(const QString& page)
{
    if (page.isEmpty())
        return;
    QFile file(GetLanguageFolder() + page + QStringLiteral(".html"));
    // If the page is missing for the language, the viewer keeps what it shows.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString html = QString::fromUtf8(file.readAll());
    const QString root = ExpandToNativePath(QStringLiteral("{data}\\lang"));
    // Only the start page has the links for scanning and pasting, and they are live only where the
    // scanner or a picture on the clipboard is there. The pages of the tabs are filled without
    // links.
    if (page == QLatin1String("ie_assistant")) {
        Viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        html = FillAssistantPage(html, FScannerAvailable,
            QGuiApplication::clipboard()->mimeData()
                && QGuiApplication::clipboard()->mimeData()->hasImage(),
            root);
        // The refusal belongs to the object's photo; once another picture has been opened it no
        // longer applies.
        if (!FRefusal.isEmpty() && FWorking.empty())
            html = AssistantPageOfRefusedPhoto(html, FRefusal);
    } else {
        Viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        html = FillAssistantPage(html, false, false, root);
    }
    FAssistantHtml = html;
    // Set before the text, because the viewer looks up the page's pictures while it takes in the
    // HTML.
    Viewer->setSearchPaths({root});
    Viewer->setHtml(html);
}

void TfrmImageEdit::viewerLink(const QUrl& link)
{
    // A link that is no known command gives an empty text and does nothing.
    const QString command = AssistantLinkCommand(link.toString());
    if (command == QLatin1String("open"))
        Open();
    else if (command == QLatin1String("scan"))
        Scan();
    else if (command == QLatin1String("clipboard"))
        Paste();
}

void TfrmImageEdit::UpdateCommands()
{
    // Gathers what the states depend on, lets ImageEditCommandStates() decide, and hands the
    // result to menu, tool bar, buttons and popup, so all of them agree. A new condition belongs
    // into that function and not into the lines below.
    TImageEditSnapshot s;
    s.Picture = !FWorking.empty();
    s.ActionRunning = FPending;
    s.UndoState = FUndoState;
    s.ScannerAvailable = FScannerAvailable;
    // The clipboard may have no data object at all, so the pointer is tested first.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    s.ClipboardHasBitmap = mime && mime->hasImage();
    s.LockAspect = FLockAspect;
    s.CropFrame = FSettings.CropRect;
    s.OrientedWidth = FSettings.OrientedWidth;
    s.OrientedHeight = FSettings.OrientedHeight;
    // The free size is the last entry of the list; the count is tested because an empty list has
    // index -1 and count - 1 is -1 too.
    s.ResampleFreeSize
        = cbResample->count() > 0 && cbResample->currentIndex() == cbResample->count() - 1;
    s.MaskEntry = MaskEntry();
    s.MaskType = FSettings.MaskFrame.Kind;
    const TImageEditCommands c = ImageEditCommandStates(s);
    mnuFileOpen->setEnabled(c.Open);
    mnuFileCancel->setEnabled(c.Cancel);
    mnuFileScan->setEnabled(c.Scan);
    mnuFileClipboard->setEnabled(c.Clipboard);
    mnuFileSave->setEnabled(c.Save);
    mnuFileApply->setEnabled(c.Apply);
    mnuEditSelectAll->setEnabled(c.SelectAll);
    mnuEditSelectAR->setEnabled(c.SelectAspect);
    mnuEditLockAR->setEnabled(c.LockAspect);
    mnuEditReset->setEnabled(c.Reset);
    mnuWindowMagnifier->setEnabled(c.Magnifier);
    mnuWindowTools->setEnabled(c.Tools);
    mnuWindowTips->setEnabled(c.Tips);
    mnuEditUndo->setEnabled(c.Undo);
    mnuEditRedo->setEnabled(c.Redo);
    mnuEditClipboardCopy->setEnabled(c.ClipboardCopy);
    tbOpen->setEnabled(c.Open);
    tbScan->setEnabled(c.Scan);
    tbClipboard->setEnabled(c.Clipboard);
    tbSave->setEnabled(c.Save);
    tbUndo->setEnabled(c.Undo);
    tbRedo->setEnabled(c.Redo);
    tbMagnifier->setEnabled(c.Magnifier);
    btApply->setEnabled(c.Apply);
    btActionUndo->setEnabled(c.Undo);
    btActionRedo->setEnabled(c.Redo);
    btActionReset->setEnabled(c.Reset);
    // Only the marks are set; no triggered signal follows, so LockAspectRatio() is not called
    // again from here.
    mnuEditLockAR->setChecked(c.LockAspectChecked);
    pmnuToolsLockAR->setChecked(c.LockAspectChecked);
    sbtCropApply->setEnabled(c.CropApply);
    seditResampleWidth->setEnabled(c.ResampleEdits);
    seditResampleHeight->setEnabled(c.ResampleEdits);
    panFrame->setVisible(c.FramePanelVisible);
    for (QWidget* w : panFrame->findChildren<QWidget*>())
        w->setEnabled(c.FrameControls);
    // The popup shows either the editing entries (tag 0) or the filter's Apply and Cancel (tag 1),
    // never both.
    for (QAction* a : pmnuTools->actions())
        a->setVisible(ComponentTag(a) == c.ToolsMenuTag);
}

QList<QWidget*> TfrmImageEdit::tabControls(QWidget* sheet) const
{
    // Direct children only: the inner parts of a composite control follow their parent and keep
    // their own state.
    return sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

void TfrmImageEdit::EnablePages()
{
    const bool picture = !FWorking.empty();
    for (int i = 0; i < PageControl->count(); ++i)
        for (QWidget* w : tabControls(PageControl->widget(i)))
            w->setEnabled(picture);
    PageControl->setEnabled(picture);
}

void TfrmImageEdit::UpdateStatus()
{
    // Cleared first, so without a picture all the panels go blank.
    for (QString& t : FStatusTexts)
        t.clear();
    if (!FWorking.empty()) {
        const double screenWidth = PictureRect().width();
        FStatusTexts[2] = ZoomStatusText(screenWidth, FSettings.OrientedWidth);
        // The tool decides what the first panel shows. For the crop frame the fields of the size
        // tab follow as well, so that a drag on the picture appears there as numbers.
        if (auto* frame = dynamic_cast<TViewLayer*>(FToolLayer)) {
            const TRect f = ClampCropFrame(
                frame->Location(), FSettings.OrientedWidth, FSettings.OrientedHeight);
            FStatusTexts[0] = CropStatusText(f);
            // The fields are changed by code here; without the guard a drag could come back as if
            // the user had typed the numbers.
            BusyGuard busy(FBusy);
            seditCropLeft->SetValue(f.Left);
            seditCropTop->SetValue(f.Top);
            seditCropWidth->SetValue(f.Width());
            seditCropHeight->SetValue(f.Height());
        } else if (auto* area = dynamic_cast<TRedEyeLayer*>(FToolLayer)) {
            const TRect f = ClampCropFrame(
                area->Location(), FSettings.OrientedWidth, FSettings.OrientedHeight);
            FStatusTexts[0] = RedEyeStatusText(f);
        } else if (auto* cross = dynamic_cast<TRotationLayer*>(FToolLayer)) {
            FStatusTexts[0] = RotationStatusText(cross->Point.x(), cross->Point.y());
        }
        FStatusTexts[1] = PictureSizeStatusText(FSettings.OrientedWidth, FSettings.OrientedHeight,
            GlobalLengthUnit(), GlobalLengthUnitName());
    }
    // The first icon depends on the tool, the next two are fixed, and the last panel has none.
    const int icons[4] = {FToolKind == TToolKind::Rotation ? 17 : 22, 18, 21, -1};
    for (int i = 0; i < 4; ++i) {
        auto* panel = static_cast<TStatusPanel*>(StatusPanels[i]);
        panel->Images = FImages.get();
        panel->Icon = icons[i];
        panel->setText(FStatusTexts[i]);
        panel->update();
    }
}

void TfrmImageEdit::SetToolLayer(TToolKind kind)
{
    BusyGuard busy(FBusy);
    // The old layer goes before the new one is made, so the view never holds two tools at once.
    delete FToolLayer;
    FToolLayer = nullptr;
    LayerCollection* layers = &View().Layers();
    switch (kind) {
    case TToolKind::CropFrame:
        FToolLayer = new TViewLayer(this, layers);
        break;
    case TToolKind::RedEye:
        FToolLayer = new TRedEyeLayer(this, layers);
        break;
    case TToolKind::Rotation:
        FToolLayer = new TRotationLayer(this, layers);
        break;
    }
    // Set before UpdateStatus(), which chooses the first panel's icon by it.
    FToolKind = kind;
    const bool picture = !FWorking.empty();
    // Without a picture the layer exists but is neither drawn nor does it take the mouse.
    FToolLayer->SetVisible(picture);
    FToolLayer->SetMouseEvents(picture);
    UpdateStatus();
    View().Changed();
}

// ---- window events ------------------------------------------------------------------------

void TfrmImageEdit::pageChanging(int index)
{
    if (FBusy)
        return;
    // Takes the focus from the field being edited, so that its input is finished before the
    // question about the filter is asked.
    Image->setFocus();
    // The tab widget has already changed when this runs. If the user wants to stay with the
    // pending filter, the old tab is put back under a guard, as that change emits the same signal
    // again.
    if (FPending && index != FCurrentTab && !AskApplyFilter()) {
        BusyGuard busy(FBusy);
        PageControl->setCurrentIndex(FCurrentTab);
        return;
    }
    FCurrentTab = index;
    // Without a picture the start page stays, whatever tab is chosen.
    if (!FWorking.empty())
        ShowAssistantPage(AssistantPageForTab(index));
}

void TfrmImageEdit::mnuWindowClick(QAction* item)
{
    if (FWindowClickBusy)
        return;
    // Keeps the click handler from being entered again through the marks and sizes it changes
    // itself.
    BusyGuard guard(FWindowClickBusy);
    if (item == mnuWindowMagnifier) {
        toggleMagnifier(item->isChecked());
        tbMagnifier->setChecked(item->isChecked());
    } else if (item == mnuWindowTools) {
        // The pane gives its room to the picture and takes it back: {600, 128} closes to {728, 0}
        // and opens to {600, 128}. The picture's side never drops below 1.
        const QList<int> sizes = SplitterBottom->sizes();
        SplitterBottom->setSizes(item->isChecked()
                ? QList<int>{std::max(1, sizes.value(0) - 128), 128}
                : QList<int>{sizes.value(0) + sizes.value(1), 0});
    } else if (item == mnuWindowTips) {
        // The tips pane closes to 1 pixel instead of 0: {800, 190} becomes {989, 1}. The splitter
        // handler, SetSettings() and LoadSettings() count on that 1.
        const QList<int> sizes = SplitterRight->sizes();
        SplitterRight->setSizes(item->isChecked()
                ? QList<int>{std::max(1, sizes.value(0) - 190), 190}
                : QList<int>{sizes.value(0) + sizes.value(1) - 1, 1});
    }
}

void TfrmImageEdit::toggleMagnifier(bool on)
{
    if (on) {
        TfrmMagnifier* magnifier = TfrmMagnifier::ShowInstance();
        // The magnifier can be closed by its own button, and then both marks have to go. It may
        // outlive this window, hence the weak pointer.
        magnifier->OnHide = [self = QPointer<TfrmImageEdit>(this)] {
            if (self) {
                self->mnuWindowMagnifier->setChecked(false);
                self->tbMagnifier->setChecked(false);
            }
        };
    } else if (TfrmMagnifier::Instance()) {
        // Turned off from here the marks are already right, so the report is not wanted.
        TfrmMagnifier::Instance()->OnHide = nullptr;
        TfrmMagnifier::FreeInstance();
    }
}

void TfrmImageEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmImageEdit::done(int result)
{
    // accept() and reject() both end here, so this one test stops Apply, Cancel and Escape while a
    // filter waits for its answer.
    if (FPending) {
        Message(QStringLiteral("MsgFilterActive"), mtWarning, mbOK);
        return;
    }
    QDialog::done(result);
}

void TfrmImageEdit::closeEvent(QCloseEvent* event)
{
    if (FPending) {
        // The window's close button arrives here. The event is refused before the message opens,
        // so the window stays.
        event->ignore();
        Message(QStringLiteral("MsgFilterActive"), mtWarning, mbOK);
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmImageEdit::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

// ---- settings -----------------------------------------------------------------------------

void TfrmImageEdit::LoadSettings()
{
    const QString section = QStringLiteral("imageeditor");
    FSaveFolder = ReadUserIniString(section, QStringLiteral("directory"));
    const auto splitter = [&](const QString& key, int defaultSize, QSplitter* s, QAction* item) {
        // The value reads "shown;size": "0;150" is a closed pane that opens to 150. A missing or
        // bad size takes the default, and anything but "0" in front counts as open.
        const QString value = ReadUserIniString(section, key);
        bool ok = false;
        int size = value.section(u';', 1, 1).toInt(&ok);
        if (!ok || size <= 0)
            size = defaultSize;
        const bool shown = value.section(u';', 0, 0) != QLatin1String("0");
        // The window may not have its real size yet; a total of at least size + 1 leaves the first
        // pane a pixel or more.
        const int total
            = std::max(s->orientation() == Qt::Vertical ? s->height() : s->width(), size + 1);
        s->setSizes({total - (shown ? size : (s == SplitterRight ? 1 : 0)),
            shown ? size : (s == SplitterRight ? 1 : 0)});
        // Kept for SaveSettings(), which can no longer read the size from a pane that is closed.
        s->setProperty("restoreSize", size);
        item->setChecked(shown);
    };
    splitter(QStringLiteral("splitter_bottom"), 128, SplitterBottom, mnuWindowTools);
    splitter(QStringLiteral("splitter_right"), 190, SplitterRight, mnuWindowTips);
    const int tab = ReadUserIniInteger(section, QStringLiteral("activetab"));
    {
        // The tab is chosen under a guard, so pageChanging() does not run; FCurrentTab therefore
        // has to be set by hand.
        BusyGuard busy(FBusy);
        if (tab >= 0 && tab < PageControl->count())
            PageControl->setCurrentIndex(tab);
        FCurrentTab = PageControl->currentIndex();
    }
    setProperty("imageformat", ReadUserIniInteger(section, QStringLiteral("imageformat")));
}

void TfrmImageEdit::SaveSettings()
{
    // An editor that never had a picture, or one with an empty one at the end, leaves the stored
    // settings alone.
    if (FWorking.empty() || !saveDialogs())
        return;
    const QString section = QStringLiteral("imageeditor");
    WriteUserIniValue(section, QStringLiteral("directory"), FSaveFolder);
    const auto splitter = [&](const QString& key, QSplitter* s, QAction* item, int fallback) {
        // A closed pane has no size of its own to store, so the one remembered at loading is
        // written: closed with 150 remembered gives "0;150". If nothing usable is remembered the
        // default goes in.
        const int size = s->sizes().value(1);
        const int restore
            = item->isChecked() && size > 1 ? size : s->property("restoreSize").toInt();
        WriteUserIniValue(section, key,
            QStringLiteral("%1;%2")
                .arg(item->isChecked() ? 1 : 0)
                .arg(restore > 0 ? restore : fallback));
    };
    splitter(QStringLiteral("splitter_bottom"), SplitterBottom, mnuWindowTools, 128);
    splitter(QStringLiteral("splitter_right"), SplitterRight, mnuWindowTips, 190);
    WriteUserIniValue(section, QStringLiteral("activetab"), PageControl->currentIndex());
    WriteUserIniValue(section, QStringLiteral("imageformat"), property("imageformat").toInt());
}

// ---- entry points -------------------------------------------------------------------------

bool ExecuteImageEdit(TFBImageObject* object, int tab)
{
    DebugLog(Log + QStringLiteral("Start"));
    QWidget* owner = QApplication::activeWindow();
    bool result = false;
    {
        // The inner block destroys the window, and so saves its settings, before the events below
        // are handled.
        auto form = std::make_unique<TfrmImageEdit>(owner);
        {
            // The wait cursor covers the loading only; its block ends before exec(), or it would
            // stay for the whole edit.
            WaitCursor wait;
            // A tab outside the range, such as -1, keeps the tab that was stored last.
            if (tab >= 0 && tab < form->PageControl->count())
                form->PageControl->setCurrentIndex(tab);
            form->InitImage(object);
        }
        result = form->exec() == QDialog::Accepted;
    }
    // Handles what is waiting once the window is gone, such as repaints of the windows behind it,
    // before the caller goes on.
    QCoreApplication::processEvents();
    DebugLog(Log + QStringLiteral("End"));
    return result;
}

bool ToggleMagnifier(bool on, std::function<void()> onHide)
{
    // False tells the caller that there is no magnifier here, and the handler is not kept.
    if (!TfrmMagnifier::Available())
        return false;
    if (on) {
        // All the callers share one magnifier, so a new handler takes the place of the earlier
        // one, whichever window set it.
        TfrmMagnifier::ShowInstance()->OnHide = std::move(onHide);
    } else if (TfrmMagnifier::Instance()) {
        // Dropped first, so the caller who turns the magnifier off is not told about it.
        TfrmMagnifier::Instance()->OnHide = nullptr;
        TfrmMagnifier::FreeInstance();
    }
    return true;
}

bool MagnifierVisible()
{
    // Existing counts as visible: closing the magnifier deletes it a moment later, and its
    // destructor clears the instance.
    return TfrmMagnifier::Instance() != nullptr;
}

} // namespace albumen
