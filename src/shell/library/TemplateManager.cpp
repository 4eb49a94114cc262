/*
 * Lets the user arrange the template library: a tree of three groups with their categories on the
 * left, the templates of the focused category on the right. TemplateBox holds one catalogue, that
 * of the group in m_loadedGroup, so opening a group first saves the old one's category file and
 * then loads the new one. Edits to captions, ticks and templates go into that catalogue at once,
 * while the order of categories lives in the tree until SaveCategoryFile reads it. Buttons and
 * menu items meet in ButtonClick, and UpdateButtons then sets what is enabled. m_byCode and signal
 * blockers keep changes made by code from being handled as the user's.
 */
#include "shell/library/TemplateManager.h"

#include "shell/library/LibraryDownload.h"

#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "controls/templates/TemplateBox.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/ini/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen {
namespace {

// The position here is the group index used throughout: it is also the index of the tree's
// top-level item and the order of the captions in TxtGroups.
const char* const kGroups[3] = {"cover", "background", "layout"};
constexpr int kIdRole = Qt::UserRole; // the category id's first character
constexpr int kTagRole = Qt::UserRole + 1;

TManagerMessageHook& messageHook()
{
    static TManagerMessageHook hook;
    return hook;
}

// An index outside 0 to 2, such as the -1 of no loaded group, gives an empty word.
QString groupWord(int index)
{
    return index >= 0 && index < 3 ? QString::fromLatin1(kGroups[index]) : QString();
}

QString idOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kIdRole).toString() : QString();
}

// The tree has two levels: items without a parent are groups, items with one are categories. A
// null item is neither.
bool isCategory(const QTreeWidgetItem* item)
{
    return item && item->parent();
}

// The in-place editor refuses an empty name: the old caption stays.
class CaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returning without calling the base class leaves the model untouched, so a caption of blanks
    // alone also counts as empty.
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->text().trimmed().isEmpty())
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// The absolute path with all links followed, or empty when realpath fails, for instance because
// the path does not exist.
QString resolved(const QString& path)
{
    char buffer[PATH_MAX];
    return ::realpath(QFile::encodeName(path).constData(), buffer) ? QFile::decodeName(buffer)
                                                                   : QString();
}

} // namespace

void SetTemplateManagerMessageHook(TManagerMessageHook hook)
{
    messageHook() = std::move(hook);
}

