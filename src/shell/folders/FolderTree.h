#pragma once

// The folder tree shared by the folder panel and the folder chooser: a lazy tree of
// folders (children are listed when a node is first expanded; hidden and dot folders are
// left out) whose expanded folders are watched for changes. Its top is a "desktop" node of
// our own, which is no folder: it holds the home folder, the pictures folder, "/" and the
// mounted volumes. Owners add further top nodes of their own (the program branch) with a
// numeric tag each.

#include <QFileSystemWatcher>
#include <QHash>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace albumen {

// One line of the kernel's mount table (/proc/self/mountinfo).
struct TMountEntry {
    QString mountPoint;
    QByteArray fileSystemType;
    QByteArray source;
};
std::optional<TMountEntry> ParseMountInfoLine(QByteArrayView line);

// Whether a mounted file system is an extra disk that the desktop node shows: anything but
// the system's own file systems, mounted at /mnt/<disk>, /media/[<user>/]<disk> or
// /run/media/<user>/<disk>.
bool IsExtraDiskFolder(const TMountEntry& mount);
// The extra disks' folders of a mount table, in its order.
QStringList ExtraDiskFolders(const QString& mountInfoFile);

class TFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, TagRole, FileSystemRole, ListedRole, FavoriteRole };

    explicit TFolderTree(QWidget* parent = nullptr);

    // Builds the desktop branch anew (the other top nodes stay).
    void BuildShellBranch();
    QTreeWidgetItem* DesktopNode() const { return desktop_; }

    // A folder node under `parent` (a top node when none) carrying the tag; its sub-folders
    // are listed when it is expanded unless `listChildren` is false.
    QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* parent, const QString& folder, int tag,
        bool listChildren, const QString& caption = QString());
    // A favourite file node (named after the file, editable when `editable`).
    QTreeWidgetItem* AddFavoriteNode(
        QTreeWidgetItem* parent, const QString& favoriteFile, int tag, bool editable);

    static int Tag(const QTreeWidgetItem* item);
    // The folder of a folder node, the file of a favourite node, empty for the desktop.
    static QString Path(const QTreeWidgetItem* item);
    static bool IsFileSystem(const QTreeWidgetItem* item);
    static bool IsFavorite(const QTreeWidgetItem* item);

    // The folder of the focused node (empty when it is no folder).
    QString SelectedPath() const;
    // Walks the desktop branch down to the folder and focuses it; false when no node of
    // the branch leads there.
    bool BrowseTo(const QString& folder);
    // Lists the sub-folders of a folder node now (done by expanding, too).
    void ListChildren(QTreeWidgetItem* item);
    // The folders currently watched (for tests).
    QStringList WatchedFolders() const { return watcher_.directories(); }

    // Names shown for folders of the program's own (projects, orders, downloads) in the
    // interface language, by folder; the folders keep their names on disk, so a change of
    // language moves nothing. Applied to nodes made afterwards and to the nodes there are.
    void SetFolderCaptions(const QHash<QString, QString>& captions);

    // Keys first go here; answering true swallows the key.
    std::function<bool(QKeyEvent* event)> KeyDown;

signals:
    void FocusChanged(QTreeWidgetItem* item);
    // A favourite node was renamed in place (old file, new text).
    void FavoriteRenamed(QTreeWidgetItem* item, const QString& oldFile, const QString& newName);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* makeFolderItem(const QString& folder, int tag, const QString& caption);
    void refreshFolder(const QString& folder);
    void refreshItem(QTreeWidgetItem* item);
    void collapsed(QTreeWidgetItem* item);

    QTreeWidgetItem* desktop_ = nullptr;
    QFileSystemWatcher watcher_;
    QHash<QString, QString> folderCaptions_;
    bool settingUp_ = false;
};

} // namespace albumen
