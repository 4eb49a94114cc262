#include "shell/photos/ThumbListModel.h"

#include "foundation/ui/PictureRefusalText.h"
#include "imaging/photo/ExifDate.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/ImageFilter.h"
#include "platform/bitmap/BoundedSourceDevice.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/system/Processors.h"
#include "shell/photos/ThumbStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace albumen {

namespace {

constexpr int kThumbEdge = 128;
constexpr int kHeaderBatch = 64;
// How long the GUI waits for a save of the store still running in the background.
constexpr std::chrono::milliseconds kSaveWait{3000};

// Width, height and date taken from the file's header segments.
void readHeader(TThumbItem& item)
{
    // Through the picture's one source: a name that leads to a pipe or a device is refused
    // before anything waits on it (its thumbnail then says why).
    std::optional<PictureSource> source;
    try {
        source.emplace(item.FileName);
    } catch (const ImageFileError&) {
        return;
    }
    if (imageKindOfContent(source->read(0, 64), source->size()) == ImageKind::Jpeg) {
        BoundedSourceDevice file(*source, HeaderProbeBytes);
        file.open(QIODevice::ReadOnly);
        const QByteArray head = readJpegHeaderSegments(file);
        try {
            const JpegInfo info = readJpegInfo(head);
            item.Width = info.width;
            item.Height = info.height;
            item.HasInfo = info.width > 0 && info.height > 0;
        } catch (const ImageFileError&) {
        }
        item.DateTaken = ReadExifDateTaken(head);
        return;
    }
    const QSize size = ImageSizeOfSource(*source);
    if (size.isValid() && !size.isEmpty()) {
        item.Width = size.width();
        item.Height = size.height();
        item.HasInfo = true;
    }
}

// A JPEG's header segments, where its EXIF orientation is.
QByteArray jpegHeaderOf(const PictureSource& source)
{
    BoundedSourceDevice file(source, HeaderProbeBytes);
    file.open(QIODevice::ReadOnly);
    return readJpegHeaderSegments(file);
}

// A thumbnail kept in the store is a file like any other: decoded within the same bounds.
QImage storedThumbnail(const QByteArray& jpeg)
{
    try {
        return decodeImage(jpeg, ImageKind::Jpeg).toImage();
    } catch (const ImageFileError&) {
        return {};
    }
}

TThumbStoreEntry entryOf(const TThumbItem& item)
{
    TThumbStoreEntry entry;
    entry.Size = item.Size;
    entry.ModifiedMs = item.Modified.toMSecsSinceEpoch();
    entry.HasInfo = item.HasInfo;
    entry.Width = item.Width;
    entry.Height = item.Height;
    entry.DateTakenSecs = item.DateTaken.isValid() ? item.DateTaken.toSecsSinceEpoch() : 0;
    return entry;
}

// A refusal is kept in the store as what was found, not in words: the list may be shown in
// another language on the next visit. A leading zero byte tells it from a thumbnail.
QByteArray storedRefusal(const std::exception_ptr& failure)
{
    QByteArray kept(1, '\0');
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const PictureRefused& refused) {
        const QByteArray what(refused.what());
        return kept + "refused " + QByteArray::number(int(refused.reason())) + ' '
            + QByteArray::number(refused.width()) + ' ' + QByteArray::number(refused.height()) + ' '
            + QByteArray::number(refused.count()) + ' ' + what.left(what.indexOf(':'));
    } catch (const std::exception& error) {
        return kept + "failed " + QByteArray(error.what());
    }
    return kept + "failed";
}

// The failure a store remembers; an entry of another form (an older store, a damaged one)
// gives none, and the picture is tried again.
std::exception_ptr refusalOfStore(const QByteArray& kept)
{
    const QByteArray text = kept.mid(1);
    if (text.startsWith("refused ")) {
        const QList<QByteArray> fields = text.mid(8).split(' ');
        bool ok[4] = {};
        if (fields.size() < 5)
            return nullptr;
        const int reason = fields[0].toInt(&ok[0]);
        const qint64 width = fields[1].toLongLong(&ok[1]);
        const qint64 height = fields[2].toLongLong(&ok[2]);
        const qint64 count = fields[3].toLongLong(&ok[3]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || reason < 0
            || reason > int(PictureRefusalReason::NotAFile))
            return nullptr;
        const QByteArray kind = fields.mid(4).join(' ');
        return std::make_exception_ptr(
            PictureRefused(PictureRefusalReason(reason), kind.constData(), width, height, count));
    }
    if (text == "failed")
        return std::make_exception_ptr(ImageFileError("cannot be decoded"));
    if (text.startsWith("failed "))
        return std::make_exception_ptr(ImageFileError(text.mid(7).toStdString()));
    return nullptr;
}

} // namespace