// Deletes the files directly inside the three group folders of the user library; the folders
// themselves and any subfolders stay. False means that no acceptable library folder was found and
// nothing was touched. A missing group folder is simply skipped.
bool ResetUserLibraryFiles()
{
    if (VirtualPathFolder(QStringLiteral("_lib")).isEmpty())
        return false;
    // Resolved before it is judged, so the root and protected-folder tests see the real place and
    // not a link to it. The prefix test below also needs both sides in resolved form.
    const QString library = resolved(ExpandToNativePath(QStringLiteral("{_lib}")));
    if (library.isEmpty() || library == QLatin1String("/") || IsProtectedFolder(library))
        return false;
    for (const char* group : kGroups) {
        const QString folder = library + u'/' + QLatin1String(group);
        struct stat st {};
        // A group folder that is a link (or no folder) is left alone: it may lead anywhere.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // The slash in the prefix matters: with the library at "/u/lib", a folder "/u/lib2/cover"
        // would match "/u/lib" but does not match "/u/lib/".
        const QString real = resolved(folder);
        if (!real.startsWith(library + u'/'))
            continue;
        // Hidden brings in dot files, and System brings in entries such as broken links that Files
        // alone leaves out.
        const QStringList names = QDir(real).entryList(
            QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QByteArray path = QFile::encodeName(real + u'/' + name);
            // lstat looks at the entry itself and unlink removes a link, not its target, so a file
            // outside the library that is linked from here survives. Sockets, devices and the like
            // are passed over.
            if (::lstat(path.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                ::unlink(path.constData());
        }
    }
    return true;
}

// ---- TTaskBand --------------------------------------------------------------------------

TTaskBand::TTaskBand(QWidget* parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The tree takes drops but starts no drags, so its own items cannot be dragged to another
    // place; MoveCategory does the reordering.
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The item under the position if CanDropOn agrees to it, otherwise null. Without a CanDropOn
// function no item is a target.
QTreeWidgetItem* TTaskBand::targetOf(const QPoint& position) const
{
    QTreeWidgetItem* item = itemAt(position);
    return item && CanDropOn && CanDropOn(item) ? item : nullptr;
}

// Only the format is judged here, not the item below. Qt sends no move events after a refused
// enter, so refusing over a header would block the way to the categories.
void TTaskBand::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(TemplateDragMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTaskBand::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(TemplateDragMimeType))
        && targetOf(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Checks format and target once more at the point of release, because the item there decides where
// the templates go.
void TTaskBand::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* item = event->mimeData()->hasFormat(QString::fromLatin1(TemplateDragMimeType))
        ? targetOf(event->position().toPoint())
        : nullptr;
    if (!item) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (Dropped)
        Dropped(item);
}

// ---- TfrmTemplateManager ----------------------------------------------------------------

TfrmTemplateManager::TfrmTemplateManager(TFBEdit& edit, QWidget* parent)
    : QDialog(parent),
      m_edit(edit)
{
    setObjectName(QStringLiteral("frmTemplateManager"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(702, 466);
    // Builds all widgets and connections, which the code below relies on: PopupItems must be
    // filled before it gets its captions.
    FormCreate();
    LNGSource = TLanguageSource::Attach(this);
    // The popup's captions come from the language source, which exists only now.
    const QStringList captions = Text(QStringLiteral("TxtPopup")).split(u';');
    // Counts captions, not menu positions: three of the twelve positions are separators, so
    // TxtPopup supplies nine texts. A missing one becomes an empty caption, as value() answers an
    // empty string beyond the end.
    int caption = 0;
    for (QAction* item : PopupItems)
        if (!item->isSeparator())
            item->setText(captions.value(caption++));
}

TfrmTemplateManager::~TfrmTemplateManager()
{
    // The box and the menu are both deleted with the dialog's children after this body. Clearing
    // the pointer first keeps the box from holding a menu that has already gone.
    TemplateBox->PopupMenu = nullptr;
}

// Without a language source the key itself is returned, so a lookup still gives something to show.
QString TfrmTemplateManager::Text(const QString& key) const
{
    return LNGSource ? LNGSource->GetText(key) : key;
}

// The one way this dialog asks or tells the user something. A hook replaces the message box and
// its return value is taken as the button pressed.
int TfrmTemplateManager::ask(const QString& key, int type, int buttons)
{
    const QString text = Text(key);
    if (messageHook())
        return messageHook()(key, text, type, buttons);
    return MessageDlgW(text, type, TMsgDlgButtons(buttons));
}

// Creates the widgets, the popup menu and the connections. No group is loaded here; LoadGroups
// must be called before the dialog is of use.
void TfrmTemplateManager::FormCreate()
{
    m_groupImages = CreateImageList(24, 24);
    LoadImageListFromResource(m_groupImages.get(), QStringLiteral("ZT_IL_TEMPLATEMANAGERGROUPS_A"));
    m_images = CreateImageList(16, 16);
    m_disabledImages = CreateImageList(16, 16);
    LoadImageLists(m_images.get(), m_disabledImages.get(), QStringLiteral("ZT_IL_TEMPLATEMANAGER"));
    LoadImageLists(m_images.get(), m_disabledImages.get(), QStringLiteral("ZT_IL_LIBRARY"));
    auto icon = [this](int image) {
        QIcon result;
        result.addPixmap(QPixmap::fromImage(m_images->Image(image)), QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(m_disabledImages->Image(image)), QIcon::Disabled);
        return result;
    };

    auto* column = new QVBoxLayout(this);
    auto* panels = new QHBoxLayout;
    column->addLayout(panels, 1);

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("panLeft"));
    left->setFixedWidth(200);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = CreateToolBar(
        left, QStringLiteral("ToolBar1"), QSize(23, 22), m_images.get(), m_disabledImages.get());
    // Makes a toolbar action without menu data. ButtonClick therefore recognises it by its pointer
    // and sees a tag of 0.
    auto button = [this, &icon](TZTToolBar* bar, const char* name, int image) {
        auto* action = new QAction(icon(image), QString(), this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, action] { ButtonClick(action); });
        AddToolButton(bar, action, image);
        return action;
    };
    tbCatNew = button(ToolBar1, "tbCatNew", 0);
    tbCatDelete = button(ToolBar1, "tbCatDelete", 1);
    tbCatRename = button(ToolBar1, "tbCatRename", 4);
    AddToolDivider(ToolBar1, QString());
    tbCatUp = button(ToolBar1, "tbCatUp", 2);
    tbCatDown = button(ToolBar1, "tbCatDown", 3);
    leftColumn->addWidget(ToolBar1);

    TaskBand = new TTaskBand(left);
    TaskBand->setObjectName(QStringLiteral("TaskBand"));
    TaskBand->setHeaderHidden(true);
    TaskBand->setRootIsDecorated(true);
    TaskBand->setIconSize(QSize(24, 24));
    // With selection off, the state of the tree rests on the current item, and the category on
    // show is marked in bold by setBold.
    TaskBand->setSelectionMode(QAbstractItemView::NoSelection);
    // Typing the edit key or a call to editItem starts renaming; a double click does not.
    TaskBand->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TaskBand->setItemDelegate(new CaptionDelegate(TaskBand));
    TaskBand->setContextMenuPolicy(Qt::CustomContextMenu);
    leftColumn->addWidget(TaskBand, 1);
    panels->addWidget(left);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("panRight"));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    ToolBar2 = CreateToolBar(
        right, QStringLiteral("ToolBar2"), QSize(23, 22), m_images.get(), m_disabledImages.get());
    tbItemHideShow = button(ToolBar2, "tbItemHideShow", 10);
    tbSep2 = AddToolDividerAction(ToolBar2, QStringLiteral("tbSep2"));
    tbItemDelete = button(ToolBar2, "tbItemDelete", 7);
    AddToolDivider(ToolBar2, QString());
    tbItemDownload = button(ToolBar2, "tbItemDownload", 9);
    rightColumn->addWidget(ToolBar2);
    TemplateBox = new TTemplateBox(right);
    TemplateBox->setObjectName(QStringLiteral("TemplateBox"));
    TemplateBox->SetDirection(TTemplateBoxDirection::tbdVertical);
    TemplateBox->SetCols(6);
    TemplateBox->BorderSize = 6;
    TemplateBox->BorderSpace = 4;
    TemplateBox->SetCaptionVisible(false);
    TemplateBox->SetCaptionHeight(0);
    TemplateBox->MultiSelect = true;
    TemplateBox->CanDrag = true;
    TemplateBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightColumn->addWidget(TemplateBox, 1);
    panels->addWidget(right, 1);

    auto* bottom = new QHBoxLayout;
    btReset = new QPushButton(this);
    btReset->setObjectName(QStringLiteral("btReset"));
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btClose = new QPushButton(this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    bottom->addWidget(btReset);
    bottom->addStretch(1);
    bottom->addWidget(btHelp);
    bottom->addWidget(btClose);
    column->addLayout(bottom);
    // With autoDefault off, Reset and Help do not become the default button when they get the
    // focus, so Enter stays with Close.
    for (QPushButton* b : {btReset, btHelp, btClose})
        b->setAutoDefault(false);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btReset, &QPushButton::clicked, this, [this] { ButtonClick(btReset); });
    connect(btHelp, &QPushButton::clicked, this, [this] { ButtonClick(btHelp); });

    // The package download is offered only where the edition has a download page.
    const bool download = ReadConfigValue(QStringLiteral("download"), QStringLiteral("library"))
        == QLatin1String("1");
    tbItemDownload->setVisible(download);
    tbSep2->setVisible(download);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        PopupMenu->setLayoutDirection(Qt::RightToLeft);
    struct Position {
        int tag;
        int image;
    };
    // The tag names the command for ButtonClick and the half of the menu for ShowPopupGroup: below
    // 512 for categories, from 512 for templates. A remainder of 99 after division by 256 marks a
    // separator, as in 355 = 256 + 99 and 611 = 512 + 99. UpdateButtons addresses PopupItems by
    // position, so inserting or moving an entry means changing its indexes as well.
    const Position positions[12] = {{256, 0}, {257, 1}, {258, 4}, {355, -1}, {259, 2}, {260, 3},
        {512, -1}, {513, -1}, {611, -1}, {514, 10}, {611, -1}, {515, 7}};
    for (int i = 0; i < 12; ++i) {
        const Position& p = positions[i];
        QAction* action = nullptr;
        if (p.tag % 256 == 99) {
            action = PopupMenu->addSeparator();
        } else {
            action = PopupMenu->addAction(p.image >= 0 ? icon(p.image) : QIcon(), QString());
            connect(action, &QAction::triggered, this, [this, action] { ButtonClick(action); });
        }
        // Separators get their tag too, so that ShowPopupGroup can hide them along with their
        // half.
        action->setData(p.tag);
        PopupItems[std::size_t(i)] = action;
    }
    TemplateBox->PopupMenu = PopupMenu;
    // One menu serves both the tree and the template box; the cursor's place at the moment of
    // opening tells which half applies.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        ShowPopupGroup(TaskBand->rect().contains(TaskBand->mapFromGlobal(QCursor::pos())));
    });
    connect(TaskBand, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        ShowPopupGroup(true);
        PopupMenu->popup(TaskBand->viewport()->mapToGlobal(position));
    });

    // Reached when the user opens a group. Code that expands one itself sets m_byCode and calls
    // TaskBandGroupExpand directly where a load is wanted.
    connect(TaskBand, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_byCode && !item->parent())
            TaskBandGroupExpand(item);
    });
    // Groups are not collapsed by the user: only opening another group closes one.
    connect(TaskBand, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_byCode && !item->parent()) {
            // Opening the group again would emit itemExpanded, and without the flag that would
            // save and reload the whole group.
            m_byCode = true;
            item->setExpanded(true);
            m_byCode = false;
        }
    });
    // A click anywhere on a closed group's header opens it. m_byCode is not set, so the
    // itemExpanded handler does the loading.
    connect(TaskBand, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!item->parent() && !item->isExpanded())
            item->setExpanded(true);
    });
    connect(TaskBand, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            TaskBandItemSelectionChanged(current, previous);
        });
    // itemChanged also comes for font changes, so setBold leads here too; TaskBandItemEditEnd then
    // merely copies unchanged values.
    connect(TaskBand, &QTreeWidget::itemChanged, this,
        [this](QTreeWidgetItem* item) { TaskBandItemEditEnd(item); });
    // Templates can be moved only to another category of the loaded group: the bold one already
    // shows them, and the catalogue holds no other group's categories. An empty selection leaves
    // nothing to move.
    TaskBand->CanDropOn = [this](QTreeWidgetItem* item) {
        return isCategory(item) && item != m_boldItem && groupIndexOf(item) == m_loadedGroup
            && TemplateBox->Selection().GetCount() > 0;
    };
    // The move runs after the drag has ended, outside the drag's own event loop.
    TaskBand->Dropped = [this](QTreeWidgetItem* item) {
        // The id is kept instead of the item, because the queued call runs later and the item
        // might have been deleted by then.
        const QString id = idOf(item);
        QMetaObject::invokeMethod(
            this, [this, id] { MoveSelectedTemplates(id); }, Qt::QueuedConnection);
    };
    connect(TemplateBox, &TTemplateBox::SelectTemplate, this, [this] { UpdateButtons(); });
    // A double click on a template passes the box itself as sender, which ButtonClick treats like
    // the hide and show button.
    connect(TemplateBox, &TTemplateBox::DblClick, this, [this] { ButtonClick(TemplateBox); });
}

