#include "shell/folders/FolderTree.h"
#include "foundation/ui/Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidgetItemIterator>

namespace albumen {

namespace {

QString cleanFolder(const QString& folder)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

// True when `folder` is `base` or lies below it.
bool isSameOrBelow(const QString& folder, const QString& base)
{
    if (folder == base)
        return true;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return folder.startsWith(prefix);
}

QStringList subFolders(const QString& folder)
{
    // Hidden and dot folders stay out, as in a file manager's default view.
    return QDir(folder).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
}

// True for the nodes an owner put under a folder node (its tagged nodes, favourites).
bool isOwnersNode(const QTreeWidgetItem* item)
{
    return TFolderTree::Tag(item) != 0 || TFolderTree::IsFavorite(item);
}

// The folders that an owner's node under `item` shows already: listing them again as plain
// sub-folders would show one place twice.
QStringList ownersFolders(const QTreeWidgetItem* item)
{
    QStringList folders;
    for (int i = 0; i < item->childCount(); ++i)
        if (TFolderTree::Tag(item->child(i)) != 0 && !TFolderTree::IsFavorite(item->child(i)))
            folders << TFolderTree::Path(item->child(i));
    return folders;
}

} // namespace

std::optional<TMountEntry> ParseMountInfoLine(QByteArrayView line)
{
    // "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext3 /dev/root rw": the optional
    // fields end at a lone "-", which is followed by the type and the source.
    const QList<QByteArray> fields = line.trimmed().toByteArray().split(' ');
    const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"));
    if (separator < 6 || separator + 2 >= fields.size())
        return std::nullopt;
    // The kernel writes blanks, tabs, line breaks and backslashes of a path as octal escapes.
    QByteArray mountPoint;
    const QByteArray& escaped = fields[4];
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        bool octal = false;
        const int code = escaped[i] == '\\' && i + 3 < escaped.size()
            ? escaped.mid(i + 1, 3).toInt(&octal, 8)
            : 0;
        if (octal && code < 256) {
            mountPoint += char(code);
            i += 3;
        } else {
            mountPoint += escaped[i];
        }
    }
    return TMountEntry{QFile::decodeName(mountPoint), fields[separator + 1], fields[separator + 2]};
}

bool IsExtraDiskFolder(const TMountEntry& mount)
{
    // The system's own file systems, also where the system or a program mounts them below
    // the disks' folders: memory, kernel and container file systems, the placeholders of
    // the automounter (the disk itself appears over them once it is mounted) and the
    // packages of snap. Everything else a person mounted there is a disk: a stick, a disk
    // image on a loop device, a share of the network or a FUSE file system.
    static const QSet<QByteArray> systemTypes{"tmpfs", "ramfs", "overlay", "proc", "sysfs",
        "cgroup", "cgroup2", "devtmpfs", "devpts", "mqueue", "securityfs", "debugfs", "tracefs",
        "pstore", "bpf", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "autofs", "efivarfs",
        "nsfs", "rpc_pipefs", "selinuxfs", "fuse.lxcfs", "fuse.gvfsd-fuse", "fuse.portal"};
    if (systemTypes.contains(mount.fileSystemType))
        return false;
    if (mount.fileSystemType == "squashfs"
        && (mount.source.contains("/snapd/") || mount.source.endsWith(".snap")))
        return false;
    const QString root = cleanFolder(mount.mountPoint);
    const QStringList parts = root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // /mnt/<disk>, /media/<disk>, /media/<user>/<disk>, /run/media/<user>/<disk>.
    if (parts.value(0) == QLatin1String("mnt"))
        return parts.size() == 2;
    if (parts.value(0) == QLatin1String("media"))
        return parts.size() == 2 || parts.size() == 3;
    if (parts.value(0) == QLatin1String("run") && parts.value(1) == QLatin1String("media"))
        return parts.size() == 4;
    return false;
}

QStringList ExtraDiskFolders(const QString& mountInfoFile)
{
    // Read from the kernel's table rather than asked of each file system: a share whose
    // server is gone must not hold up the panel.
    QStringList folders;
    QFile table(mountInfoFile);
    if (!table.open(QIODevice::ReadOnly))
        return folders;
    for (const QByteArray& line : table.readAll().split('\n'))
        if (const std::optional<TMountEntry> mount = ParseMountInfoLine(line))
            if (IsExtraDiskFolder(*mount))
                folders << cleanFolder(mount->mountPoint);
    folders.removeDuplicates();
    return folders;
}

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("VET"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    // Deep folders keep their whole names: the column grows with the widest row shown and
    // the tree scrolls sideways, as a column squeezed to the panel would leave "..." alone.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        ListChildren(item);
        const QString path = Path(item);
        if (IsFileSystem(item) && !IsFavorite(item) && QFileInfo(path).isDir())
            watcher_.addPath(path);
    });
    connect(this, &QTreeWidget::itemCollapsed, this,
        [this](QTreeWidgetItem* item) { collapsed(item); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
        [this](const QString& folder) { refreshFolder(folder); });
    connect(this, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current) { emit FocusChanged(current); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (settingUp_ || !IsFavorite(item))
            return;
        const QString file = Path(item);
        if (item->text(0) != QFileInfo(file).fileName())
            emit FavoriteRenamed(item, file, item->text(0));
    });
}

