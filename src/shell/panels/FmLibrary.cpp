/*
 * Runs a side panel that offers cover, background and layout templates, each kind on its own tab
 * with a category chooser and a thumbnail box. Toolbar buttons, popup items, tab changes and
 * selections meet in ButtonClick, which starts a command or just refreshes the enabled states. The
 * three groups share one index, 0 to 2, through the name tables, the tab data and the settings
 * bits. Initialize reads texts and settings, ProjectLoaded then fills the boxes for the open
 * document, and UpdateTabs shows the tabs that suit the current double page. The document is
 * fetched through a getter at each use and may be null.
 */
#include "shell/panels/FmLibrary.h"

#include "shell/autofill/AutoFill.h"
#include "shell/library/LibraryDownload.h"
#include "shell/library/TemplateManager.h"
#include "shell/panels/TemplateInsert.h"
#include "shell/panels/TemplateSaveForm.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/TabPages.h"
#include "controls/ZTMenu.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "controls/templates/TemplateBox.h"
#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectTypes.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace albumen {

namespace {

// Four parallel tables: index 0 is the cover, 1 the background, 2 the layout. m_tabs, the tab
// pages and the thumbtitle bits use the same order, so an entry moved here has to move everywhere.
// The group names also serve as section names when UpdateTabs asks the style for hidelib.
const char* const kLibraryGroups[3] = {"cover", "background", "layout"};
const char* const kTabNames[3] = {"tsCover", "tsBackground", "tsLayout"};
const char* const kComboNames[3] = {"cbCover", "cbBackground", "cbLayout"};
const char* const kBoxNames[3] = {"LVC", "LVB", "LVL"};

} // namespace

TfmLibrary::TfmLibrary(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fmLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_images = CreateImageList(16, 16);
    m_disabledImages = CreateImageList(16, 16);
    LoadImageLists(m_images.get(), m_disabledImages.get(), QStringLiteral("ZT_IL_LIBRARY"));
    // The images are mirrored before the toolbar is created from them.
    if (RightToLeftLayout())
        MirrorImageLists(m_images.get(), m_disabledImages.get(), 0);
    Toolbar = CreateToolBar(
        this, QStringLiteral("Toolbar"), QSize(23, 22), m_images.get(), m_disabledImages.get());
    Toolbar->SetFlat(true);
    Toolbar->setFixedHeight(28);
    auto button = [this](const char* name, int image) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, action] { ButtonClick(action); });
        AddToolButton(Toolbar, action, image);
        return action;
    };
    tbInsert = button("tbInsert", 0);
    AddToolDivider(Toolbar, QString());
    tbSave = button("tbSave", 1);
    tbDelete = button("tbDelete", 2);
    tbManage = button("tbManage", 3);
    tbSep2 = AddToolDividerAction(Toolbar, QStringLiteral("tbSep2"));
    tbDownload = button("tbDownload", 4);
    column->addWidget(Toolbar);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setUsesScrollButtons(false);
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(PageControl);
        page->setObjectName(QString::fromLatin1(kTabNames[i]));
        auto* inner = new QVBoxLayout(page);
        inner->setContentsMargins(2, 2, 2, 2);
        auto* combo = new QComboBox(page);
        combo->setObjectName(QString::fromLatin1(kComboNames[i]));
        combo->setMaxVisibleItems(10);
        auto* box = new TTemplateBox(page);
        box->setObjectName(QString::fromLatin1(kBoxNames[i]));
        box->SetDirection(TTemplateBoxDirection::tbdVertical);
        box->SetCols(2);
        box->BorderSize = 6;
        box->BorderSpace = 4;
        box->SetThumbSize(64, 64);
        box->CanDrag = true;
        box->MultiSelect = false;
        inner->addWidget(combo);
        inner->addWidget(box, 1);
        PageControl->addTab(page, QString());
        m_pages[std::size_t(i)] = page;
        const QString group = QString::fromLatin1(kLibraryGroups[i]);
        // The group name gives both folder tokens: for "cover" the library token is {cover} and
        // the user token is {_cover}. loadGroup reads the first as the library and adds the second
        // as a folder on top.
        m_tabs[std::size_t(i)] = TTabData{group, QLatin1Char('{') + group + QLatin1Char('}'),
            QStringLiteral("{_") + group + QLatin1Char('}'), combo, box};
        // The index is captured by value, so each chooser keeps reporting its own group after the
        // loop has ended.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, i] { cbCategoriesChange(i); });
        connect(box, &TTemplateBox::SelectTemplate, this, [this, box] { ButtonClick(box); });
        connect(box, &TTemplateBox::DblClick, this, [this, box] { TemplateDblClick(box); });
        // The document learns the kind of the dragged template as a number from DragKindOf, and
        // EndDrag sets it back to 0. DropTemplate takes the same numbers.
        connect(box, &TTemplateBox::StartDrag, this, [this, box] {
            if (TFBEdit* edit = document())
                edit->SetDragKind(std::uint8_t(DragKindOf(box)));
        });
        connect(box, &TTemplateBox::EndDrag, this, [this] {
            if (TFBEdit* edit = document())
                edit->SetDragKind(0);
        });
    }
    // Connected only after the loop: adding the first page to an empty tab widget already changes
    // the current tab, and at that moment the m_tabs entry behind it is not filled yet.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { ButtonClick(PageControl); });
    column->addWidget(PageControl, 1);

    NoLibrary = new QLabel(this);
    NoLibrary->setObjectName(QStringLiteral("NoLibrary"));
    NoLibrary->setAlignment(Qt::AlignCenter);
    NoLibrary->setWordWrap(true);
    NoLibrary->setFrameShape(QFrame::Box);
    NoLibrary->setAutoFillBackground(true);
    NoLibrary->setBackgroundRole(QPalette::Base);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(7);
    NoLibrary->setFont(font);
    NoLibrary->hide();
    column->addWidget(NoLibrary, 1);

    // The free function needs its namespace here because the member of the same name hides it.
    // Without a document the answer is false, which InsertTemplate treats like a cancelled dialog.
    ShowTemplateInsert
        = [this](const QString& caption, const TZTTemplate& entry, TZTAutoFillData& request) {
              TFBEdit* edit = document();
              return edit && albumen::ShowTemplateInsert(*edit, caption, entry, request);
          };

    LNGSource = TLanguageSource::Attach(this);
    // For Chinese the tab captions are set to 8 points and the notice goes from 7 to 8.
    if (LNGSource->IsChineseLanguage()) {
        QFont tabs = PageControl->font();
        tabs.setPointSize(8);
        PageControl->setFont(tabs);
        font.setPointSize(8);
        NoLibrary->setFont(font);
    }
}