QTreeWidgetItem* TfrmTemplateManager::GroupItem(int index) const
{
    return index >= 0 && index < TaskBand->topLevelItemCount() ? TaskBand->topLevelItem(index)
                                                               : nullptr;
}

// Null when nothing or a group header is current, so callers that get an item may use its parent
// without a check.
QTreeWidgetItem* TfrmTemplateManager::FocusedItem() const
{
    QTreeWidgetItem* item = TaskBand->currentItem();
    return isCategory(item) ? item : nullptr;
}

// Works for a header as well as for a category; a null item gives -1.
int TfrmTemplateManager::groupIndexOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    const QTreeWidgetItem* group = item->parent() ? item->parent() : item;
    return TaskBand->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(group));
}

// The flag stops the itemCollapsed handler, which would otherwise open the group again at once.
void TfrmTemplateManager::collapseByCode(QTreeWidgetItem* group)
{
    m_byCode = true;
    group->setExpanded(false);
    m_byCode = false;
}

// Moves the bold mark from the old category to the new one; null just removes it. m_boldItem is
// dereferenced here, so it must be reset before its item is deleted, as DeleteCategory and
// LoadGroups do.
void TfrmTemplateManager::setBold(QTreeWidgetItem* item)
{
    if (m_boldItem && m_boldItem != item) {
        QFont font = m_boldItem->font(0);
        font.setBold(false);
        m_boldItem->setFont(0, font);
    }
    m_boldItem = item;
    if (item) {
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
    }
}

