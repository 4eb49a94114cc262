/*
 * Builds the main window, applies the user's settings to it, adapts it to a loaded project and
 * stores its layout on closing. The constructor runs FormCreate, whose order matters: menus first,
 * then tool bar and panels, then the document on the workspace view, and last the language, the
 * settings and the stored layout. ProjectLoaded later refreshes menus and frames for the book that
 * was opened. The counter layoutGuard_ is shared by these steps: while it is above zero, splitter
 * and size changes are the program's own and do not flow back into the menu checks. FormDestroy
 * releases the document before Qt deletes the child widgets.
 */
#include "shell/main/MainWindow.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/NamedImages.h"
#include "controls/SplitterEx.h"
#include "controls/ZTMenu.h"
#include "controls/ZTMenuColumns.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "controls/ZTPaintPanel.h"
#include "controls/ZTToolBar.h"
#include "controls/dialogs/ZTOpenDialog.h"
#include "controls/dialogs/ZTSaveDialog.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/QtTranslations.h"
#include "foundation/ui/UnitWords.h"
#include "foundation/ui/WatchedWidget.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "ordering/OrderingEntryPoints.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/ini/IniFile.h"
#include "shell/editing/ImageEditCommands.h"
#include "shell/editing/TextEditCommands.h"
#include "shell/main/Plugins.h"
#include "shell/main/StatusPanel.h"
#include "shell/ordering/OrderCommands.h"
#include "shell/panels/FmExplorer.h"
#include "shell/panels/FmImageView.h"
#include "shell/panels/FmLibrary.h"
#include "shell/panels/FmNavigation.h"
#include "shell/panels/FmTools.h"
#include "shell/panels/FmWorkspaceTools.h"
#include "shell/photos/WorkspaceDrops.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace albumen {

namespace {

// Only the starting width of the left panel, which LoadGuiOptions replaces by the stored one. The
// right width below never changes and is written to the settings as it stands.
constexpr int kLeftWidth = 185;
constexpr int kRightWidth = 190;
constexpr int kHeaderHeight = 20;

TfrmMain* g_mainForm = nullptr;

// QStringList::value returns an empty string for an index outside the list, so a caption text with
// too few fields leaves a header blank instead of failing.
QString token(const QString& text, int index)
{
    return text.split(u';').value(index);
}

} // namespace

// Null before the window is constructed and after it is destroyed. The pointer is set ahead of
// FormCreate, so a caller during construction gets a window that is only partly built.
TfrmMain* MainForm()
{
    return g_mainForm;
}

// Tells for each page count whether a new menu column starts at it. Lists under 16 stay in one
// column, longer even ones are cut for two columns and odd ones for three. The result has one
// entry per count, so the caller can index both lists alike.
std::vector<bool> PageCountColumnBreaks(int count)
{
    // A negative count is treated as zero, since converting it to size_t would ask for a huge
    // vector.
    std::vector<bool> breaks(std::size_t(std::max(count, 0)), false);
    if (count < 16)
        return breaks;
    // With 20 counts n is 10, with 21 counts it is 7. A column then takes n + 1 rows, which leaves
    // room for the fixed items in the first one.
    const int n = (count % 2 == 1) ? count / 3 : count / 2;
    // "Items already in the menu" counts the three fixed items before the page counts.
    for (int i = 0; i < count; ++i) {
        const int already = kPageCountItemsOffset + i;
        // Taking the offset as 3, 20 counts give one break, at i = 9, where 12 - 1 is a multiple
        // of 11. With 21 counts the breaks fall at i = 6 and i = 14, where 8 and 16 are multiples
        // of 8.
        breaks[std::size_t(i)] = (already - 1) % (n + 1) == 0;
    }
    return breaks;
}

// Text that is not a whole number, including an empty entry, selects the fallback. The fallback is
// clamped too, so the result lies within the two limits whatever the caller passes.
int ClampLeftPanelWidth(const QString& stored, int fallback)
{
    bool ok = false;
    const int width = stored.trimmed().toInt(&ok);
    return std::clamp(ok ? width : fallback, kLeftPanelMinWidth, kLeftPanelMaxWidth);
}

// The global pointer is set before FormCreate so that code called while the window is being built
// can already reach it through MainForm.
TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    g_mainForm = this;
    FormCreate();
}