QString ThumbRefusalText(const std::exception_ptr& failure)
{
    if (!failure)
        return PictureRefusalText(ImageFileError("cannot be decoded"));
    try {
        std::rethrow_exception(failure);
    } catch (const ImageFileError& error) {
        return PictureRefusalText(error);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// The thumbnail of a photo file fitted into 128 x 128, decoded at the size needed (JPEG
// DCT scaling); null when the file cannot be decoded, and then `failure`, when given, says
// why.
QImage MakeThumbnail(const QString& fileName, std::exception_ptr* failure)
{
    try {
        // Opened once: its header, its pixels and its orientation are read through the one
        // descriptor.
        const PictureSource source(fileName);
        const ImageKind kind = ImageKindOfPicture(fileName, source.read(0, 64), source.size());
        const QSize wanted(kThumbEdge, kThumbEdge);
        // Made small within the decode: the picture at its decoded size is counted by the
        // decode budget until it is dropped.
        Bitmap32 bitmap = DecodePictureSource(source, kind, wanted);
        if (bitmap.empty())
            return {};
        // Upright as the camera held it, as the photo stands once placed in the book. The
        // orientation is in the header's EXIF segment, near the file's start.
        if (kind == ImageKind::Jpeg)
            ApplyOrientation(
                bitmap, OrientationFromExif(ReadExifOrientation(jpegHeaderOf(source))));
        QImage image = bitmap.toImage();
        if (image.width() > kThumbEdge || image.height() > kThumbEdge)
            image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    } catch (const std::exception&) {
        if (failure)
            *failure = std::current_exception();
        return {};
    }
}

QImage MakeThumbnail(const QString& fileName)
{
    return MakeThumbnail(fileName, nullptr);
}

QString ThumbRefusalOfFile(const QString& fileName)
{
    std::exception_ptr failure;
    if (!MakeThumbnail(fileName, &failure).isNull())
        return {};
    return ThumbRefusalText(failure);
}

TThumbListModel::TThumbListModel(const QString& storeFolder, QObject* parent)
    : QAbstractListModel(parent),
      generation_(std::make_shared<std::atomic<int>>(0)),
      pool_(std::max(2, UsableProcessorCount() - 1)),
      savePool_(1)
{
    // A folder that still holds a "{token}" was never registered: the store would land in
    // whatever the working folder is, so there is none.
    if (!storeFolder.isEmpty() && !storeFolder.contains(QLatin1Char('{')))
        store_ = std::make_shared<TThumbStore>(storeFolder);
    rescan_.setSingleShot(true);
    rescan_.setInterval(700);
    connect(&rescan_, &QTimer::timeout, this, [this] { SetFolder(folder_); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { rescan_.start(); });
}

TThumbListModel::~TThumbListModel()
{
    // What runs ends at the next look at the generation (a decode at once); a worker stuck
    // in a read of an outside file is left behind by the pool, holding what it uses.
    ++*generation_;
    pool_.Clear();
    SaveStore();
}

void TThumbListModel::WaitForWork()
{
    pool_.WaitForDone(std::chrono::minutes(2));
    savePool_.WaitForDone(std::chrono::minutes(2));
    QCoreApplication::sendPostedEvents(this);
}

bool TThumbListModel::SaveStore()
{
    // A save still running in the background goes first: the newer entries win. One that
    // does not end (a disk gone) writes what it took; this one would only wait with it.
    if (!savePool_.WaitForDone(kSaveWait))
        return false;
    return store_ ? store_->Save() : true;
}

int TThumbListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant TThumbListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(items_.size()))
        return {};
    const TThumbItem& item = items_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return ThumbCaption(item, sortKind_);
    case Qt::ToolTipRole:
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TThumbListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TThumbListModel::mimeTypes() const
{
    return {QString::fromLatin1(kPhotoListMimeType)};
}

QMimeData* TThumbListModel::mimeData(const QModelIndexList& indexes) const
{
    QByteArray names;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < int(items_.size()))
            names += items_[size_t(index.row())].FileName.toUtf8() + '\n';
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kPhotoListMimeType), names);
    return mime;
}

int TThumbListModel::RowOfFile(const QString& fileName) const
{
    return rowOf_.value(fileName, -1);
}

void TThumbListModel::rebuildIndex()
{
    rowOf_.clear();
    rowOf_.reserve(qsizetype(items_.size()));
    for (size_t i = 0; i < items_.size(); ++i)
        rowOf_.insert(items_[i].FileName, int(i));
}