// Marks the category and fills the box with its templates. The id is looked up in the box's
// catalogue, so the item must belong to the loaded group.
void TfrmTemplateManager::showCategoryOf(QTreeWidgetItem* item)
{
    setBold(item);
    TemplateBox->ShowCategoryById(idOf(item), true, QString());
}

// Replaces the box's catalogue with that of one group. The sources are read in order: the
// installed templates, the user's folder, then the style's category file, which is applied last
// because it arranges what the first two brought in. Unsaved changes to the previous group are not
// looked after here; TaskBandGroupExpand saves them beforehand.
void TfrmTemplateManager::loadCatalogue(int group)
{
    const QString word = groupWord(group);
    const TFBFormatEntry& middle = m_edit.BookFormat.Kinds[dpMiddle];
    TemplateBox->TemplateWidthMM = middle.Width / 2;
    TemplateBox->TemplateHeightMM = middle.Height;
    TTemplateCatalogue& catalogue = TemplateBox->Catalogue();
    catalogue.LanguageIndex = GetLanguageIndex();
    catalogue.LoadTemplates(QLatin1Char('{') + word + QLatin1Char('}'),
        ExpandVirtualPath(QStringLiteral("{style}")), QString(), word, word);
    catalogue.AddFromFolder(QStringLiteral("{_") + word + QLatin1Char('}'), word, QString(), true);
    // For the style "Classic" and group 0 this is "{_cover}\Classic.data", the same file that
    // SaveCategoryFile writes. Without a style name no arrangement is read or saved.
    if (!m_edit.StyleName.isEmpty())
        catalogue.ApplyCategoryFile(QStringLiteral("{_") + word + QStringLiteral("}\\")
            + m_edit.StyleName + QStringLiteral(".data"));
    m_loadedGroup = group;
    m_categoriesDeleted = false;
    // What the category file holds as loaded, to tell a change from none when it is saved.
    std::vector<CategoryRow> rows;
    const TTemplateCategories& categories = catalogue.Categories();
    for (int i = 0; i < categories.GetCount(); ++i) {
        const TTemplateCategoryItem* category = categories.GetItem(i);
        rows.push_back({category->Id, category->Listed, category->Caption});
    }
    // Built by the same function that SaveCategoryFile uses, so that the two lists can be compared
    // directly.
    m_loadedEntries = categoryFileEntries(rows);
}

// Loads the group's catalogue just to list its categories in the tree. The next group's load
// replaces it, so the group to be shown has to be loaded again by TaskBandGroupExpand.
void TfrmTemplateManager::LoadTemplateGroup(
    int imageIndex, const QString& caption, const QString& word)
{
    const int group = std::max(
        0, int(std::find_if(std::begin(kGroups), std::end(kGroups), [&word](const char* g) {
            return word == QLatin1String(g);
        }) - std::begin(kGroups)));
    loadCatalogue(group);
    auto* item = new QTreeWidgetItem(TaskBand);
    item->setText(0, caption);
    item->setIcon(0, QIcon(QPixmap::fromImage(m_groupImages->Image(imageIndex))));
    item->setData(0, kTagRole, imageIndex);
    // A header can be clicked but not renamed or ticked; those flags are given to the categories
    // only.
    item->setFlags(Qt::ItemIsEnabled);
    const TTemplateCategories& categories = TemplateBox->Catalogue().Categories();
    // A group without any category stays in the tree but out of sight, so that the top-level
    // positions keep matching kGroups.
    item->setHidden(categories.GetCount() == 0);
    // Each value set below would emit itemChanged and run TaskBandItemEditEnd on a half-filled
    // item.
    const QSignalBlocker block(TaskBand);
    for (int i = 0; i < categories.GetCount(); ++i) {
        const TTemplateCategoryItem* category = categories.GetItem(i);
        auto* child = new QTreeWidgetItem(item);
        child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
            | Qt::ItemIsUserCheckable);
        child->setText(0, category->Caption);
        child->setCheckState(0, category->Listed ? Qt::Checked : Qt::Unchecked);
        child->setData(0, kIdRole, category->Id);
        child->setData(0, kTagRole, i);
    }
}