// FormDestroy runs here, while the members and child widgets still exist; QWidget's own destructor
// deletes the children afterwards. The comparison keeps a window from clearing a pointer that
// another one has taken over.
TfrmMain::~TfrmMain()
{
    FormDestroy();
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

// LNGSource is attached late in FormCreate, so anything that asks for a text earlier gets an empty
// string instead of a crash.
QString TfrmMain::Text(const QString& key) const
{
    return LNGSource ? LNGSource->GetText(key) : QString();
}

// -- construction ------------------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    setWindowTitle(FormatTitle(QStringLiteral("%s")));
    setMinimumSize(800, 400);
    QFont hintFont(QStringLiteral("Tahoma"));
    hintFont.setPointSize(8);
    QToolTip::setFont(hintFont);

    MenuImages = CreateImageList(16, 16);
    MenuImagesDisabled = CreateImageList(16, 16);
    ToolBarImages = CreateImageList(24, 24);
    ToolBarImagesDisabled = CreateImageList(24, 24);
    StatusImages = CreateImageList(16, 16);
    InstallDefaultSeams();
    XPMenu = new TZTMenu(this);

    // Must precede CreateWorkspace: the tool bar binds its buttons to these actions, and
    // CreatePanels connects two rows of the Window menu to the splitters.
    BuildMenus();
    CreateWorkspace();
    InstallOrderCommands(*this); // the order items' handlers and the orderable book
    InstallImageEditCommands(*this); // Object > Edit on a photo, Window > Magnifier
    InstallTextEditCommands(*this); // Object > Edit on a text box or the spine
    InstallCommandDispatch(); // every other menu row, the context menu and the keys
    // Right to left the Edit menu's handler exchanges the directions of the book.
    TLanguageSource::SetReadingPartners(mnuEditNavigateFirst, mnuEditNavigateLast);
    TLanguageSource::SetReadingPartners(mnuEditNavigatePrev, mnuEditNavigateNext);
    // Attached once menus, panels and command handlers exist, and before ApplySettings, which
    // fetches captions, dialog filters and undo names through Text.
    LNGSource = TLanguageSource::Attach(this);
    ApplySettings(true);
    LoadGuiOptions();
    BuildWorkspacePopup();
    Lib->UpdateTabs();
    // Progress windows of any part of the program turn the cursor into the hourglass.
    qApp->installEventFilter(this);
    // The first idle: once the maximised window has been shown and events are processed.
    QTimer::singleShot(0, this, [this] { FirstIdle(); });
}

// Works from the pictures to the document: the tool bar needs its image lists, the panel layout
// needs the tool bar, and the document needs the view of the Image panel.
void TfrmMain::CreateWorkspace()
{
    LoadImageLists(
        ToolBarImages.get(), ToolBarImagesDisabled.get(), QStringLiteral("ZT_IL_TOOLBAR"));
    BuildToolBar();
    // The three areas are loaded into the same pair of lists, one after another in the order given
    // here.
    for (const char* area : {"ZT_IL_STANDARD", "ZT_IL_EXTRA", "ZT_IL_NAVI"})
        LoadImageLists(MenuImages.get(), MenuImagesDisabled.get(), QString::fromLatin1(area));
    LoadImageLists(StatusImages.get(), nullptr, QStringLiteral("ZT_IL_STATUS"));
    AddNamedImage(
        QStringLiteral("caption"), ExpandToNativePath(QStringLiteral("{data}\\caption.png")));
    if (!AddNamedImage(
            QStringLiteral("logo"), ExpandToNativePath(QStringLiteral("{data}\\logo.png"))))
        ToolBar->OnDraw = nullptr;
    CreatePanels();

    // The document keeps working on a view that belongs to the Image widget, so the widget must
    // outlive it. FormDestroy resets document_ for that reason before Qt removes the widgets.
    document_ = std::make_unique<TFBEdit>(&Image->View());
    document_->SetViewMode(5);
    document_->OnChange
        = [this](TZTProject*, std::uint8_t what, int mask) { EditorChange(what, mask); };
    // mouse, keys and drags on the workspace, the band of the creative mode
    document_->InstallWorkspaceInput();
    InstallDocumentEvents();
}