// The boxes are child widgets and outlive this body, so they let go of the menu before it is
// deleted.
TfmLibrary::~TfmLibrary()
{
    for (auto& tab : m_tabs)
        tab.Box->PopupMenu = nullptr;
    delete m_popup;
}

QMenu* TfmLibrary::Popup() const
{
    return m_popup;
}

QString TfmLibrary::text(const QString& key) const
{
    return LNGSource ? LNGSource->GetText(key) : QString();
}

// Asks the getter anew each time instead of keeping a pointer. The result is null when no getter
// is set or it has no document to give, so callers have to check it.
TFBEdit* TfmLibrary::document() const
{
    return GetDocument ? GetDocument() : nullptr;
}

// The tab widget can still name a hidden page as its current one, for instance when no group is
// shown. Such a page counts as no tab, and the answer is -1.
int TfmLibrary::ActiveTab() const
{
    const int index = PageControl->currentIndex();
    return index >= 0 && PageControl->isTabVisible(index) ? index : -1;
}

TTemplateBox* TfmLibrary::CurrentBox() const
{
    const int tab = ActiveTab();
    return tab < 0 ? nullptr : m_tabs[std::size_t(tab)].Box;
}

TZTTemplate* TfmLibrary::currentTemplate() const
{
    TTemplateBox* box = CurrentBox();
    TTemplateThumb* thumb = box ? box->Selection().Current : nullptr;
    return thumb ? thumb->Template() : nullptr;
}

QString TfmLibrary::currentFile() const
{
    TZTTemplate* entry = currentTemplate();
    return entry ? entry->FileName : QString();
}