// Rebuilds the whole tree and opens the group asked for; an index without a group opens none.
// Items from before the call are deleted, so no pointer to one may be kept across it.
void TfrmTemplateManager::LoadGroups(int groupIndex)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TaskBand->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(TaskBand);
        // Reset along with the items it could point to. The signals are blocked because clearing
        // changes the current item, which would otherwise reach the selection handler.
        m_boldItem = nullptr;
        TaskBand->clear();
    }
    m_loadedGroup = -1;
    TemplateBox->Clear();
    // Three captions separated by ";", the first of which may hold two variants separated by "|":
    // from "A|B;C;D" product code 3 takes "B" and other codes take "A". An empty text still splits
    // into one empty part, so cover[0] exists.
    const QStringList captions = Text(QStringLiteral("TxtGroups")).split(u';');
    const QStringList cover = captions.value(0).split(u'|');
    const QString coverCaption = m_edit.ProductCode == 3 && cover.size() > 1 ? cover[1] : cover[0];
    LoadTemplateGroup(0, coverCaption, QStringLiteral("cover"));
    LoadTemplateGroup(1, captions.value(1), QStringLiteral("background"));
    LoadTemplateGroup(2, captions.value(2), QStringLiteral("layout"));
    for (int i = 0; i < TaskBand->topLevelItemCount(); ++i)
        collapseByCode(TaskBand->topLevelItem(i));
    if (QTreeWidgetItem* group = GroupItem(groupIndex)) {
        // With the flag set, the expansion signal does not load the group, and the direct call
        // below does so exactly once.
        m_byCode = true;
        group->setExpanded(true);
        m_byCode = false;
        TaskBandGroupExpand(group);
    }
    TaskBand->setUpdatesEnabled(true);
    UpdateButtons();
    QApplication::restoreOverrideCursor();
}

// Makes a group the loaded one and closes the others. Also called for a group that is already
// open, to read it afresh after a download.
void TfrmTemplateManager::TaskBandGroupExpand(QTreeWidgetItem* group)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Must come before loadCatalogue: it needs the old group's catalogue, m_loadedGroup and
    // focused category, all of which are replaced below.
    SaveCategoryFile();
    TemplateBox->BeginUpdate();
    loadCatalogue(TaskBand->indexOfTopLevelItem(group));
    TemplateBox->EndUpdate(true);
    for (int i = 0; i < TaskBand->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = TaskBand->topLevelItem(i);
        QFont font = other->font(0);
        font.setBold(other == group);
        other->setFont(0, font);
        // Keeps at most one group open, matching the single catalogue in the box.
        if (other != group)
            collapseByCode(other);
    }
    if (group->childCount() > 0) {
        {
            // The category is shown by the explicit call below, which also works when the first
            // child was current already and no change would be signalled.
            const QSignalBlocker block(TaskBand);
            TaskBand->setCurrentItem(group->child(0));
        }
        showCategoryOf(group->child(0));
    } else {
        setBold(nullptr);
    }
    UpdateButtons();
    QApplication::restoreOverrideCursor();
}

void TfrmTemplateManager::TaskBandItemSelectionChanged(
    QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    Q_UNUSED(previous);
    // A category of another group is ignored, because its id would be looked up in the wrong
    // catalogue: ids are letters that groups can share.
    if (isCategory(current) && groupIndexOf(current) == m_loadedGroup)
        showCategoryOf(current);
    UpdateButtons();
}

// Copies the caption and tick of an edited category into the catalogue. It runs for every
// itemChanged signal, not just after an edit.
void TfrmTemplateManager::TaskBandItemEditEnd(QTreeWidgetItem* item)
{
    // The group test is needed when another group has been loaded: setBold then changes the old
    // group's item, whose id could match a category of the new catalogue.
    if (!isCategory(item) || groupIndexOf(item) != m_loadedGroup)
        return;
    if (TTemplateCategoryItem* category = TemplateBox->Catalogue().Categories().Find(idOf(item))) {
        category->Caption = item->text(0);
        category->Listed = item->checkState(0) == Qt::Checked;
    }
}

// Adds a category to the group of the focused one, so a category must have the focus. The new item
// becomes current, which shows its empty page, and its caption is opened for editing; an empty
// entry leaves the default caption.
void TfrmTemplateManager::NewCategory()
{
    QTreeWidgetItem* focused = FocusedItem();
    if (!focused)
        return;
    QTreeWidgetItem* group = focused->parent();
    TTemplateCategories& categories = TemplateBox->Catalogue().Categories();
    QString id;
    // Takes the first letter not in use: with A, B and D present the new id is C. Gaps left by
    // deleted categories are thereby filled, and 26 is the limit.
    for (char letter = 'A'; letter <= 'Z' && id.isEmpty(); ++letter)
        if (!categories.Find(QString(QLatin1Char(letter))))
            id = QString(QLatin1Char(letter));
    if (group->childCount() > 25 || id.isEmpty()) {
        ask(QStringLiteral("MsgTooManyGroups"), mtError, mbOK);
        return;
    }
    const QString caption = Text(QStringLiteral("TxtNewCategory"));
    TTemplateCategoryItem* category = categories.Add(id, caption);
    // Not fixed, so that DeleteCategory will accept it later.
    category->Fixed = false;
    category->Listed = true;
    QTreeWidgetItem* item = nullptr;
    {
        // Blocked until the item has its id and tick; the handlers find the category by that id.
        const QSignalBlocker block(TaskBand);
        item = new QTreeWidgetItem(group);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
            | Qt::ItemIsUserCheckable);
        item->setText(0, caption);
        item->setCheckState(0, Qt::Checked);
        item->setData(0, kIdRole, id);
        item->setData(0, kTagRole, categories.IndexOf(category));
    }
    TaskBand->setCurrentItem(item);
    TaskBand->editItem(item, 0);
}