// Creates the widget tree, then the links between splitters and Window menu, then the status bar.
// The menu actions and ToolBar must already exist. The widgets are owned through their Qt parents,
// so the member pointers here are plain references.
void TfrmMain::CreatePanels()
{
    // The tool bar over the row of panels; the row is laid out on its own.
    auto* top = new QWidget(this);
    auto* stack = new QVBoxLayout(top);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* central = new QWidget(top);
    central->setObjectName(QStringLiteral("panMain"));
    // Kept because RunUnderLayoutGuard and LoadGuiOptions need the layout of this row, not that of
    // the whole window.
    panMain = central;
    stack->addWidget(ToolBar);
    stack->addWidget(central, 1);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The object name does more than label the header: PanelHeaderDraw compares it with a fixed
    // list to find the caption. A renamed header would lose its text.
    auto header = [this](QWidget* parent, const char* name) {
        auto* panel = new TZTPaintPanel(parent);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setFixedHeight(kHeaderHeight);
        panel->OnDraw = [this](TZTPaintPanel* sender, QPainter& painter) {
            PanelHeaderDraw(sender, painter);
        };
        return panel;
    };
    auto column = [](QWidget* panel) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        return layout;
    };
    auto innerSplitter = [](QWidget* parent, const char* name) {
        auto* splitter = new TSplitterEx(parent);
        splitter->setObjectName(QString::fromLatin1(name));
        splitter->SetAlign(TSplitterAlign::alTop);
        splitter->SetAllowDrag(false);
        splitter->MinSize = 0;
        splitter->setFixedHeight(8);
        return splitter;
    };

    // Left: folder tree over photo browser.
    panLeft = new QWidget(central);
    panLeft->setObjectName(QStringLiteral("panLeft"));
    panLeft->setFixedWidth(kLeftWidth);
    QVBoxLayout* left = column(panLeft);
    ppanBrowser = header(panLeft, "ppanBrowser");
    Explorer = new TfmExplorer(panLeft);
    Explorer->setObjectName(QStringLiteral("Explorer"));
    Explorer->setFixedHeight(240);
    SplitterExLeft = innerSplitter(panLeft, "SplitterExLeft");
    ppanImages = header(panLeft, "ppanImages");
    Images = new TfmImageView(panLeft);
    Images->setObjectName(QStringLiteral("Images"));
    left->addWidget(ppanBrowser);
    left->addWidget(Explorer);
    left->addWidget(SplitterExLeft);
    left->addWidget(ppanImages);
    // The only part of the column with a stretch factor, so the photo list takes the height that
    // the fixed parts leave over.
    left->addWidget(Images, 1);

    SplitterLeft = new TSplitterEx(central);
    SplitterLeft->setObjectName(QStringLiteral("SplitterLeft"));
    SplitterLeft->SetAlign(TSplitterAlign::alLeft);
    SplitterLeft->setFixedWidth(8);
    SplitterLeft->MinSize = 0;
    // The same limits that ClampLeftPanelWidth applies to the stored value, so a width reached by
    // dragging comes back unchanged at the next start.
    SplitterLeft->MinDragSize = kLeftPanelMinWidth;
    SplitterLeft->MaxDragSize = kLeftPanelMaxWidth;

    // Centre: workspace tools and info bars over the workspace, navigation under it.
    panClient = new QWidget(central);
    panClient->setObjectName(QStringLiteral("panClient"));
    QVBoxLayout* client = column(panClient);
    WorkspaceTools = new TfmWorkspaceTools(panClient);
    WorkspaceTools->setObjectName(QStringLiteral("WorkspaceTools"));
    MessageBar = new TZTMessageBarContainer(panClient);
    MessageBar->setObjectName(QStringLiteral("MessageBar"));
    MessageBar->ImageList = StatusImages.get();
    MessageBar->OnClick
        = [this](QObject* sender) { MessageBarClick(qobject_cast<TZTMessageBar*>(sender)); };
    Image = new ImageViewWidget(panClient);
    Image->setObjectName(QStringLiteral("Image"));
    Navigation = new TfmNavigation(panClient);
    Navigation->setObjectName(QStringLiteral("Navigation"));
    client->addWidget(WorkspaceTools);
    client->addWidget(MessageBar);
    client->addWidget(Image, 1);
    client->addWidget(Navigation);

    SplitterRight = new TSplitterEx(central);
    SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
    SplitterRight->SetAlign(TSplitterAlign::alRight);
    SplitterRight->SetAllowDrag(false);
    SplitterRight->setFixedWidth(8);
    SplitterRight->MinSize = 0;

    // Right: object properties over the template library.
    panRight = new QWidget(central);
    panRight->setObjectName(QStringLiteral("panRight"));
    // The width is fixed and SplitterRight does not allow dragging, which is why SaveWindowLayout
    // can write the constant instead of measuring the panel.
    panRight->setFixedWidth(kRightWidth);
    QVBoxLayout* right = column(panRight);
    ppanToolbox = header(panRight, "ppanToolbox");
    Tools = new TfmTools(panRight);
    Tools->setObjectName(QStringLiteral("Tools"));
    Tools->setFixedHeight(300);
    SplitterExRight = innerSplitter(panRight, "SplitterExRight");
    ppanLayouts = header(panRight, "ppanLayouts");
    Lib = new TfmLibrary(panRight);
    Lib->setObjectName(QStringLiteral("Lib"));
    // A callback instead of a pointer, because the document is created only after the panels and
    // is asked for when it is needed.
    Lib->GetDocument = [this] { return Document(); };
    right->addWidget(ppanToolbox);
    right->addWidget(Tools);
    right->addWidget(SplitterExRight);
    right->addWidget(ppanLayouts);
    right->addWidget(Lib, 1);

    row->addWidget(panLeft);
    row->addWidget(SplitterLeft);
    // The workspace alone stretches, so it gains the width that a collapsed side panel gives up.
    row->addWidget(panClient, 1);
    row->addWidget(SplitterRight);
    row->addWidget(panRight);
    setCentralWidget(top);

    // The splitters report collapse and restore to the Window menu: only the check follows.
    auto follow = [this](QAction* item, bool visible) {
        // With the guard raised the change comes from the program, so the check is left alone.
        // Even when it is set, setChecked does not emit triggered, so the handlers connected below
        // are not entered again.
        if (layoutGuard_ == 0)
            item->setChecked(visible);
    };
    // The lambda copies follow by value, since the hook is called long after this function and its
    // local variables are gone.
    SplitterLeft->OnMaximize = [=, this](QObject*) { follow(mnuWindowExplorer, false); };
    SplitterLeft->OnRestore = [=, this](QObject*) {
        follow(mnuWindowExplorer, true);
        rememberedLeftWidth_ = panLeft->width();
    };
    SplitterRight->OnMaximize = [=, this](QObject*) { follow(mnuWindowToolsLib, false); };
    SplitterRight->OnRestore = [=, this](QObject*) { follow(mnuWindowToolsLib, true); };
    // Reached by a user's click only. Checks that LoadGuiOptions sets from the settings do not
    // come through here; it moves the splitters itself.
    connect(mnuWindowExplorer, &QAction::triggered, this, [this](bool on) {
        if (layoutGuard_ == 0)
            SetPanelVisible(SplitterLeft, on);
    });
    connect(mnuWindowToolsLib, &QAction::triggered, this, [this](bool on) {
        if (layoutGuard_ == 0)
            SetPanelVisible(SplitterRight, on);
    });
    // Lets eventFilter notice each new width of the panel and remember it for the settings.
    panLeft->installEventFilter(this);

    // The status bar: position, size, rotation, warning, format.
    Status = statusBar();
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);
    const int widths[] = {150, 150, 70, 24, 200};
    for (int i = 0; i < 5; ++i) {
        StatusPanels[i] = new TStatusPanel(widths[i], i == 1 || i == 2, Status);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Panels 0 to 2 always draw their icon; panel 3 only while it shows a warning.
        StatusPanels[i]->SetIcon(StatusImages->Image(std::min(i, 3)));
        // The picture index above stops at 3, so panels 3 and 4 are given the same icon, and
        // neither of them is owner drawn.
        StatusPanels[i]->SetOwnerDrawn(i < 3);
        Status->addWidget(StatusPanels[i]);
    }
}

