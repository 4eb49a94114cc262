/*
 * Runs the folder panel: a tree with the computer's folders and a program branch of favourites,
 * search results and downloads, with a small tool bar and one popup menu. A change of focus in the
 * tree sends the folder to the photo list and then refreshes the buttons. Tool buttons and menu
 * rows meet in ButtonClick, which acts on the tree's current item. Initialize must run before the
 * tree has content; it sets captions before it picks the start folder, because a stored program
 * node is found by its caption. The program branch may be absent, so its node pointers can be
 * null.
 */
#include "shell/panels/FmExplorer.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTMenu.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "shell/folders/Favorites.h"
#include "shell/folders/FolderTree.h"
#include "shell/folders/ShellTexts.h"
#include "shell/panels/FmImageView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace albumen {

namespace {

// Command numbers shared by buttons and menu rows. PreparePopup tells the two forms of the menu
// apart by range, so a new command must stay in the range of its group.
enum Tag { tagFavorite = 256, tagExplorer = 257, tagShell = 512, tagProgram = 513 };
// The values carry meaning beyond identity: 0 marks the computer's folders, SaveSettings takes
// anything above 0 as a node of the program branch, and nodeCaptions gets icon numbers by adding
// 2.
enum NodeTag {
    ntShell = 0,
    ntProgram = 1,
    ntFavorites = 2,
    ntSearch = 3,
    ntDownloads = 4,
    ntFavorite = 5
};

// Captions are matched to menu rows by position, so the empty entries and the dash must keep their
// places.
const char* kExplorerPopupDefault
    = "Add to favourites;Open in the file manager;-;;;Show the folders of "
      "the computer;Show the folders of %s";

// Doubled ampersands are parked on a control character while the hot-key marks are removed, then
// come back as one: "Cut && &Paste" becomes "Cut & Paste".
QString captionWithoutHotKey(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

} // namespace

// Sorts the focused node into state 0 (no favourite action), 1 (a folder that can be added) or 2
// (a favourite that can be deleted). A shell folder with tag 0 on the file system gives state 1
// and both buttons enabled. The downloads node, tag 4, stays in state 0, so only the explorer
// button is enabled.
TExplorerButtons ExplorerButtonsFor(int tag, bool fileSystem, bool downloadsNode)
{
    TExplorerButtons buttons;
    if (tag == ntShell && fileSystem)
        buttons.State = 1;
    else if (tag == ntFavorite)
        buttons.State = 2;
    if (buttons.State < 2) {
        buttons.FavoriteImage = 0;
        buttons.FavoriteHintKey = "tbFavoriteAdd-Hint";
        buttons.FavoriteEnabled = buttons.State == 1;
    } else {
        buttons.FavoriteImage = 1;
        buttons.FavoriteHintKey = "TxtFavoriteDelete";
        buttons.FavoriteEnabled = true;
    }
    buttons.ExplorerEnabled = buttons.State != 0 || downloadsNode;
    return buttons;
}

TfmExplorer::TfmExplorer(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fmExplorer"));
    active_ = CreateImageList(16, 16);
    disabled_ = CreateImageList(16, 16);
    LoadImageLists(active_.get(), disabled_.get(), QStringLiteral("ZT_IL_EXPLORER"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar = CreateToolBar(
        this, QStringLiteral("ToolBar"), QSize(23, 22), active_.get(), disabled_.get());
    tbFavorite = AddToolButton(ToolBar, QStringLiteral("tbFavorite"), 0);
    tbExplorer = AddToolButton(ToolBar, QStringLiteral("tbExplorer"), 9);
    // the spacer of the form: the options stand at the right end
    tbOptions = AddToolButton(ToolBar, QStringLiteral("tbOptions"), 8);
    tbOptions->SetAlignRight(true);
    tbOptions->setPopupMode(QToolButton::InstantPopup);
    column->addWidget(ToolBar);

    VET = new TFolderTree(this);
    VET->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(VET, 1);

    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("Popup"));
    tbOptions->setMenu(Popup);
    connect(Popup, &QMenu::aboutToShow, this, [this] {
        // The tree's own context request prepares the rows before it opens the menu.
        if (!Popup->property("fromTree").toBool())
            PreparePopup(true);
        // Cleared on each opening, so that the next one from the options button prepares its own
        // rows again.
        Popup->setProperty("fromTree", false);
    });
    connect(tbFavorite, &QToolButton::clicked, this, [this] { ButtonClick(tagFavorite); });
    connect(tbExplorer, &QToolButton::clicked, this, [this] { ButtonClick(tagExplorer); });
    connect(VET, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The row under the pointer becomes current first, because the menu's commands work on the
        // current item and not on the clicked position.
        if (QTreeWidgetItem* item = VET->itemAt(at))
            VET->setCurrentItem(item);
        PreparePopup(false);
        // Must be set before exec, which emits aboutToShow; otherwise that handler would replace
        // the tree's rows with those of the tool bar.
        Popup->setProperty("fromTree", true);
        Popup->exec(VET->viewport()->mapToGlobal(at));
    });
    connect(VET, &TFolderTree::FocusChanged, this,
        [this](QTreeWidgetItem* item) { focusChanged(item); });
    connect(VET, &TFolderTree::FavoriteRenamed, this,
        [this](QTreeWidgetItem* item, const QString& oldFile, const QString& newName) {
            QString renamed;
            // Writing the path and text below would make the tree emit change signals for an edit
            // that is already being handled.
            const QSignalBlocker block(VET);
            if (RenameFavorite(oldFile, newName, &renamed)) {
                item->setData(0, TFolderTree::PathRole, renamed);
                item->setText(0, QFileInfo(renamed).fileName());
            } else {
                // When the rename fails the row goes back to the name of the file that still
                // stands.
                item->setText(0, QFileInfo(oldFile).fileName());
            }
        });
    VET->KeyDown = [this](QKeyEvent* event) {
        if (event->key() != Qt::Key_Delete || !VET->currentItem())
            return false;
        // Delete never removes a folder from here; on a favourite it drops the favourite.
        if (TFolderTree::Tag(VET->currentItem()) == ntFavorite)
            deleteFavorite(VET->currentItem());
        return true;
    };
    OpenFolder = [](const QString& folder) { OpenURL(folder); };
    BuildProgramBranch = [this] { addProgramBranch(); };
    // The menu is built here already, since LanguageChanged and PreparePopup use its rows without
    // checking that they exist.
    buildPopup();
}

TfmExplorer::~TfmExplorer() = default;

QString TfmExplorer::text(const QString& key, const QString& fallback) const
{
    return LanguageTextOr(language_, key, fallback);
}

// Builds the menu anew from the current language. Both view rows come out ticked, so a caller that
// wants to keep the user's choice must save and restore it, as LanguageChanged does.
void TfmExplorer::buildPopup()
{
    Popup->clear();
    // Clearing the menu deletes its actions, so the pointers kept here must go with them.
    items_.clear();
    QStringList captions
        = text(QStringLiteral("TxtPopup"), QString::fromLatin1(kExplorerPopupDefault)).split(u';');
    // A translation with too few entries is padded with empty captions, which keeps the index in
    // the loop below within range.
    while (captions.size() < 7)
        captions << QString();
    const int tags[7] = {tagFavorite, tagExplorer, 0, 258, 259, tagShell, tagProgram};
    const int images[7] = {0, 9, -1, 2, 3, -1, -1};
    for (int i = 0; i < 7; ++i) {
        if (tags[i] == 0) {
            // Tag 299 lies in the range from 256, so the separator shows in the tree's context
            // menu and not under the options button.
            Popup->addSeparator()->setProperty("tag", 299);
            continue;
        }
        QString caption = captions[i];
        if (tags[i] == tagProgram)
            caption = FormatTitle(caption);
        QAction* action = Popup->addAction(caption);
        action->setProperty("tag", tags[i]);
        if (images[i] >= 0)
            action->setIcon(active_->Icon(images[i]));
        // A checkable action changes its tick before it emits triggered, so applyView already
        // reads the new state.
        if (tags[i] == tagShell || tags[i] == tagProgram) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        items_.insert(tags[i], action);
        const int tag = tags[i];
        connect(action, &QAction::triggered, this, [this, tag] { ButtonClick(tag); });
    }
    HookRunTimeMenu(Popup);
}

// Adds the program's own nodes. Both required folders are checked before the first node is made,
// and Initialize catches the exception thrown when one is missing.
void TfmExplorer::addProgramBranch()
{
    const QString explorer = VirtualPathFolder(QStringLiteral("_explorer"));
    const QString favorites = VirtualPathFolder(QStringLiteral("_favorites"));
    if (explorer.isEmpty() || favorites.isEmpty())
        throw std::runtime_error("the program's folders are not registered");
    programNode_ = VET->AddFolderNode(nullptr, ToNativePath(explorer), ntProgram, true);
    favoritesNode_ = VET->AddFolderNode(programNode_, ToNativePath(favorites), ntFavorites, false);
    for (const QString& file : ValidFavoriteFiles(ToNativePath(favorites)))
        VET->AddFavoriteNode(favoritesNode_, file, ntFavorite, true);
    // Builds a node only when its key in the "explorer" section is "1" and its folder is
    // registered; otherwise it returns null, which is why downloadsNode_ may be null.
    auto optional = [this](const char* key, const char* token, int tag) -> QTreeWidgetItem* {
        if (ReadConfigValue(QString::fromLatin1(key), QStringLiteral("explorer"))
            != QLatin1String("1"))
            return nullptr;
        const QString folder = VirtualPathFolder(QString::fromLatin1(token));
        // A token nobody registered would make a node of no folder at all.
        if (folder.isEmpty()) {
            DebugLog(QStringLiteral("Folder tree: {%1} is not registered, node left out")
                         .arg(QString::fromLatin1(token)));
            return nullptr;
        }
        return VET->AddFolderNode(programNode_, ToNativePath(folder), tag, true);
    };
    // No pointer is kept to this node; nodeCaptions finds it again by its tag.
    optional("search", "_searchresult", ntSearch);
    downloadsNode_ = optional("download", "_downloads", ntDownloads);
    programNode_->setExpanded(true);
    favoritesNode_->setExpanded(true);
}

void TfmExplorer::Initialize(TfmImageView* photoList, bool first)
{
    photoList_ = photoList;
    // The language source is made once and kept, so a repeated call does not add a second one.
    if (!language_) {
        language_ = new TLanguageSource(this);
        language_->SetSectionName(QStringLiteral("fmExplorer"));
        language_->SetReadLanguageFromIni(true);
        language_->Loaded();
    }
    buildPopup();
    VET->setLayoutDirection(language_->IsRightToLeftLanguage() ? Qt::RightToLeft : Qt::LeftToRight);
    VET->BuildShellBranch();
    shellNode_ = VET->DesktopNode();
    // The program branch is optional: if it fails, the panel goes on with the computer's folders
    // alone.
    try {
        BuildProgramBranch();
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Folder tree: program branch left out (%1)")
                     .arg(QString::fromLocal8Bit(error.what())));
        // Deleting the node also deletes its children, so the pointers to favourites and downloads
        // must be cleared with it. Deleting null is harmless.
        delete programNode_;
        programNode_ = favoritesNode_ = downloadsNode_ = nullptr;
        // PreparePopup looks at this button's hidden state to decide whether the menu offers the
        // favourite row.
        tbFavorite->hide();
        tbOptions->hide();
    }
    nodeCaptions();
    if (first) {
        path_ = ReadUserIniString(QStringLiteral("explorer"), QStringLiteral("path"));
        // With 1 the stored path is the caption of a program node; otherwise it is a folder path.
        personal_ = ReadUserIniInteger(QStringLiteral("explorer"), QStringLiteral("personal")) == 1;
        QString stored = ReadUserIniString(QStringLiteral("explorer"), QStringLiteral("view"));
        // Both branches show until the user hides one.
        if (stored.isEmpty())
            stored = QStringLiteral("1;1");
        // The first entry is for the computer's branch, the second for the program's: "1;0" shows
        // the first and hides the second. A missing entry counts as hidden.
        const QStringList view = stored.split(u';');
        items_.value(tagShell)->setChecked(view.value(0) == QLatin1String("1"));
        items_.value(tagProgram)->setChecked(view.value(1) == QLatin1String("1"));
        // Setting a tick from code does not emit triggered, so the branches have to be shown or
        // hidden here.
        applyView();
    }
    selectStartFolder();
    UpdateButtons();
}