// Deletes the focused category after a question; a fixed one is refused with a message. The
// neighbour that moves into its place is shown next.
void TfrmTemplateManager::DeleteCategory()
{
    QTreeWidgetItem* focused = FocusedItem();
    if (!focused)
        return;
    TTemplateCategories& categories = TemplateBox->Catalogue().Categories();
    TTemplateCategoryItem* category = categories.Find(idOf(focused));
    if (category && category->Fixed) {
        ask(QStringLiteral("MsgCategoryDeleteNo"), mtError, mbOK);
        return;
    }
    if (ask(QStringLiteral("MsgCategoryDelete"), mtWarning, mbOK | mbCancel) != mrOk)
        return;
    QTreeWidgetItem* group = focused->parent();
    const int position = group->indexOfChild(focused);
    TaskBand->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(TaskBand);
        // The item is about to be deleted and setBold would otherwise write to it.
        if (m_boldItem == focused)
            m_boldItem = nullptr;
        // The box shows the category's thumbnails: they go before their entries do.
        TemplateBox->Clear();
        delete focused;
        if (category)
            categories.Delete(category);
    }
    // Lets SaveCategoryFile write even if no category is left to have the focus.
    m_categoriesDeleted = true;
    // The same position now holds the following category; when the last was deleted, the new last
    // one is taken. Deleting position 2 of three leaves two, and min(2, 1) gives 1.
    QTreeWidgetItem* next = group->childCount() > 0
        ? group->child(std::min(position, group->childCount() - 1))
        : nullptr;
    {
        const QSignalBlocker block(TaskBand);
        TaskBand->setCurrentItem(next);
    }
    if (next)
        showCategoryOf(next);
    else
        setBold(nullptr);
    TaskBand->setUpdatesEnabled(true);
}

// Shifts the focused category by step places, -1 up and 1 down, and does nothing at either end.
// Only the tree is reordered; the catalogue keeps its order, and SaveCategoryFile numbers the rows
// as they stand in the tree.
void TfrmTemplateManager::MoveCategory(int step)
{
    QTreeWidgetItem* focused = FocusedItem();
    if (!focused)
        return;
    QTreeWidgetItem* group = focused->parent();
    const int from = group->indexOfChild(focused);
    const int to = from + step;
    if (to < 0 || to >= group->childCount())
        return;
    TaskBand->setUpdatesEnabled(false);
    {
        // Taking the item out makes another one current for a moment, which would load that
        // category into the box. The item itself survives the move, so m_boldItem stays valid.
        const QSignalBlocker block(TaskBand);
        group->takeChild(from);
        group->insertChild(to, focused);
        TaskBand->setCurrentItem(focused);
    }
    TaskBand->setUpdatesEnabled(true);
}

void TfrmTemplateManager::HideShowTemplates()
{
    TSelectionManager& selection = TemplateBox->Selection();
    if (selection.GetCount() == 0)
        return;
    TemplateBox->BeginUpdate();
    int balance = 0;
    // Each hidden template counts 1 and each visible one -1. Two hidden and one visible give 1, so
    // all three are shown; one of each gives 0 and both are hidden.
    for (int i = 0; i < selection.GetCount(); ++i)
        balance += selection.GetItem(i)->GetVisible() ? -1 : 1;
    // More hidden than visible: show them all; otherwise (a tie too) hide them all.
    for (int i = 0; i < selection.GetCount(); ++i)
        selection.GetItem(i)->SetVisible(balance > 0);
    TemplateBox->EndUpdate(false);
    TemplateBox->viewport()->update();
}

// Acts on the current template alone, even when several are selected. Templates that belong to the
// library cannot be deleted.
void TfrmTemplateManager::DeleteTemplate()
{
    TTemplateThumb* current = TemplateBox->Selection().Current;
    if (!current || current->IsLibraryTemplate())
        return;
    if (ask(QStringLiteral("MsgItemDelete"), mtWarning, mbYes | mbNo) == mrYes)
        TemplateBox->DeleteTemplate(current);
}

// Moves the selected templates to another category of the same catalogue and takes their
// thumbnails out of the box, which still shows the source category.
void TfrmTemplateManager::MoveSelectedTemplates(const QString& targetId)
{
    TSelectionManager& selection = TemplateBox->Selection();
    TTemplateCatalogue& catalogue = TemplateBox->Catalogue();
    TemplateBox->BeginUpdate();
    // Works on the first entry until none is left, so each pass must shorten the selection; the
    // loop relies on RemoveThumb to deselect the thumbnail.
    while (selection.GetCount() > 0) {
        TTemplateThumb* thumb = selection.GetItem(0);
        TZTTemplate* entry = thumb->Template();
        // A selected thumbnail that is not in the box is just deselected; leaving it selected
        // would make this loop endless.
        if (TemplateBox->IndexOf(thumb) < 0) {
            selection.Remove(thumb);
            continue;
        }
        // Read before RemoveThumb, so that the thumbnail is not touched after its removal.
        const QString from = entry ? entry->Category : QString();
        TemplateBox->RemoveThumb(thumb, false, false);
        if (entry)
            catalogue.MoveTemplate(from, targetId, entry);
    }
    // Its thumbnail may be one of those just removed, and UpdateButtons looks at this pointer
    // next.
    selection.Current = nullptr;
    TemplateBox->EndUpdate(true);
    UpdateButtons();
}