// Runs the action with the guard raised and the panel row's layout switched off, so several size
// changes lead to one new layout. Returns false without running the action if the guard is already
// held. The local Scope object restores both even when the action throws.
bool TfrmMain::RunUnderLayoutGuard(const std::function<void()>& action)
{
    if (layoutGuard_ != 0)
        return false;
    QLayout* layout = panMain ? panMain->layout() : nullptr;
    struct Scope {
        int& guard;
        QLayout* layout;
        bool enabled;
        // Remembers whether the layout was enabled, so one that was already switched off before
        // the call stays off after it.
        Scope(int& g, QLayout* l) : guard(g), layout(l), enabled(l && l->isEnabled())
        {
            ++guard;
            if (layout)
                layout->setEnabled(false);
        }
        ~Scope()
        {
            if (layout) {
                layout->setEnabled(enabled);
                // Lays the row out while the guard is still raised. Lowering it first would let
                // eventFilter take the resulting resize of the left panel for a change made by the
                // user.
                layout->activate();
            }
            --guard;
        }
    } scope(layoutGuard_, layout);
    action();
    return true;
}

// The guard keeps the splitter's report from changing the menu check, which the click has already
// set. It is a counter, so this also works inside a section that holds it, where
// RunUnderLayoutGuard would refuse.
void TfrmMain::SetPanelVisible(TSplitterEx* splitter, bool visible)
{
    ++layoutGuard_;
    splitter->SetMaximized(!visible);
    --layoutGuard_;
}

// -- settings ----------------------------------------------------------------------------------