void TThumbListModel::ItemsChanged(int first, int last)
{
    if (items_.empty())
        return;
    if (last < 0 || last >= int(items_.size()))
        last = int(items_.size()) - 1;
    emit dataChanged(index(first), index(last));
}

void TThumbListModel::SetFolder(const QString& folder)
{
    const int generation = ++*generation_;
    pool_.Clear();
    // The store holds every folder's thumbnails and grows with them: writing it here, on
    // the GUI thread, held up the list for as long as the disk took.
    if (store_ && savePool_.PendingTaskCount() == 0)
        savePool_.Start([store = store_] { store->Save(); });
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    const bool sameFolder = folder == folder_;
    folder_ = folder;
    // A rescan of the same folder keeps the thumbnails made so far.
    QHash<QString, QImage> kept;
    if (sameFolder)
        for (const TThumbItem& item : items_)
            if (!item.Thumb.isNull())
                kept.insert(item.FileName, item.Thumb);
    beginResetModel();
    items_.clear();
    rowOf_.clear();
    requested_.clear();
    endResetModel();
    if (folder.isEmpty()) {
        finishListing(FolderLook::Looked);
        return;
    }
    watcher_.addPath(folder);
    enumerating_ = true;
    const QString accepted = accepted_;
    std::shared_ptr<TThumbStore> store = store_;
    auto current = generation_;
    QPointer<TThumbListModel> self(this);
    // A list whose pool got no worker reads its folder here rather than not at all: a folder
    // of photos is a moment's work, and a list that stays empty tells a person nothing.
    pool_.Start(
        [=] {
            if (store)
                store->Load();
            std::vector<TThumbItem> items;
            // An empty listing would tell "no photo here" of a folder that was never read.
            if (const QFileInfo info(folder); !info.isDir() || !info.isReadable()) {
                QMetaObject::invokeMethod(
                    self,
                    [=] {
                        if (self)
                            self->listed(generation, items, FolderLook::Unreadable);
                    },
                    Qt::QueuedConnection);
                return;
            }
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
            for (const QFileInfo& info : entries) {
                if (*current != generation)
                    return;
                if (!IsAcceptedListFile(info.fileName(), accepted))
                    continue;
                TThumbItem item;
                item.FileName = info.filePath();
                item.Name = info.fileName();
                item.Size = info.size();
                item.Modified = info.lastModified();
                item.EnumIndex = int(items.size());
                if (store) {
                    if (auto entry = store->Find(
                            item.FileName, item.Size, item.Modified.toMSecsSinceEpoch())) {
                        item.HasInfo = entry->HasInfo;
                        item.Width = entry->Width;
                        item.Height = entry->Height;
                        if (entry->DateTakenSecs != 0)
                            item.DateTaken = QDateTime::fromSecsSinceEpoch(entry->DateTakenSecs);
                        // A refusal is remembered with its reason; one remembered without
                        // (older stores) is tried again to learn it.
                        if (entry->Jpeg.startsWith('\0')) {
                            item.ThumbRefusal = refusalOfStore(entry->Jpeg);
                            item.ThumbFailed = item.ThumbRefusal != nullptr;
                        } else if (entry->Jpeg.size() > 1) {
                            item.Thumb = storedThumbnail(entry->Jpeg);
                        }
                    }
                }
                if (const auto it = kept.constFind(item.FileName); it != kept.cend())
                    item.Thumb = *it;
                items.push_back(std::move(item));
            }
            if (*current != generation)
                return;
            QMetaObject::invokeMethod(
                self,
                [=] {
                    if (self)
                        self->listed(generation, items, FolderLook::Looked);
                },
                Qt::QueuedConnection);
            // The headers the store did not know, in batches so the list fills in as they come.
            std::vector<TThumbItem> batch;
            for (size_t i = 0; i < items.size(); ++i) {
                if (*current != generation)
                    return;
                TThumbItem item = items[i];
                if (item.HasInfo || item.ThumbFailed)
                    continue;
                readHeader(item);
                if (store)
                    store->Put(item.FileName, entryOf(item));
                batch.push_back(std::move(item));
                if (int(batch.size()) == kHeaderBatch) {
                    QMetaObject::invokeMethod(
                        self,
                        [=] {
                            if (self)
                                self->headersRead(generation, batch, false);
                        },
                        Qt::QueuedConnection);
                    batch.clear();
                }
            }
            QMetaObject::invokeMethod(
                self,
                [=] {
                    if (self)
                        self->headersRead(generation, batch, true);
                },
                Qt::QueuedConnection);
        },
        0, WhenNoWorker::RunOnCaller);
}