// TxtCover may hold two captions separated by a semicolon. Product code 3 takes the second one if
// it exists; otherwise the first is used. With "A;B", code 3 shows B and other codes show A; with
// just "A" they all show A.
void TfmLibrary::coverCaption()
{
    const QStringList fields = text(QStringLiteral("TxtCover")).split(QLatin1Char(';'));
    TFBEdit* edit = document();
    const int field = edit && edit->ProductCode == 3 && fields.size() > 1 ? 1 : 0;
    PageControl->setTabText(0, fields.value(field));
    PageControl->setTabText(1, text(QStringLiteral("TxtBackground")));
    PageControl->setTabText(2, text(QStringLiteral("TxtLayout")));
}

void TfmLibrary::Initialize()
{
    BuildPopup();
    NoLibrary->setText(text(QStringLiteral("TxtNoLibrary")));
    // A bit mask, bit 0 for the cover tab, bit 1 for the background and bit 2 for the layout. The
    // value 5 shows captions on covers and layouts and none on backgrounds. A value that is not a
    // number reads as 0, so no captions appear.
    const int titles
        = ReadConfigValue(QStringLiteral("thumbtitle"), QStringLiteral("library")).toInt();
    for (int i = 0; i < 3; ++i) {
        TTemplateBox* box = m_tabs[std::size_t(i)].Box;
        const bool visible = (titles >> i) & 1;
        box->SetCaptionVisible(visible);
        box->SetCaptionHeight(visible ? 14 : 0);
    }
    coverCaption();
    m_toolbarWanted = ReadConfigValue(QStringLiteral("toolbar"), QStringLiteral("library"))
        == QStringLiteral("1");
    m_downloadWanted = ReadConfigValue(QStringLiteral("download"), QStringLiteral("library"))
        == QStringLiteral("1");
    Toolbar->setVisible(m_toolbarWanted);
    tbDownload->setVisible(m_downloadWanted);
    tbSep2->setVisible(tbDownload->isVisible());
    // The menu is built again now that the toolbar setting is known, because BuildPopup gives it
    // to the boxes only when the toolbar is visible or wanted.
    BuildPopup();
    UpdateButtons();
}

// Replaces the whole menu, so it can be called again after a language change. The boxes drop the
// old menu before it is deleted and get the new one at the end; if the toolbar is neither visible
// nor wanted, they stay without a menu.
void TfmLibrary::BuildPopup()
{
    for (auto& tab : m_tabs)
        tab.Box->PopupMenu = nullptr;
    delete m_popup;
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu"));
    if (LNGSource && LNGSource->IsRightToLeftLanguage())
        m_popup->setLayoutDirection(Qt::RightToLeft);
    const QStringList captions = text(QStringLiteral("TxtPopup")).split(QLatin1Char(';'));
    // The low byte of the tag is the command number that ButtonClick runs, 0 to 3 for 256 to 259.
    // The index picks the caption from the semicolon list in TxtPopup; a missing caption gives an
    // empty text.
    auto item = [this, &captions](int tag, int index) {
        QAction* action = m_popup->addAction(captions.value(index));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, action] { ButtonClick(action); });
        return action;
    };
    m_menuItems[0] = item(256, 0);
    m_popup->addSeparator();
    m_menuItems[1] = item(257, 1);
    m_menuItems[2] = item(258, 2);
    m_popup->addSeparator();
    m_menuItems[3] = item(259, 3);
    if (Toolbar->isVisibleTo(this) || m_toolbarWanted)
        for (auto& tab : m_tabs)
            tab.Box->PopupMenu = m_popup;
    HookRunTimeMenu(m_popup);
}

void TfmLibrary::ProjectLoaded()
{
    // Templates are measured against a single page, so the width of the middle double page is
    // halved: 400 wide gives 200. The sizes are set before the groups are loaded below.
    if (TFBEdit* edit = document()) {
        const TFBFormatEntry& middle = edit->BookFormat.Kinds[dpMiddle];
        for (auto& tab : m_tabs) {
            tab.Box->TemplateWidthMM = middle.Width / 2;
            tab.Box->TemplateHeightMM = middle.Height;
        }
    }
    coverCaption();
    LoadAllGroups(false);
    UpdateTabs();
}

void TfmLibrary::LanguageChanged()
{
    // The texts have to be reloaded first, since Initialize reads captions and menu items from
    // them.
    if (LNGSource)
        LNGSource->ReloadLanguage();
    Initialize();
    LoadAllGroups(true);
    UpdateButtons();
}