void TfrmMain::ApplySettings(bool first)
{
    const auto setting = [](const char* key) {
        return ReadUserIniString(QStringLiteral("settings"), QString::fromLatin1(key));
    };
    // 1. Hints.
    const bool hints = setting("tooltips") == QStringLiteral("1");
    for (QWidget* widget : findChildren<QWidget*>())
        widget->setToolTipDuration(hints ? -1 : 0);
    // The loop above reaches only widgets that exist now; the property keeps the choice readable
    // for code that creates its windows later.
    QApplication::instance()->setProperty("albumenHints", hints);
    // 2. The document's texts.
    if (document_)
        document_->UpdateLanguage();
    // 3. Language.
    const QString swap
        = ReadUserIniString(QStringLiteral("common"), QStringLiteral("languageswap"));
    const QString language
        = ReadUserIniString(QStringLiteral("common"), QStringLiteral("language"));
    // While a "languageswap" entry exists the language is left as it is, and the user is only told
    // about the restart. At program start even that message is skipped.
    if (!swap.isEmpty()) {
        if (!first)
            AskUser(Text(QStringLiteral("MsgLanguageRestart")), mtInformation, mbOK);
    } else if (LNGSource && !language.isEmpty()
        && language.compare(LNGSource->Language(), Qt::CaseInsensitive) != 0) {
        // Setting the language reads the form's texts again.
        LNGSource->SetLanguageChange(true);
        LNGSource->SetLanguage(language.toLower());
        InstallQtTranslations(language);
        // The frames are told after the language source and Qt's own texts have switched, so what
        // they read again is already in the new language.
        Navigation->LanguageChanged();
        Explorer->LanguageChanged();
        Images->LanguageChanged();
        Tools->LanguageChanged();
        Lib->LanguageChanged();
        BuildWorkspacePopup();
        UpdateTipBarTexts();
        TranslatePageCountItems();
    }
    // 4. The grid, in one update of the document.
    const int gridStyle = setting("grid_style").toInt();
    // This value is used twice: as the unit in which "grid_size" is stored, and further down as
    // the length unit of the whole program. Missing or unreadable text becomes 0, as toInt returns
    // that on failure.
    const int measure = setting("measure").toInt();
    if (document_ && document_->Grid) {
        TZTGrid& grid = *document_->Grid;
        document_->BeginUpdate();
        grid.SetStyle(std::uint8_t(gridStyle));
        grid.SetSize(float(ConvertToMM(measure, 96,
            ReadUserIniFloat(QStringLiteral("settings"), QStringLiteral("grid_size")))));
        // The grid starts at the page's offset, which is taken only while a book is open.
        if (!document_->NoBook)
            grid.SetOrigin(QPointF(
                document_->GetPageGeometry().OffsetX, document_->GetPageGeometry().OffsetY));
        grid.SetRotationSnap(float(setting("grid_rotationsnap").toDouble()));
        const TColor color = HexToColor(setting("grid_color"), TColor(0x1FFFFFFF));
        // The mask drops the top byte, so the fallback 0x1FFFFFFF becomes 0xFFFFFF. The second
        // argument depends on the style alone: 127 for style 1 and 31 for the others.
        grid.SetColor(ColorToColor32(color & 0xFFFFFF, gridStyle == 1 ? 0x7F : 0x1F));
        document_->EndUpdate();
        if (Image)
            Image->viewport()->update();
    }
    // 5. The length unit, and the unit words of a language chosen since.
    ReloadUnitWords();
    SetGlobalLengthUnit(measure);
    // 6. Captions and undo names.
    PanelCaptions = Text(QStringLiteral("TxtPanelCaptions"));
    // The undo names are split into a list here, one per line. The panel captions stay one text,
    // which token splits at semicolons each time a header is painted.
    UndoNames = Text(QStringLiteral("TxtUndoRedo")).split(u'\n');
    // 7. Help items with the program's title.
    mnuHelpUpdate->setText(FormatTitle(Text(QStringLiteral("mnuHelpUpdate-Caption"))));
    mnuHelpWebsite->setText(FormatTitle(Text(QStringLiteral("mnuHelpWebsite-Caption"))));
    // 8. Dialog filters.
    OpenDialog->SetFilter(FormatTitle(Text(QStringLiteral("TxtProjectFilter"))));
    SaveDialog->SetFilter(FormatTitle(Text(QStringLiteral("TxtProjectFilter"))));
    // 9. View mode of an open book.
    if (document_ && !document_->NoBook)
        document_->SetViewMode(std::uint8_t(setting("workspace").toInt() == 1 ? 1 : 0));
    // 10. Creative mode, at start only.
    if (first)
        SetCreativeModeUI(
            ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("creative_mode"))
                == QStringLiteral("1"),
            false);
    // 11. Menus, headers, status.
    BuildObjectMenus();
    // The headers read PanelCaptions only while painting, so new captions appear after a repaint.
    for (TZTPaintPanel* panel : {ppanBrowser, ppanImages, ppanToolbox, ppanLayouts})
        panel->update();
    UpdateStatus(25);
}