// Chooses between three cases: a stored caption in the program branch, a stored folder path, or
// nothing stored. Only the last falls back to the pictures folder and then to the home folder; a
// stored place that is not found leaves the selection alone.
void TfmExplorer::selectStartFolder()
{
    if (!path_.isEmpty() && personal_) {
        if (!favoritesNode_)
            return;
        // From the favourites node onwards, in tree order.
        QList<QTreeWidgetItem*> order{favoritesNode_};
        for (int i = 0; i < favoritesNode_->childCount(); ++i)
            order << favoritesNode_->child(i);
        // The nodes after the favourites follow once the single favourites are listed, so with
        // equal captions the favourite is found first.
        for (int i = programNode_->indexOfChild(favoritesNode_) + 1; i < programNode_->childCount();
             ++i)
            order << programNode_->child(i);
        for (QTreeWidgetItem* item : order)
            if (item->text(0) == path_) {
                VET->setCurrentItem(item);
                item->setExpanded(true);
                return;
            }
        return;
    }
    if (!path_.isEmpty()) {
        if (QFileInfo(ToNativePath(path_)).isDir())
            VET->BrowseTo(ToNativePath(path_));
        return;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!VET->BrowseTo(pictures))
        VET->BrowseTo(QDir::homePath());
}

// Sets captions and icons that depend on language or tag. It runs after the branches are built and
// again on a change of language, so each optional node is checked first.
void TfmExplorer::nodeCaptions()
{
    // Without the block, each new caption or icon would make the tree report a changed item.
    const QSignalBlocker block(VET);
    if (favoritesNode_) {
        favoritesNode_->setText(
            0, text(QStringLiteral("TxtFavorites"), QStringLiteral("Favourites")));
        // The icon number is the node's tag plus 2: 4 for the favourites folder, 7 for a single
        // favourite.
        favoritesNode_->setIcon(0, active_->Icon(ntFavorites + 2));
        for (int i = 0; i < favoritesNode_->childCount(); ++i)
            favoritesNode_->child(i)->setIcon(0, active_->Icon(ntFavorite + 2));
    }
    if (downloadsNode_) {
        downloadsNode_->setText(
            0, text(QStringLiteral("TxtImageDownload"), QStringLiteral("Downloads")));
        downloadsNode_->setIcon(0, active_->Icon(ntDownloads + 2));
    }
    VET->SetFolderCaptions(ProgramFolderCaptions());
    if (programNode_)
        for (int i = 0; i < programNode_->childCount(); ++i)
            if (TFolderTree::Tag(programNode_->child(i)) == ntSearch)
                programNode_->child(i)->setIcon(0, active_->Icon(ntSearch + 2));
}