// Decides which tabs are shown: on a cover the cover tab, on any other double page the background
// and layout tabs, each unless the style sets hidelib to 1 for that group. With no book or no
// current page none remains, and the NoLibrary notice takes the place of the tabs.
void TfmLibrary::UpdateTabs()
{
    TFBEdit* edit = document();
    std::array<bool, 3> show{false, false, false};
    const bool book = edit && !edit->NoBook;
    const TFBDoublePage* page = book ? edit->GetCurrentDoublePage() : nullptr;
    // Uses the document unchecked, so it may be called only once a page has been found, which
    // implies a document.
    auto hidden = [edit](int i) {
        return edit->StyleValue(QString::fromLatin1(kLibraryGroups[i]), QStringLiteral("hidelib"))
            == QStringLiteral("1");
    };
    if (page) {
        if (page->Kind == dpCover)
            show[0] = !hidden(0);
        else {
            show[1] = !hidden(1);
            show[2] = !hidden(2);
        }
    }
    setUpdatesEnabled(false);
    for (int i = 0; i < 3; ++i)
        SetTabPageShown(PageControl, i, show[std::size_t(i)]);
    const bool any = show[0] || show[1] || show[2];
    // When the current tab is among the hidden ones, the first shown tab takes over. Going from a
    // cover to an inner page thus moves from tab 0 to tab 1, or to tab 2 if backgrounds are
    // hidden. The max covers a current index of -1.
    if (any && !show[std::size_t(std::max(0, PageControl->currentIndex()))]) {
        for (int i = 0; i < 3; ++i)
            if (show[std::size_t(i)]) {
                PageControl->setCurrentIndex(i);
                break;
            }
    }
    PageControl->setVisible(any);
    NoLibrary->setVisible(!any);
    // With a style file the toolbar needs both the user's setting and the style's consent; without
    // one its visibility is left as it is.
    if (book && edit->StyleFile)
        Toolbar->setVisible(m_toolbarWanted
            && edit->StyleValue(QStringLiteral("controls"), QStringLiteral("hidelibrarytoolbar"))
                != QStringLiteral("1"));
    setUpdatesEnabled(true);
    // Comes last because the button states depend on the active tab and on the toolbar's
    // visibility, both settled above.
    UpdateButtons();
}

// Reloads the catalogue of one group and refills its category chooser. keepExact restores the
// previous index even if it was -1, meaning no choice; keepSelection restores it but turns -1 into
// 0; with neither, the first category is chosen. keepExact wins when both are set.
void TfmLibrary::loadGroup(int i, bool keepSelection, bool keepExact)
{
    TTabData& tab = m_tabs[std::size_t(i)];
    TFBEdit* edit = document();
    TTemplateCatalogue& catalogue = tab.Box->Catalogue();
    catalogue.LanguageIndex = GetLanguageIndex();
    catalogue.LoadTemplates(
        tab.LibraryToken, QStringLiteral("{style}"), QString(), tab.Group, tab.Group);
    catalogue.AddFromFolder(tab.UserToken, tab.Group, QString(), true);
    // The category file lies in the user folder and is named after the style: for a style called X
    // in the cover group it is {_cover}\X.data. It is applied after both sources are loaded.
    if (edit && !edit->StyleName.isEmpty())
        catalogue.ApplyCategoryFile(
            tab.UserToken + QLatin1Char('\\') + edit->StyleName + QStringLiteral(".data"));
    // Has to be read before the chooser is cleared. The choice is remembered by position, not by
    // category id.
    const int previous = tab.Combo->currentIndex();
    {
        // Clearing and refilling would otherwise fire cbCategoriesChange along the way and show
        // categories from a half-filled list. The call after this block does it once instead.
        const QSignalBlocker block(tab.Combo);
        tab.Combo->clear();
        for (const TCategoryListEntry& entry : catalogue.GetCategoryList())
            tab.Combo->addItem(entry.Caption, entry.Item ? entry.Item->Id : QString());
        int index = 0;
        if (keepExact)
            index = previous;
        else if (keepSelection)
            index = std::max(previous, 0);
        // If the list got shorter, the last entry is taken: index 4 with three categories left
        // becomes 2. An empty list gives -1, and cbCategoriesChange then shows no category.
        if (index >= tab.Combo->count())
            index = tab.Combo->count() - 1;
        tab.Combo->setCurrentIndex(index);
    }
    cbCategoriesChange(i);
}