// Restores what SaveWindowLayout stored. The guard stays raised from the first step until the
// plug-ins have been called, so setting the checks, the width and the splitters does not feed back
// into one another.
void TfrmMain::LoadGuiOptions()
{
    ++layoutGuard_;
    // 1. The flat look of the menus; the info bars' font for Chinese interface languages.
    XPMenu->SetActive(true);
    if (LNGSource)
        AdjustFontsForLanguage(LNGSource->Language(), {MessageBar}, 2);
    // 2. Right-to-left: the navigation captions change places as the language source
    // applies them (reading partners, set before it).
    // 3. The right splitter stays beside its panel (the box layout keeps it there).
    // 4. Configuration [gui]: "0" hides.
    const auto shown = [](const char* key) {
        // Only an exact "0" hides a row, so a missing or unexpected entry leaves it visible.
        return ReadConfigValue(QString::fromLatin1(key), QStringLiteral("gui"))
            != QStringLiteral("0");
    };
    // Holds until a book is loaded: ProjectLoaded decides about these two again, with the product
    // format taken into account.
    mnuEditPagesInsert->setVisible(shown("button_add"));
    mnuEditPagesDelete->setVisible(shown("button_del"));
    mnuOrderPrice->setVisible(shown("button_price"));
    mnuOrderPriceSep->setVisible(shown("button_price"));
    // shown with the order menu, where a disc writer is found ("button_cdburn" asked then)
    mnuOrderCDBurn->setVisible(false);
    mnuOrderUpload->setVisible(shown("button_upload"));
    // 5. No bevel under the tool bar on this platform's style.
    // 6. The left panel: explorer flag and width.
    const QStringList splitter1
        = ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("splitter1")).split(u';');
    mnuWindowExplorer->setChecked(splitter1.value(0) == QStringLiteral("1"));
    // An entry "1;240" means visible and 240 wide, subject to the limits. If the second field is
    // missing, the panel's current width serves instead, which is the starting width from
    // CreatePanels.
    rememberedLeftWidth_ = ClampLeftPanelWidth(splitter1.value(1), panLeft->width());
    panLeft->setFixedWidth(rememberedLeftWidth_);
    const QStringList splitter2
        = ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("splitter2")).split(u';');
    mnuWindowToolsLib->setChecked(splitter2.value(0) == QStringLiteral("1"));
    // 7. Extras.
    const QStringList extras
        = ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("extras")).split(u';');
    mnuViewExtrasShowHide->setChecked(extras.value(0) == QStringLiteral("1"));
    // Field 0 is the show/hide row and the five items follow. An entry "1;1;0;0;1;0" thus switches
    // extras on with grid and bleed checked; missing fields count as unchecked.
    for (int i = 0; i < 5; ++i)
        mnuViewExtrasItems[i]->setChecked(extras.value(i + 1) == QStringLiteral("1"));
    ApplyViewExtras(false);
    // 8. Grid align.
    mnuViewGridAlign->setChecked(
        ReadUserIniString(QStringLiteral("dialogs"), QStringLiteral("align"))
        == QStringLiteral("1"));
    // Snapping needs the menu row to be visible as well as checked, so hiding the row turns it off
    // even when the stored flag is "1".
    if (document_ && document_->Grid)
        document_->Grid->SetSnap(mnuViewGridAlign->isVisible() && mnuViewGridAlign->isChecked());
    // 9. Collapsed panels. The splitters find their panels by geometry, so the window is laid
    // out first even while it is not shown yet.
    if (!isVisible()) {
        // The layouts are then activated from the outside in, because each inner one divides the
        // space that the outer one has just assigned to it.
        resize(size().expandedTo(minimumSize()));
        layout()->activate();
        centralWidget()->layout()->activate();
        panMain->layout()->activate();
    }
    SplitterLeft->SetMaximized(!mnuWindowExplorer->isChecked());
    SplitterRight->SetMaximized(!mnuWindowToolsLib->isChecked());
    // 10. The frames, then the plug-ins.
    Lib->Initialize();
    Images->SetDocument(document_.get());
    // Has to come before the folder tree is initialised, because that passes its start folder on
    // to this list.
    Images->Initialize(AcceptedImageFormats(), true);
    auto* drops = new TWorkspaceDrops(document_.get(), Images, Image, this);
    drops->DropTemplate = [this](int dragKind, bool onBackground, bool onPage) {
        return Lib && Lib->DropTemplate(dragKind, onBackground, onPage);
    };
    // The folder tree picks its start folder and hands it to the photo list.
    Explorer->Initialize(Images, true);
    Tools->Initialize();
    WorkspaceTools->Initialize();
    Navigation->Initialize(true);
    // Comes after the frames are initialised, so the plug-ins meet a window whose panels, checks
    // and splitters are already restored.
    CallPlugins(0);
    --layoutGuard_;
    // 11.
    UpdateCommandStates(63);
    UpdateStatus(25);
    SelectionChanged();
}

// Brings the window in line with a newly loaded book, and expects document_ to exist and hold it.
// Format and configuration are applied before the frames are told, all under the guard; fitting
// the view and refreshing commands and status follow once it is released.
void TfrmMain::ProjectLoaded()
{
    ++layoutGuard_;
    // 1. Context menu, paint stages, view mode.
    document_->PopupMenu = WorkspacePopup;
    document_->PreviewKind = dmWorkspace;
    // Replaces the mode 5 that CreateWorkspace set for the time before a book is loaded. The
    // setting 1 gives mode 1, and other values give 0.
    document_->SetViewMode(
        ReadUserIniInteger(QStringLiteral("settings"), QStringLiteral("workspace")) == 1 ? 1 : 0);
    // 2. Tip bars for bleed and warnings.
    MessageBar->Clear();
    const TFBFormatEntry& entry = document_->BookFormat.Entry(dpMiddle);
    if (entry.BleedX > 0 || entry.BleedY > 0)
        ShowTipBar(QStringLiteral("bleed"), 19);
    if (document_->HasWarnings(0x30))
        ShowTipBar(QStringLiteral("warnings"), 20);
    // 3. What the product format hides.
    const auto formatValue = [this](const char* section, const char* key) {
        return document_->StyleValue(QString::fromLatin1(section), QString::fromLatin1(key));
    };
    // A submenu's entry in its parent menu is its menuAction, so that is what must be hidden, not
    // the QMenu.
    mnuEditMove->menuAction()->setVisible(
        formatValue("controls", "hidemove") != QStringLiteral("1"));
    // The product format and the configuration can each hide the row; it is shown only if neither
    // does. The same holds for deleting pages below.
    const bool insert = formatValue("controls", "hideadd") != QStringLiteral("1")
        && ReadConfigValue(QStringLiteral("button_add"), QStringLiteral("gui"))
            != QStringLiteral("0");
    const bool remove = formatValue("controls", "hidedel") != QStringLiteral("1")
        && ReadConfigValue(QStringLiteral("button_del"), QStringLiteral("gui"))
            != QStringLiteral("0");
    mnuEditPagesInsert->setVisible(insert);
    mnuEditPagesDelete->setVisible(remove);
    // The line stays while at least one of the two rows is visible. With both gone the page counts
    // move to the top without a stray separator.
    mnuEditPagesSep->setVisible(insert || remove);
    // A format can forbid creative mode, which then goes off regardless of the check. Otherwise
    // the present check is applied again to the new book.
    if (formatValue("options", "nocreativemode") == QStringLiteral("1"))
        SetCreativeModeUI(false, true);
    else
        SetCreativeModeUI(mnuViewCreativeMode->isChecked(), false);
    // 4. The page counts.
    UpdatePageCountItems();
    // 5. The frames.
    Images->ProjectLoaded();
    Lib->ProjectLoaded();
    Tools->ProjectLoaded();
    WorkspaceTools->ProjectLoaded();
    Navigation->ProjectLoaded();
    --layoutGuard_;
    ImageResize();
    Image->viewport()->update();
    UpdateCommandStates(63);
    SelectionChanged();
    UpdateStatus(25);
}