// The common entry for toolbar actions, menu items, push buttons and the box's double click.
// Toolbar actions and widgets are recognised by pointer, menu items by the tag in their data;
// anything without data has the tag 0, which matches no command.
void TfrmTemplateManager::ButtonClick(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    const int tag = action && action->data().isValid() ? action->data().toInt() : 0;
    if (sender == tbCatNew || tag == 256)
        NewCategory();
    else if (sender == tbCatDelete || tag == 257)
        DeleteCategory();
    else if (sender == tbCatRename || tag == 258) {
        if (QTreeWidgetItem* item = FocusedItem())
            TaskBand->editItem(item, 0);
    } else if (sender == tbCatUp || tag == 259)
        MoveCategory(-1);
    else if (sender == tbCatDown || tag == 260)
        MoveCategory(1);
    else if (sender == tbItemHideShow || sender == TemplateBox || tag == 514)
        HideShowTemplates();
    else if (sender == tbItemDelete || tag == 515)
        DeleteTemplate();
    // Opening the group again reads its folders anew, so that installed templates appear.
    // TaskBandGroupExpand first saves pending changes and afterwards shows the group's first
    // category.
    if (sender == tbItemDownload && DownloadTemplates()) {
        QTreeWidgetItem* item = FocusedItem();
        if (QTreeWidgetItem* group = item ? item->parent() : GroupItem(m_loadedGroup))
            TaskBandGroupExpand(group);
    }
    if (tag == 512)
        TemplateBox->Selection().SelectAll();
    else if (tag == 513)
        TemplateBox->Selection().SelectNone();
    if (sender == btReset)
        ResetTemplateLibrary();
    else if (sender == btHelp)
        ShowHelp(QStringLiteral("templatemanager"));
    UpdateButtons();
}

// Opens the download page for the focused category's group, or for the loaded group if no category
// has the focus. With OnlyOnClose the answer reflects how the page was closed, not whether a
// package was installed.
bool TfrmTemplateManager::DownloadTemplates()
{
    QTreeWidgetItem* item = FocusedItem();
    const int group = item ? groupIndexOf(item) : m_loadedGroup;
    TLibraryDownloadCaller caller;
    caller.Text = [this](const QString& key) { return Text(key); };
    // Looks in the catalogue as loaded now, so a category that came with the package is not found;
    // the empty answer makes the message use its id.
    caller.CategoryCaption = [this](const QString& id) {
        const TTemplateCategoryItem* category = TemplateBox->Catalogue().Categories().Find(id);
        return category ? category->Caption : QString();
    };
    caller.ProductText = m_edit.GetProductText();
    // With no group at all the index -1 is raised to 0, and the page for "cover" is opened.
    return ShowLibraryDownloadPage(
        caller, m_edit.Format, groupWord(std::max(group, 0)), TDownloadResult::OnlyOnClose);
}

// After a confirmation the user's files are deleted and the tree is rebuilt with the same group
// open. If the library folder is refused, the dialog stays as it was.
void TfrmTemplateManager::ResetTemplateLibrary()
{
    if (ask(QStringLiteral("MsgReset"), mtWarning, mbOK | mbCancel) != mrOk)
        return;
    // The group's index is taken now, because LoadGroups deletes the items it is worked out from.
    QTreeWidgetItem* item = FocusedItem();
    const int group = item ? groupIndexOf(item) : m_loadedGroup;
    if (!ResetUserLibraryFiles()) {
        DebugLog(QStringLiteral("Template library reset refused: no user library folder"));
        return;
    }
    // Nothing of the old arrangement may be saved back over the reset files.
    {
        const QSignalBlocker block(TaskBand);
        TaskBand->setCurrentItem(nullptr);
    }
    // SaveCategoryFile returns at once for a negative group.
    m_loadedGroup = -1;
    LoadGroups(group);
}

// Turns category rows and changed templates into key and value pairs in file order. Two rows give
// "count" with 2, then "0" and "1" with one line each, then "templates/" plus the name for each
// modified template; a hidden one in category B has the value "B;0". Order counts, so moving a
// category alone makes the list differ from the loaded one.
TfrmTemplateManager::CategoryFileEntries TfrmTemplateManager::categoryFileEntries(
    const std::vector<CategoryRow>& rows) const
{
    const TTemplateCatalogue& catalogue = TemplateBox->Catalogue();
    const TTemplateCategories& categories = catalogue.Categories();
    CategoryFileEntries entries;
    entries.emplace_back(QStringLiteral("count"), QByteArray::number(qsizetype(rows.size())));
    for (size_t n = 0; n < rows.size(); ++n) {
        // The row has no fixed mark, so it is fetched from the catalogue; a category not found
        // there counts as not fixed.
        const TTemplateCategoryItem* category = categories.Find(rows[n].Id);
        entries.emplace_back(QString::number(n),
            catalogue.CategoryFileLine(
                rows[n].Id, rows[n].Listed, category && category->Fixed, rows[n].Caption));
    }
    for (int c = 0; c < categories.GetCount(); ++c) {
        const TTemplateCategoryItem* category = categories.GetItem(c);
        for (int i = 0; i < category->GetCount(); ++i) {
            const TZTTemplate* entry = category->GetTemplate(i);
            // Entries of a "LIB " library have no file name to be found by again.
            if (entry->Modified && !entry->Name.isEmpty())
                entries.emplace_back(QStringLiteral("templates/") + entry->Name,
                    entry->Category.toUtf8() + ';' + (entry->Visible ? "1" : "0"));
        }
    }
    return entries;
}