void TfmLibrary::LoadAllGroups(bool keepSelection)
{
    loadAllGroups(keepSelection, false);
}

void TfmLibrary::ReloadGroupAfterDownload()
{
    // Every group, not only the active tab's: the download page may offer a package of
    // another group (backgrounds while a cover is shown), and its category is to be there
    // at once when the person goes to that group.
    loadAllGroups(true, true);
}

// Reloads all three groups, including those whose tabs are hidden, so that UpdateTabs can switch
// between them without loading. Each box is held in an update bracket while its contents change.
void TfmLibrary::loadAllGroups(bool keepSelection, bool keepExact)
{
    for (int i = 0; i < 3; ++i) {
        TTemplateBox* box = m_tabs[std::size_t(i)].Box;
        box->BeginUpdate();
        loadGroup(i, keepSelection, keepExact);
        box->EndUpdate(false);
        // Instead of letting pending messages run: the box paints when control returns.
        box->viewport()->update();
    }
}

// Shows the category whose id the chooser entry carries. Called by the chooser's signal and
// directly by loadGroup, whose signal is blocked. The buttons are refreshed because the selected
// template may have changed with the category.
void TfmLibrary::cbCategoriesChange(int i)
{
    TTabData& tab = m_tabs[std::size_t(i)];
    if (tab.Combo->currentIndex() >= 0) {
        try {
            tab.Box->ShowCategoryById(tab.Combo->currentData().toString(), false, QString());
        } catch (...) {
            // a damaged category shows as empty; the chooser stays usable
        }
    }
    tab.Box->viewport()->update();
    UpdateButtons();
}

// The common entry for buttons, menu items, the tab widget and the boxes. A sender that matches no
// command, such as a tab change or a new selection, falls through the chain and only has the
// buttons refreshed.
void TfmLibrary::ButtonClick(QObject* sender)
{
    int command = -1;
    auto* action = qobject_cast<QAction*>(sender);
    // Popup items are recognised by the tag stored as their data. Masking it leaves the command:
    // 257 becomes 1, which deletes, just as tbDelete does.
    const bool menuItem = action && action->data().isValid();
    if (menuItem)
        command = action->data().toInt() & 0xFF;
    if (sender == tbInsert || command == 0)
        InsertTemplate();
    else if (sender == tbSave)
        SaveTemplate();
    else if (sender == tbDelete || command == 1)
        DeleteTemplate();
    else if (sender == tbManage || command == 2)
        ManageTemplates();
    else if (sender == tbDownload || command == 3)
        OpenDownloadPage();
    if (!menuItem)
        UpdateButtons();
}

void TfmLibrary::UpdateButtons()
{
    TFBEdit* edit = document();
    TTemplateBox* box = CurrentBox();
    // The condition shared by all commands. isVisibleTo asks whether the toolbar was hidden within
    // this panel, so the answer does not depend on the panel itself being on screen. A hidden
    // toolbar disables the buttons and also hides the menu items.
    const bool ok = box && edit && !edit->NoBook && Toolbar->isVisibleTo(this);
    TTemplateThumb* current = box ? box->Selection().Current : nullptr;
    const TFBDoublePage* page = edit ? edit->GetCurrentDoublePage() : nullptr;
    tbInsert->setEnabled(ok && current);
    tbSave->setEnabled(ok && page && !(page->GetPageOptions() & PageOption::poNoTemplateSaving));
    // Templates that belong to the library cannot be deleted, only the others.
    tbDelete->setEnabled(ok && current && !current->IsLibraryTemplate());
    tbManage->setEnabled(ok);
    tbDownload->setEnabled(ok);
    // The menu items copy the state of their buttons, so this has to run after the buttons are
    // set. The download item is handled apart because the array holds just the first three.
    if (m_popup) {
        const std::array<QAction*, 3> buttons{tbInsert, tbDelete, tbManage};
        for (int i = 0; i < 3; ++i) {
            m_menuItems[std::size_t(i)]->setEnabled(buttons[std::size_t(i)]->isEnabled());
            m_menuItems[std::size_t(i)]->setVisible(ok && buttons[std::size_t(i)]->isVisible());
        }
        m_menuItems[3]->setEnabled(tbDownload->isEnabled());
        m_menuItems[3]->setVisible(ok && tbDownload->isVisible());
    }
}