void TThumbListModel::listed(int generation, const std::vector<TThumbItem>& items, FolderLook look)
{
    if (generation != *generation_)
        return;
    beginResetModel();
    items_ = items;
    for (TThumbItem& item : items_)
        if (OnItemInitialize)
            OnItemInitialize(item);
    endResetModel();
    SortItems();
    finishListing(look);
}

void TThumbListModel::finishListing(FolderLook look)
{
    enumerating_ = false;
    look_ = look;
    emit EnumerationFinished();
}

void TThumbListModel::headersRead(int generation, const std::vector<TThumbItem>& items, bool last)
{
    if (generation != *generation_)
        return;
    for (const TThumbItem& read : items) {
        const int row = RowOfFile(read.FileName);
        if (row < 0)
            continue;
        TThumbItem& item = items_[size_t(row)];
        item.HasInfo = read.HasInfo;
        item.Width = read.Width;
        item.Height = read.Height;
        item.DateTaken = read.DateTaken;
        if (OnItemInitialize)
            OnItemInitialize(item);
    }
    if (!items.empty())
        ItemsChanged();
    if (last) {
        // Kinds that sort by header facts need them all.
        if (sortKind_ == 2 || sortKind_ == 4)
            SortItems();
        emit HeadersReady();
    }
}

void TThumbListModel::SortItems()
{
    const int kind = sortKind_;
    const SortDirection direction = direction_;
    SortItemsBy([kind, direction](const TThumbItem& a, const TThumbItem& b) {
        return CompareThumbItems(a, b, kind, direction) < 0;
    });
}

void TThumbListModel::SortItemsBy(
    const std::function<bool(const TThumbItem&, const TThumbItem&)>& less)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QStringList files;
    for (const QModelIndex& index : before)
        files << items_[size_t(index.row())].FileName;
    std::stable_sort(items_.begin(), items_.end(), less);
    rebuildIndex();
    QModelIndexList after;
    for (const QString& file : files)
        after << index(RowOfFile(file));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TThumbListModel::RequestThumbnail(int row) const
{
    if (row < 0 || row >= int(items_.size()))
        return;
    const TThumbItem& item = items_[size_t(row)];
    if (!item.Thumb.isNull() || item.ThumbFailed || requested_.contains(item.FileName))
        return;
    requested_.insert(item.FileName);
    const int generation = *generation_;
    auto current = generation_;
    std::shared_ptr<TThumbStore> store = store_;
    const TThumbItem copy = item;
    QPointer<TThumbListModel> self(const_cast<TThumbListModel*>(this));
    // Later requests are the rows now on screen: they go before older ones still queued.
    static std::atomic<int> priority{0};
    pool_.Start(
        [=] {
            if (*current != generation)
                return;
            // Another folder shown, or the list gone: the picture is no longer wanted, and
            // its decode ends at once rather than hold a worker (or the program's end).
            const DecodeWatch::Scope watched([&] { return *current == generation; });
            std::exception_ptr failure;
            const QImage image = MakeThumbnail(copy.FileName, &failure);
            if (image.isNull() && IsDecodeStopped(failure))
                return; // nothing was found out about the picture: nothing to remember
            if (store) {
                TThumbStoreEntry entry = entryOf(copy);
                if (image.isNull()) {
                    entry.Jpeg = storedRefusal(failure);
                } else {
                    QBuffer buffer(&entry.Jpeg);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "JPG", 85);
                }
                store->Put(copy.FileName, entry);
            }
            QMetaObject::invokeMethod(
                self,
                [=] {
                    if (self)
                        self->thumbnailMade(generation, copy.FileName, image, failure);
                },
                Qt::QueuedConnection);
        },
        ++priority & 0x3FFFFFFF);
}

void TThumbListModel::thumbnailMade(
    int generation, const QString& fileName, const QImage& image, const std::exception_ptr& failure)
{
    if (generation != *generation_)
        return;
    const int row = RowOfFile(fileName);
    if (row < 0)
        return;
    TThumbItem& item = items_[size_t(row)];
    item.Thumb = image;
    item.ThumbFailed = image.isNull();
    item.ThumbRefusal = image.isNull()
        ? (failure ? failure : std::make_exception_ptr(ImageFileError("cannot be decoded")))
        : nullptr;
    requested_.remove(fileName);
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DecorationRole});
    emit ThumbnailReady(row);
}

} // namespace albumen