void TfmExplorer::LanguageChanged()
{
    if (language_)
        language_->ReloadLanguage();
    // The ticks are read before buildPopup destroys the rows that hold them.
    const bool shell = items_.value(tagShell)->isChecked();
    const bool program = items_.value(tagProgram)->isChecked();
    buildPopup();
    items_.value(tagShell)->setChecked(shell);
    items_.value(tagProgram)->setChecked(program);
    if (language_ && language_->IsRightToLeftLanguage())
        VET->setLayoutDirection(Qt::RightToLeft);
    nodeCaptions();
    UpdateButtons();
}

// Writes what Initialize and selectStartFolder read back. With no current item, the stored path
// and its kind stay as they were, and only the view is written.
void TfmExplorer::SaveSettings()
{
    const QString section = QStringLiteral("explorer");
    if (QTreeWidgetItem* item = VET->currentItem()) {
        // Program nodes are stored by caption, so after a change of language the stored name may
        // match no node.
        if (TFolderTree::Tag(item) > 0) {
            WriteUserIniValue(section, QStringLiteral("path"), item->text(0));
            WriteUserIniValue(section, QStringLiteral("personal"), 1);
        } else {
            WriteUserIniValue(section, QStringLiteral("path"), VET->SelectedPath());
            WriteUserIniValue(section, QStringLiteral("personal"), 0);
        }
    }
    WriteUserIniValue(section, QStringLiteral("view"),
        QStringLiteral("%1;%2")
            .arg(items_.value(tagShell)->isChecked() ? 1 : 0)
            .arg(items_.value(tagProgram)->isChecked() ? 1 : 0));
}