// A cover is applied at once. Backgrounds and layouts first go through the insert dialog, which
// fills in the request, and then through RunTemplateFill; if the dialog answers false, nothing
// changes.
void TfmLibrary::InsertTemplate()
{
    TFBEdit* edit = document();
    TZTTemplate* entry = currentTemplate();
    const int tab = ActiveTab();
    if (!edit || !entry || tab < 0)
        return;
    if (tab == 0) {
        edit->ApplyCover(entry->FileName, nullptr);
        return;
    }
    TZTAutoFillData request;
    if (ShowTemplateInsert
        && ShowTemplateInsert(
            text(tab == 1 ? QStringLiteral("TxtBackground") : QStringLiteral("TxtLayout")), *entry,
            request))
        RunTemplateFill(request);
}

// Runs an auto-fill request behind a progress window and reports whether it succeeded. A failure
// shows an error message, while a success goes on to report refused photos. Without a document it
// returns false and shows no message.
bool TfmLibrary::RunTemplateFill(TZTAutoFillData& request)
{
    TFBEdit* edit = document();
    if (!edit)
        return false;
    request.Undo = true;
    // The request counts in pages but undo works in double pages, so both ends of the range are
    // converted before the fill starts.
    request.UndoFirst = edit->PageToDoublePage(request.FirstPage);
    request.UndoLast = edit->PageToDoublePage(request.LastPage);
    // The hook goes on every path, also when the fill throws.
    struct Hook {
        TFBEdit* edit;
        ~Hook() { edit->OnProgress = nullptr; }
    } hook{edit};
    edit->OnProgress = [](TZTProject*, int percent) {
        // The window is looked up at every call and may be absent, in which case the progress is
        // dropped.
        if (TProgressWindow* window = ProgressWindow())
            window->SetProgress(percent, 0);
    };
    bool ok = false;
    try {
        ok = RunWithProgress(
            text(QStringLiteral("TxtAutoFill")), text(QStringLiteral("TxtAutoFill2")), QImage(),
            nullptr,
            [&](TProgressWindow*, void*, int& done, int&, int&, int) {
                // The step reports 2 for a successful fill and 1 when the fill returns false or
                // throws. Exceptions of the fill end here; the outer catch turns one from the
                // progress runner itself into a failure.
                try {
                    done = edit->AutoFill(request) ? 2 : 1;
                } catch (...) {
                    done = 1;
                }
            },
            nullptr, TCancelButton::Hidden);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        MessageDlgW(text(QStringLiteral("MsgAutoFillError")), mtError, mbOK);
    else
        TellRefusedAutoFillPhotos(request);
    return ok;
}

void TfmLibrary::DeleteTemplate()
{
    TTemplateBox* box = CurrentBox();
    TTemplateThumb* current = box ? box->Selection().Current : nullptr;
    if (!current)
        return;
    if (MessageDlgW(text(QStringLiteral("MsgDeleteTemplate")), mtWarning, mbYes | mbNo) == mrYes)
        box->DeleteTemplate(current);
    UpdateButtons();
}

void TfmLibrary::SaveTemplate()
{
    TFBEdit* edit = document();
    // The groups are reloaded only if the save form answers true, so cancelling keeps the boxes as
    // they are.
    if (edit && !edit->NoBook && ShowTemplateSave(*edit, ActiveTab(), CurrentBox()))
        LoadAllGroups(true);
}

void TfmLibrary::ManageTemplates()
{
    TFBEdit* edit = document();
    if (!edit || edit->NoBook)
        return;
    // The manager's outcome is not asked for, so the groups are reloaded after it closes in any
    // case.
    ShowTemplateManager(*edit, ActiveTab(), window());
    LoadAllGroups(true);
}

void TfmLibrary::OpenDownloadPage()
{
    TFBEdit* edit = document();
    const int tab = ActiveTab();
    if (!edit || edit->NoBook || tab < 0)
        return;
    TLibraryDownloadCaller caller;
    caller.Text = [this](const QString& key) { return text(key); };
    caller.ProductText = edit->GetProductText();
    // The message names the package's category as the reloaded boxes show it: the active
    // tab's box first, then the box of another group that has it.
    caller.CategoryCaption = [this, tab](const QString& id) {
        ReloadGroupAfterDownload();
        // The active tab comes first, so its caption wins if several groups know the id. On tab 1
        // the order is 1, 0, 1, 2; the repeated lookup does no harm. An id found nowhere gives an
        // empty caption.
        for (const int i : {tab, 0, 1, 2})
            if (const TTemplateCategoryItem* category
                = m_tabs[std::size_t(i)].Box->Catalogue().Categories().Find(id))
                return category->Caption;
        return QString();
    };
    // A package taken has had its groups reloaded already, when its category was named.
    ShowLibraryDownloadPage(
        caller, edit->Format, m_tabs[std::size_t(tab)].Group, TDownloadResult::TakenOnInstall);
}

// Numbers the drag kinds: 1 for a cover, 2 and 3 for a single-page and a double-page background, 4
// and 5 for a single-page and a double-page layout. 0 means nothing to drag. A cover answers 1
// without looking at the selection.
int TfmLibrary::DragKindOf(TTemplateBox* box) const
{
    TTemplateThumb* current = box ? box->Selection().Current : nullptr;
    if (box == m_tabs[0].Box)
        return 1;
    if (!current || !current->Template())
        return 0;
    const bool single = current->Template()->SinglePage;
    if (box == m_tabs[1].Box)
        return single ? 2 : 3;
    if (box == m_tabs[2].Box)
        return single ? 4 : 5;
    return 0;
}

// Applies the double-clicked template to the current double page without a dialog. Nothing happens
// if the template does not fit the page.
void TfmLibrary::TemplateDblClick(TTemplateBox* box)
{
    TFBEdit* edit = document();
    TTemplateThumb* current = box ? box->Selection().Current : nullptr;
    if (!edit || edit->NoBook || !current || !current->Template())
        return;
    const TZTTemplate& entry = *current->Template();
    const TFBDoublePage* page = edit->GetCurrentDoublePage();
    if (!page)
        return;
    if (box == m_tabs[0].Box) {
        edit->ApplyCover(entry.FileName, nullptr);
        return;
    }
    TFBLayoutObject* selected = edit->Selected;
    const bool onBackground = selected && selected->Kind() == otBackground;
    // A single-page template needs a selected background object as its target, while a double-page
    // template needs a middle double page and no selection. A single-page layout double-clicked
    // with a photo selected is therefore ignored.
    const bool fits = entry.SinglePage ? onBackground : page->Kind == dpMiddle;
    const TFBPageOptions options = page->GetPageOptions();
    if (box == m_tabs[1].Box) {
        // Page options can forbid backgrounds even where the template fits; layouts are not
        // checked against these two options.
        if (fits && !(options & (PageOption::poNoBackgroundEdit | PageOption::poNoCreativeMode)))
            edit->ApplyBackgroundItem(entry.FileName, selected);
    } else if (box == m_tabs[2].Box) {
        if (fits)
            edit->ApplyLayout(entry.FileName, nullptr);
    }
}

// Carries out a drop and answers whether a template was applied. Covers must land on a background;
// backgrounds and layouts may land on a background or elsewhere on a page.
bool TfmLibrary::DropTemplate(int dragKind, bool onBackground, bool onPage)
{
    TFBEdit* edit = document();
    // The drag carries only its kind, so the file is taken from the current selection of the
    // matching box, which must still be the dragged template. Kind 0 would look in the background
    // box here, but the switch below refuses it.
    const QString file = [&] {
        TTemplateBox* box = dragKind == 1 ? m_tabs[0].Box
            : dragKind <= 3               ? m_tabs[1].Box
                                          : m_tabs[2].Box;
        TTemplateThumb* current = box->Selection().Current;
        return current && current->Template() ? current->Template()->FileName : QString();
    }();
    if (!edit || file.isEmpty())
        return false;
    // The workspace's hover object is the drop target; the document finds its page.
    switch (dragKind) {
    case 1:
        if (!onBackground)
            return false;
        edit->ApplyCover(file, nullptr);
        return true;
    case 2:
    case 3:
        if (!onBackground && !onPage)
            return false;
        edit->ApplyBackgroundToPage(file, nullptr);
        return true;
    case 4:
    case 5:
        if (!onBackground && !onPage)
            return false;
        edit->ApplyLayout(file, nullptr);
        return true;
    default:
        return false;
    }
}

} // namespace albumen