// Rebuilds the page counts from the formats the open book allows. The list of actions is a copy,
// so deleting while walking through it is sound, and a deleted QAction removes itself from the
// menu.
void TfrmMain::UpdatePageCountItems()
{
    const QList<QAction*> items = mnuEditPages->actions();
    for (int i = kPageCountItemsOffset; i < items.size(); ++i)
        delete items[i];
    // On the first call there is no group yet; findChild then returns null, and deleting null does
    // nothing.
    delete mnuEditPages->findChild<QActionGroup*>(QStringLiteral("PageCounts"));
    // An action group is exclusive by default, so at most one page count is checked at a time.
    auto* group = new QActionGroup(mnuEditPages);
    group->setObjectName(QStringLiteral("PageCounts"));
    const QStringList& counts = document_->AllowedPageCounts;
    const std::vector<bool> breaks = PageCountColumnBreaks(int(counts.size()));
    for (int i = 0; i < counts.size(); ++i) {
        QAction* item = mnuEditPages->addAction(QString());
        item->setCheckable(true);
        item->setProperty("tag", kPageCountTag);
        // The plain count stays with the item, so the caption can be built again after a language
        // change without rebuilding the menu.
        item->setProperty("pagecount", counts[i]);
        item->setProperty(kColumnBreakProperty, bool(breaks[std::size_t(i)]));
        group->addAction(item);
    }
    // A long list breaks into columns where its items say so.
    BreakMenuIntoColumns(mnuEditPages, kPageCountItemsOffset);
    TranslatePageCountItems();
}

// Called after a rebuild and after a language change. With a pattern such as "%s pages", a count
// of 24 gives "24 pages". Before the first book there are only the fixed rows, so the loop has
// nothing to do.
void TfrmMain::TranslatePageCountItems()
{
    const QList<QAction*> items = mnuEditPages->actions();
    const QString pattern = Text(QStringLiteral("TxtPages"));
    for (int i = kPageCountItemsOffset; i < items.size(); ++i) {
        if (!items[i]->property("pagecount").isValid())
            continue; // the block that shows them in columns
        QString caption = pattern;
        caption.replace(QStringLiteral("%s"), items[i]->property("pagecount").toString());
        items[i]->setText(caption);
    }
}

// Writes the entries that LoadGuiOptions and ApplySettings read, with the same field order. Unless
// "savedialogs" is "1" it returns at once, so the earlier entries stay and the frames do not save
// their settings either.
void TfrmMain::SaveWindowLayout()
{
    if (ReadUserIniString(QStringLiteral("settings"), QStringLiteral("savedialogs"))
        != QStringLiteral("1"))
        return;
    const auto bit = [](const QAction* item) { return item->isChecked() ? 1 : 0; };
    const QString dialogs = QStringLiteral("dialogs");
    WriteUserIniValue(
        dialogs, QStringLiteral("creative_mode"), QString::number(bit(mnuViewCreativeMode)));
    QStringList extras{QString::number(bit(mnuViewExtrasShowHide))};
    for (QAction* item : mnuViewExtrasItems)
        extras << QString::number(bit(item));
    WriteUserIniValue(dialogs, QStringLiteral("extras"), extras.join(u';'));
    WriteUserIniValue(dialogs, QStringLiteral("align"), QString::number(bit(mnuViewGridAlign)));
    // A collapsed panel has no useful width, so the one remembered from before the collapse is
    // written. A visible panel 220 wide gives "1;220".
    if (!SplitterLeft->Maximized())
        rememberedLeftWidth_ = panLeft->width();
    WriteUserIniValue(dialogs, QStringLiteral("splitter1"),
        QStringLiteral("%1;%2").arg(bit(mnuWindowExplorer)).arg(rememberedLeftWidth_));
    WriteUserIniValue(dialogs, QStringLiteral("splitter2"),
        QStringLiteral("%1;%2").arg(bit(mnuWindowToolsLib)).arg(kRightWidth));
    Images->SaveSettings();
    Explorer->SaveSettings();
    Navigation->SaveSettings();
    Tools->SaveSettings();
}

// -- drawing -----------------------------------------------------------------------------------

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ImageResize();
}

// Fits the pages to the view after a change of size or a new book. Resize events can arrive before
// the document exists, hence the test at the start.
void TfrmMain::ImageResize()
{
    if (!document_ || document_->NoBook)
        return;
    Image->View().FitToView(50, 60);
    Image->viewport()->update();
}