QString TfmExplorer::FocusedFolder() const
{
    QTreeWidgetItem* item = VET->currentItem();
    if (!item)
        return {};
    // A favourite's own path is that of its file, so the folder it points to has to be looked up.
    if (TFolderTree::Tag(item) == ntFavorite)
        return FavoriteFolder(TFolderTree::Path(item));
    return TFolderTree::IsFileSystem(item) ? TFolderTree::Path(item) : QString();
}

void TfmExplorer::focusChanged(QTreeWidgetItem* item)
{
    if (item && photoList_) {
        if (TFolderTree::Tag(item) == ntFavorite) {
            const QString folder = FavoriteFolder(TFolderTree::Path(item));
            // A favourite whose folder cannot be found leaves the photo list on the folder it
            // showed before.
            if (!folder.isEmpty())
                photoList_->SetFolder(folder);
        } else if (TFolderTree::IsFileSystem(item)) {
            photoList_->SetFolder(TFolderTree::Path(item));
        } else {
            // The desktop holds no photos of its own.
            photoList_->SetFolder(QString());
        }
    }
    UpdateButtons();
}

void TfmExplorer::UpdateButtons()
{
    QTreeWidgetItem* item = VET->currentItem();
    // The desktop node is left out even when it counts as a file system folder, so it can be
    // neither added nor opened.
    const TExplorerButtons state = ExplorerButtonsFor(TFolderTree::Tag(item),
        item && item != shellNode_ && TFolderTree::IsFileSystem(item),
        item && item == downloadsNode_);
    tbFavorite->SetImageIndex(state.FavoriteImage);
    const QString hint = captionWithoutHotKey(text(QString::fromLatin1(state.FavoriteHintKey),
        state.State == 2 ? QStringLiteral("Delete the favourite")
                         : QStringLiteral("Add to favourites")));
    tbFavorite->setToolTip(hint);
    tbFavorite->setEnabled(state.FavoriteEnabled);
    tbExplorer->setEnabled(state.ExplorerEnabled);
    tbExplorer->setToolTip(captionWithoutHotKey(
        text(QStringLiteral("tbExplorer-Hint"), QStringLiteral("Open in the file manager"))));
    if (QAction* row = items_.value(tagFavorite)) {
        // The menu row takes the text with its hot-key mark; the tool tips above have it removed.
        row->setText(text(QString::fromLatin1(state.FavoriteHintKey), hint));
        row->setIcon(active_->Icon(state.FavoriteImage));
        row->setEnabled(state.FavoriteEnabled);
    }
    if (QAction* row = items_.value(tagExplorer))
        row->setEnabled(state.ExplorerEnabled);
}