// Writes the loaded group's arrangement if it differs from what was loaded or last saved. It
// depends on the tree, the catalogue and m_loadedGroup still belonging together, so it must run
// before any of them is replaced. After a successful save m_loadedEntries is brought up to date,
// and a second call writes nothing.
void TfrmTemplateManager::SaveCategoryFile()
{
    if (m_loadedGroup < 0 || m_edit.StyleName.isEmpty())
        return;
    QTreeWidgetItem* group = GroupItem(m_loadedGroup);
    QTreeWidgetItem* focused = FocusedItem();
    // Saved while a category of the group has the focus, and also when the last one was
    // deleted: its custom files are gone, so the file must not keep naming it.
    if (!group || (!(focused && focused->parent() == group) && !m_categoriesDeleted))
        return;
    // Rows come from the tree and not from the catalogue, since the order made by MoveCategory
    // exists only there.
    std::vector<CategoryRow> rows;
    for (int n = 0; n < group->childCount(); ++n) {
        const QTreeWidgetItem* item = group->child(n);
        rows.push_back({idOf(item), item->checkState(0) == Qt::Checked, item->text(0)});
    }
    const CategoryFileEntries entries = categoryFileEntries(rows);
    // Only a change is written: the captions shown are those of this language, and a file
    // written without one would hand them to every other.
    if (entries == m_loadedEntries)
        return;
    const QString word = groupWord(m_loadedGroup);
    const QString file = ExpandToNativePath(QStringLiteral("{_") + word + QStringLiteral("}\\")
        + m_edit.StyleName + QStringLiteral(".data"));
    ForceFolders(QFileInfo(file).absolutePath());
    ini::IniFile ini(ini::IniCodePage::latin1());
    ini.setText(QStringLiteral("common"), QStringLiteral("version"), QStringLiteral("1"));
    ini.setText(
        QStringLiteral("common"), QStringLiteral("type"), QStringLiteral("customtemplates"));
    const QString templates = QStringLiteral("templates/");
    // The prefix decides the section: "templates/x" becomes the key "x" under templates, while
    // "count" and the row numbers go under categories.
    for (const auto& [key, value] : entries) {
        if (key.startsWith(templates))
            ini.setValue(QStringLiteral("templates"), key.mid(templates.size()), value);
        else
            ini.setValue(QStringLiteral("categories"), key, value);
    }
    // Written beside the old file and renamed over it: a failed write keeps the old one.
    if (ini.save(file))
        m_loadedEntries = entries;
    else
        DebugLog(QStringLiteral("Category file not saved: %1 (%2)").arg(file, ini.errorString()));
}

// Shows one half of the menu and hides the other. The separators follow their half, as 355 lies
// below 512 and 611 above it.
void TfrmTemplateManager::ShowPopupGroup(bool taskBand)
{
    for (QAction* item : PopupItems) {
        const int tag = item->data().toInt();
        item->setVisible(taskBand ? tag < 512 : tag >= 512);
    }
    UpdateButtons();
}

// Derives the enabled state of buttons and menu items from the focused category and the selection.
// Code that changes either without a signal must call it afterwards.
void TfrmTemplateManager::UpdateButtons()
{
    QTreeWidgetItem* focused = FocusedItem();
    const int position = focused ? focused->parent()->indexOfChild(focused) : -1;
    tbCatNew->setEnabled(focused);
    tbCatDelete->setEnabled(focused);
    tbCatRename->setEnabled(focused);
    // Of three categories the first can only go down (0 < 2) and the last, at position 2, only up.
    tbCatUp->setEnabled(focused && position > 0);
    tbCatDown->setEnabled(focused && position < focused->parent()->childCount() - 1);
    TTemplateThumb* current = TemplateBox->Selection().Current;
    // IndexOf is asked first, so a current thumbnail that is no longer in the box is not
    // dereferenced.
    tbItemDelete->setEnabled(
        current && TemplateBox->IndexOf(current) >= 0 && !current->IsLibraryTemplate());
    const bool selected = TemplateBox->Selection().GetCount() > 0;
    tbItemHideShow->setEnabled(selected);
    // The numbers are positions in FormCreate's table: 3, 8 and 10 are separators, and 6, which
    // selects everything, stays enabled at all times.
    PopupItems[0]->setEnabled(tbCatNew->isEnabled());
    PopupItems[1]->setEnabled(tbCatDelete->isEnabled());
    PopupItems[2]->setEnabled(tbCatRename->isEnabled());
    PopupItems[4]->setEnabled(tbCatUp->isEnabled());
    PopupItems[5]->setEnabled(tbCatDown->isEnabled());
    PopupItems[7]->setEnabled(selected);
    PopupItems[9]->setEnabled(tbItemHideShow->isEnabled());
    PopupItems[11]->setEnabled(tbItemDelete->isEnabled());
}

void TfrmTemplateManager::keyPressEvent(QKeyEvent* event)
{
    // Esc keeps the arrangement like the close button; F1 is the help button.
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Runs the manager modally and saves the group that is loaded at the end, whichever way the dialog
// was closed. The return value is true in every case and says nothing about changes.
bool ShowTemplateManager(TFBEdit& edit, int groupIndex, QWidget* parent)
{
    {
        TfrmTemplateManager dialog(edit, parent);
        dialog.LoadGroups(groupIndex);
        dialog.exec();
        // Must run while the dialog exists, since it reads the tree. Groups visited earlier were
        // saved when the next one was opened.
        dialog.SaveCategoryFile();
    }
    // Placed after the inner block, so the dialog is already destroyed when the waiting events are
    // handled.
    QCoreApplication::processEvents();
    return true;
}

} // namespace albumen