int TFolderTree::Tag(const QTreeWidgetItem* item)
{
    return item ? item->data(0, TagRole).toInt() : 0;
}

QString TFolderTree::Path(const QTreeWidgetItem* item)
{
    return item ? item->data(0, PathRole).toString() : QString();
}

bool TFolderTree::IsFileSystem(const QTreeWidgetItem* item)
{
    return item && item->data(0, FileSystemRole).toBool();
}

bool TFolderTree::IsFavorite(const QTreeWidgetItem* item)
{
    return item && item->data(0, FavoriteRole).toBool();
}

QTreeWidgetItem* TFolderTree::makeFolderItem(const QString& folder, int tag, const QString& caption)
{
    auto* item = new QTreeWidgetItem;
    QString text = caption.isEmpty() ? folderCaptions_.value(cleanFolder(folder)) : caption;
    if (text.isEmpty()) {
        text = QFileInfo(folder).fileName();
        if (text.isEmpty())
            text = folder;
    }
    item->setText(0, text);
    item->setData(0, PathRole, folder);
    item->setData(0, TagRole, tag);
    item->setData(0, FileSystemRole, true);
    item->setData(0, ListedRole, false);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void TFolderTree::SetFolderCaptions(const QHash<QString, QString>& captions)
{
    folderCaptions_.clear();
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty())
            folderCaptions_.insert(cleanFolder(it.key()), it.value());
    const QSignalBlocker block(this);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (!IsFileSystem(item) || IsFavorite(item))
            continue;
        const QString folder = Path(item);
        const QString caption = folderCaptions_.value(folder);
        if (!caption.isEmpty())
            item->setText(0, caption);
    }
}

void TFolderTree::BuildShellBranch()
{
    const QSignalBlocker block(this);
    settingUp_ = true;
    if (desktop_)
        delete desktop_;
    desktop_ = new QTreeWidgetItem;
    // Like every caption, in the program's language (no translation of Qt's reaches it).
    const QString desktop
        = LanguageText(QStringLiteral("LanguageSource"), QStringLiteral("TxtDesktop"));
    desktop_->setText(
        0, desktop.isEmpty() || desktop.startsWith(u'$') ? QStringLiteral("Desktop") : desktop);
    desktop_->setData(0, TagRole, 0);
    desktop_->setData(0, FileSystemRole, false);
    desktop_->setData(0, ListedRole, true);
    desktop_->setIcon(0, style()->standardIcon(QStyle::SP_DesktopIcon));
    desktop_->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    insertTopLevelItem(0, desktop_);

    QStringList tops;
    const QString home = cleanFolder(QDir::homePath());
    tops << home;
    const QString pictures
        = cleanFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        tops << pictures;
    tops << QStringLiteral("/");
    // Removable and extra disks; the system's own mounts (proc, run, boot...) stay out.
    tops << ExtraDiskFolders(QStringLiteral("/proc/self/mountinfo"));
    tops.removeDuplicates();
    for (const QString& folder : tops) {
        QTreeWidgetItem* item = makeFolderItem(folder, 0, QString());
        if (folder == QLatin1String("/"))
            item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        desktop_->addChild(item);
    }
    desktop_->setExpanded(true);
    settingUp_ = false;
}

QTreeWidgetItem* TFolderTree::AddFolderNode(QTreeWidgetItem* parent, const QString& folder, int tag,
    bool listChildren, const QString& caption)
{
    settingUp_ = true;
    QTreeWidgetItem* item = makeFolderItem(cleanFolder(folder), tag, caption);
    // A folder listed under the parent already gives its place to the owner's node.
    if (parent && tag != 0)
        for (int i = parent->childCount() - 1; i >= 0; --i)
            if (!isOwnersNode(parent->child(i)) && Path(parent->child(i)) == Path(item))
                delete parent->takeChild(i);
    if (!listChildren)
        item->setData(0, ListedRole, true);
    else
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    settingUp_ = false;
    return item;
}