// Shows one group of rows: from the tool bar tags 512 to 610, from the tree tags 256 to 354.
void TfmExplorer::PreparePopup(bool fromToolBar)
{
    const int group = fromToolBar ? 512 : 256;
    for (QAction* action : Popup->actions()) {
        const int tag = action->property("tag").toInt();
        action->setVisible(tag >= group && tag < group + 99);
    }
    // These lines come after the loop because they override what it made visible. isHidden is true
    // only for a button hidden on purpose, not for one whose window is not on screen yet.
    if (fromToolBar)
        items_.value(tagProgram)->setVisible(programNode_ != nullptr);
    else
        items_.value(tagFavorite)->setVisible(!tbFavorite->isHidden());
}

void TfmExplorer::ButtonClick(int tag)
{
    switch (tag) {
    case tagFavorite:
        toggleFavorite();
        break;
    case tagExplorer: {
        QTreeWidgetItem* item = VET->currentItem();
        const QString folder = FocusedFolder();
        if (!folder.isEmpty() && (item != shellNode_))
            OpenFolder(folder);
        break;
    }
    case tagShell:
    case tagProgram:
        applyView();
        break;
    default:
        break;
    }
}

// Hides or shows the top nodes without removing them, so the branches keep their content and their
// expanded state.
void TfmExplorer::applyView()
{
    if (shellNode_)
        shellNode_->setHidden(!items_.value(tagShell)->isChecked());
    if (programNode_)
        programNode_->setHidden(!items_.value(tagProgram)->isChecked());
}

void TfmExplorer::toggleFavorite()
{
    QTreeWidgetItem* item = VET->currentItem();
    if (!item || !favoritesNode_)
        return;
    if (TFolderTree::Tag(item) == ntFavorite) {
        deleteFavorite(item);
        return;
    }
    // Only real folders of the computer's branch can become favourites; the program's own nodes
    // are ignored.
    if (TFolderTree::Tag(item) != ntShell || !TFolderTree::IsFileSystem(item))
        return;
    const QString file = AddFavorite(TFolderTree::Path(favoritesNode_),
        text(QStringLiteral("TxtFavoriteFile"), QStringLiteral("Favourite")),
        TFolderTree::Path(item));
    if (!file.isEmpty()) {
        QTreeWidgetItem* node = VET->AddFavoriteNode(favoritesNode_, file, ntFavorite, true);
        // nodeCaptions has already run by now, so a new node needs its icon set here.
        node->setIcon(0, active_->Icon(ntFavorite + 2));
        favoritesNode_->setExpanded(true);
    }
    UpdateButtons();
}

void TfmExplorer::deleteFavorite(QTreeWidgetItem* item)
{
    if (!item || TFolderTree::Tag(item) != ntFavorite)
        return;
    // The path is read from the item, so the file must be removed before the item is deleted.
    // Callers must not use their item pointer afterwards.
    QFile::remove(TFolderTree::Path(item));
    delete item;
    // Comes last, so that the buttons follow whatever item is current after the deletion.
    UpdateButtons();
}

} // namespace albumen