// Stretches the caption picture over the header, or fills it with the highlight colour from two
// pixels below the top if the picture is missing.
void TfrmMain::PanelHeaderDraw(TZTPaintPanel* sender, QPainter& painter)
{
    const QRect area = sender->rect();
    if (const QImage* caption = GetNamedImage(QStringLiteral("caption")))
        painter.drawImage(area, *caption);
    else
        painter.fillRect(
            area.adjusted(0, 2, 0, 0), palette().color(QPalette::Active, QPalette::Highlight));
    // The order must match the order of the semicolon-separated captions in the language text. A
    // name not listed ends with index 4, which yields an empty caption when the text has four
    // fields.
    static const char* order[] = {"ppanBrowser", "ppanImages", "ppanToolbox", "ppanLayouts"};
    int index = 0;
    while (index < 4 && sender->objectName() != QLatin1String(order[index]))
        ++index;
    painter.setPen(Qt::white);
    painter.drawText(area.translated(0, 1), Qt::AlignCenter, token(PanelCaptions, index));
}

// The window may still be asked to paint after FormDestroy has run, so the flag is tested before
// anything else is used.
void TfrmMain::ToolBarCustomDraw(QPainter& painter)
{
    if (destroyed_)
        return;
    const QImage* logo = GetNamedImage(QStringLiteral("logo"));
    if (!logo)
        return;
    // right-aligned 8 pixels from the bar's right edge, centred vertically
    const QRect area = ToolBar->rect();
    // QRect::right is one less than left plus width, hence the + 1. A bar 800 wide with a logo of
    // 100 gives 799 - 8 - 100 + 1 = 692, so the logo ends at 791 and 8 pixels stay free.
    painter.drawImage(
        area.right() - 8 - logo->width() + 1, (area.height() - logo->height()) / 2, *logo);
}

// Installed on the application, so it sees the events of other windows too, and on the left panel.
// It only observes: the event is passed on to the base class in each case.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // While a progress window lives every cursor over the window is the hourglass.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (auto* progress = qobject_cast<TProgressWindow*>(WatchedWidget(watched))) {
            const bool shown = event->type() == QEvent::Show;
            // Qt stacks override cursors, and each one set needs exactly one restore. The list
            // keeps that balance: a window that is shown again while still listed does not add a
            // second cursor.
            if (shown && !waitCursorWindows_.contains(progress)) {
                waitCursorWindows_.append(progress);
                QApplication::setOverrideCursor(Qt::WaitCursor);
                // Covers a window that is deleted without being hidden first. If it was hidden
                // before, it is no longer in the list and nothing is restored twice. The pointer
                // is only compared here, never followed.
                connect(progress, &QObject::destroyed, this, [this, progress] {
                    if (waitCursorWindows_.removeAll(progress) > 0)
                        QApplication::restoreOverrideCursor();
                });
            } else if (!shown && waitCursorWindows_.removeAll(progress) > 0) {
                QApplication::restoreOverrideCursor();
            }
        }
    }
    // Widths that come from a collapse, from the program's own layout work or from below the
    // minimum are ignored, so the remembered value stays one worth restoring.
    if (watched == panLeft && event->type() == QEvent::Resize && !SplitterLeft->Maximized()
        && panLeft->width() >= kLeftPanelMinWidth && layoutGuard_ == 0)
        rememberedLeftWidth_ = panLeft->width();
    return QMainWindow::eventFilter(watched, event);
}

// -- closing -----------------------------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A failed save keeps the window open, so the book is not lost with it.
    int result = srDone;
    // An exception while saving is treated like a failed save, so it also ends in the refusal
    // below.
    try {
        result = SaveProject(skBeforeOtherAction);
    } catch (...) {
        result = srFailed;
    }
    if (result == srCancelled || result == srFailed) {
        event->ignore();
        return;
    }
    // Losing the layout is no reason to keep the window open, so errors here are swallowed once
    // the book has been dealt with.
    try {
        SaveWindowLayout();
    } catch (...) {
    }
    event->accept();
}

// May be called more than once; only the first call does the work. The flag is set first, so
// painting that happens during the rest of the teardown already sees it.
void TfrmMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    // The status panels live on until Qt deletes the children, so they are suspended before the
    // document goes. An entry can still be null if the panels were not created.
    for (TStatusPanel* panel : StatusPanels)
        if (panel)
            panel->Suspended = true;
    // Override cursors belong to the whole application and would outlast this window, so one is
    // restored for each progress window still listed.
    while (!waitCursorWindows_.isEmpty()) {
        waitCursorWindows_.removeFirst();
        QApplication::restoreOverrideCursor();
    }
    // The handlers are removed while the document still exists; after the reset there would be
    // nothing left to detach them from.
    RemoveDocumentEvents();
    document_.reset();
    // Only the registered temporary folder, and never one the protected-folder rule refuses.
    const QString temp = VirtualPathFolder(QStringLiteral("_tmp"));
    if (!temp.isEmpty() && !IsProtectedFolder(temp))
        DeleteFolderTree(temp);
}

} // namespace albumen