QTreeWidgetItem* TFolderTree::AddFavoriteNode(
    QTreeWidgetItem* parent, const QString& favoriteFile, int tag, bool editable)
{
    settingUp_ = true;
    auto* item = new QTreeWidgetItem;
    item->setText(0, QFileInfo(favoriteFile).fileName());
    item->setData(0, PathRole, favoriteFile);
    item->setData(0, TagRole, tag);
    item->setData(0, FileSystemRole, true);
    item->setData(0, FavoriteRole, true);
    item->setData(0, ListedRole, true);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable
        | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
    parent->addChild(item);
    settingUp_ = false;
    return item;
}

void TFolderTree::ListChildren(QTreeWidgetItem* item)
{
    if (!item || item->data(0, ListedRole).toBool() || !IsFileSystem(item))
        return;
    settingUp_ = true;
    item->setData(0, ListedRole, true);
    const QString folder = Path(item);
    const QStringList shown = ownersFolders(item);
    for (const QString& name : subFolders(folder)) {
        const QString path = cleanFolder(QDir(folder).filePath(name));
        if (!shown.contains(path))
            item->addChild(makeFolderItem(path, 0, QString()));
    }
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (!child->data(0, ListedRole).toBool())
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // The arrow stays only where there is something to open.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    settingUp_ = false;
}

void TFolderTree::collapsed(QTreeWidgetItem* item)
{
    const QString path = Path(item);
    if (IsFileSystem(item) && !IsFavorite(item))
        watcher_.removePath(path);
}

void TFolderTree::refreshFolder(const QString& folder)
{
    const QString clean = cleanFolder(folder);
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < topLevelItemCount(); ++i)
        stack << topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        if (IsFileSystem(item) && !IsFavorite(item) && Path(item) == clean)
            refreshItem(item);
        for (int i = 0; i < item->childCount(); ++i)
            if (item->isExpanded() || item == desktop_)
                stack << item->child(i);
    }
}

void TFolderTree::refreshItem(QTreeWidgetItem* item)
{
    if (!item->data(0, ListedRole).toBool())
        return;
    settingUp_ = true;
    const QString folder = Path(item);
    const QStringList shown = ownersFolders(item);
    QStringList names = subFolders(folder);
    names.removeIf([&](const QString& name) {
        return shown.contains(cleanFolder(QDir(folder).filePath(name)));
    });
    // Sub-folders that are gone leave; nodes of the owner (tags) stay.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = item->child(i);
        if (isOwnersNode(child))
            continue;
        if (!names.contains(QFileInfo(Path(child)).fileName()))
            delete item->takeChild(i);
    }
    // New ones go in at their place in name order among the folder children.
    int position = 0;
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        while (position < item->childCount() && isOwnersNode(item->child(position)))
            ++position;
        if (position < item->childCount() && Path(item->child(position)) == path) {
            ++position;
            continue;
        }
        QTreeWidgetItem* child = makeFolderItem(path, 0, QString());
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->insertChild(position++, child);
    }
    settingUp_ = false;
}

QString TFolderTree::SelectedPath() const
{
    const QTreeWidgetItem* item = currentItem();
    if (!IsFileSystem(item) || IsFavorite(item))
        return {};
    return Path(item);
}

bool TFolderTree::BrowseTo(const QString& folder)
{
    if (!desktop_ || folder.isEmpty())
        return false;
    const QString target = cleanFolder(folder);
    if (!QFileInfo(target).isDir())
        return false;
    // The deepest top folder that holds the target (the home folder rather than "/").
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < desktop_->childCount(); ++i) {
        QTreeWidgetItem* top = desktop_->child(i);
        if (isSameOrBelow(target, Path(top)) && (!node || Path(top).size() > Path(node).size()))
            node = top;
    }
    while (node && Path(node) != target) {
        ListChildren(node);
        node->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            if (Tag(child) == 0 && !IsFavorite(child) && isSameOrBelow(target, Path(child))) {
                next = child;
                break;
            }
        }
        if (!next) {
            // A hidden folder on the way is not listed, but browsing there still works.
            const QString rest
                = target.mid(Path(node).size())
                      .section(QLatin1Char('/'), Path(node).endsWith(QLatin1Char('/')) ? 0 : 1,
                          Path(node).endsWith(QLatin1Char('/')) ? 0 : 1);
            const QString path = QDir(Path(node)).filePath(rest);
            if (!rest.isEmpty() && QFileInfo(path).isDir()) {
                settingUp_ = true;
                next = makeFolderItem(path, 0, QString());
                next->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                node->addChild(next);
                settingUp_ = false;
            }
        }
        node = next;
    }
    if (!node)
        return false;
    setCurrentItem(node);
    scrollToItem(node);
    return true;
}

void TFolderTree::keyPressEvent(QKeyEvent* event)
{
    if (KeyDown && KeyDown(event)) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace albumen
