#pragma once

// The photos of one folder as a list model. Listing, header reading and thumbnail decoding
// run on a thread pool; results come back through queued calls, so the GUI thread only
// merges them. A folder change cancels what is queued for the old folder.

#include "platform/system/WorkerPool.h"
#include "shell/photos/ZTThumb.h"

#include <QAbstractListModel>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace albumen {

class TThumbStore;

// Why a thumbnail could not be made, in the interface language: a picture refused for what it
// claims says so with its numbers, a damaged one with its decoder's words.
QString ThumbRefusalText(const std::exception_ptr& failure);

// Why the photo browser refuses the file's thumbnail (empty when it makes one): what else
// takes a person's photo (a drop onto the book) refuses it likewise, with the same reason,
// before any larger copy of it is made.
QString ThumbRefusalOfFile(const QString& fileName);

// The in-process drag type of the photo list: the UTF-8 file names, one a line.
inline constexpr const char* kPhotoListMimeType = "application/x-albumen-photo-list";

// Whether the last listing could look at the folder's files at all.
enum class FolderLook {
    Looked, // listed (the folder may hold no photo)
    Unreadable, // the folder is gone or may not be read
};

class TThumbListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `storeFolder`: where "Thumbnails.album" lives (empty: no store).
    explicit TThumbListModel(const QString& storeFolder, QObject* parent = nullptr);
    ~TThumbListModel() override;

    void SetAcceptedExtensions(const QString& text) { accepted_ = text; }
    QString AcceptedExtensions() const { return accepted_; }
    // Lists the folder anew (an empty path empties the list).
    void SetFolder(const QString& folder);
    QString Folder() const { return folder_; }
    bool Enumerating() const { return enumerating_; }
    // Once the listing is finished: whether it could look at the folder.
    FolderLook LookOutcome() const { return look_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    const TThumbItem& Item(int row) const { return items_[size_t(row)]; }
    TThumbItem& Item(int row) { return items_[size_t(row)]; }
    int RowOfFile(const QString& fileName) const;
    // Tells the views that item data (state, visibility, captions) changed.
    void ItemsChanged(int first = 0, int last = -1);

    void SetSortKind(int kind) { sortKind_ = kind; }
    int SortKind() const { return sortKind_; }
    void SetSortDirection(SortDirection direction) { direction_ = direction; }
    SortDirection Direction() const { return direction_; }
    // Sorts with the kind and direction; keeps the rows of the persistent indexes.
    void SortItems();
    // The wizard's own order: a strict weak "less" over items.
    void SortItemsBy(const std::function<bool(const TThumbItem&, const TThumbItem&)>& less);

    // Asks for the item's thumbnail (the painter calls this for the items it draws, so
    // visible items are decoded first).
    void RequestThumbnail(int row) const;
    // Runs for every new item before it is shown (state and visibility).
    std::function<void(TThumbItem&)> OnItemInitialize;
    // Writes the store now; a save of it still running in the background is waited for a
    // moment first (false where it goes on, or the store cannot be written).
    bool SaveStore();
    TThumbStore* Store() const { return store_.get(); }
    // For tests and the benchmark: waits for the pool (never called by the GUI).
    void WaitForWork();
    // How many thumbnails are made at once at most.
    int ThumbnailThreads() const { return pool_.ThreadCount(); }

signals:
    void EnumerationFinished();
    void ThumbnailReady(int row);
    void HeadersReady();

private:
    struct Listed {
        QString FileName;
        qint64 Size;
        QDateTime Modified;
    };
    void enumerate();
    void listed(int generation, const std::vector<TThumbItem>& items, FolderLook look);
    void finishListing(FolderLook look);
    void headersRead(int generation, const std::vector<TThumbItem>& items, bool last);
    void thumbnailMade(int generation, const QString& fileName, const QImage& image,
        const std::exception_ptr& failure);
    void rebuildIndex();

    QString accepted_;
    QString folder_;
    std::vector<TThumbItem> items_;
    QHash<QString, int> rowOf_;
    mutable QSet<QString> requested_;
    int sortKind_ = 0;
    SortDirection direction_ = SortDirection::Ascending;
    bool enumerating_ = false;
    FolderLook look_ = FolderLook::Looked;
    std::shared_ptr<std::atomic<int>> generation_;
    // Shared with the workers: one left behind in a read at the end still has it.
    std::shared_ptr<TThumbStore> store_;
    // Made with the list: a folder shown later never waits for a thread that cannot start.
    mutable WorkerPool pool_;
    // Writes the store of the folder left behind, so the GUI never waits for the disk.
    WorkerPool savePool_;
    QFileSystemWatcher watcher_;
    QTimer rescan_;
};

} // namespace albumen
