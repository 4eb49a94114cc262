/*
 * Keeps a hash of photo entries in memory and stores it as one little-endian binary file: 8 magic
 * bytes, a count, then the entries. Load() has to come before the first Put(), since parsing
 * clears the hash before filling it. After that Find() and Put() work on the hash alone, Put()
 * marks it changed, and Save() writes it when so marked. One mutex guards the hash and both flags.
 */
#include "shell/photos/ThumbStore.h"

#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace albumen {

namespace {

// 2: thumbnails stand upright by the EXIF orientation; stores of 1 hold them as stored.
const char kMagic[8] = {'A', 'L', 'B', 'T', 'H', 'M', 'B', '2'};
const char* kStoreName = "Thumbnails.album";
const char* kIndexName = "albumlist.txt";
// More entries than this are a damaged count, not a real store.
constexpr quint32 kMaxEntries = 1u << 22;
// Parse() refuses the whole store over a single longer thumbnail, so the bytes handed to Put()
// have to stay within 1 MiB.
constexpr quint32 kMaxThumbBytes = 1u << 20;

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool take(void* target, qsizetype count)
    {
        // Compares with what is left instead of adding to at_, so a large count cannot overflow
        // the sum.
        if (count < 0 || bytes_.size() - at_ < count)
            return false;
        std::memcpy(target, bytes_.constData() + at_, size_t(count));
        at_ += count;
        return true;
    }
    template <typename T>
    bool number(T& value)
    {
        T raw;
        if (!take(&raw, sizeof raw))
            return false;
        value = qFromLittleEndian(raw);
        return true;
    }
    bool bytes(QByteArray& value, quint32 limit)
    {
        quint32 length = 0;
        if (!number(length) || length > limit || bytes_.size() - at_ < qsizetype(length))
            return false;
        value = bytes_.mid(at_, length);
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

template <typename T>
void put(QByteArray& out, T value)
{
    const T raw = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&raw), sizeof raw);
}

void putBytes(QByteArray& out, const QByteArray& value)
{
    put<quint32>(out, quint32(value.size()));
    out.append(value);
}

} // namespace

TThumbStore::TThumbStore(QString folder) : folder_(std::move(folder))
{
}

TThumbStore::~TThumbStore() = default;

QString TThumbStore::StoreFileName() const
{
    return QDir(folder_).filePath(QString::fromLatin1(kStoreName));
}

bool TThumbStore::Parse(const QByteArray& bytes, QHash<QString, TThumbStoreEntry>& entries)
{
    entries.clear();
    Reader reader(bytes);
    char magic[8];
    quint32 count = 0;
    if (!reader.take(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !reader.number(count)
        || count > kMaxEntries)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray path;
        TThumbStoreEntry entry;
        quint8 hasInfo = 0;
        qint32 width = 0, height = 0;
        if (!reader.bytes(path, 4096) || !reader.number(entry.Size)
            || !reader.number(entry.ModifiedMs) || !reader.number(hasInfo) || !reader.number(width)
            || !reader.number(height) || !reader.number(entry.DateTakenSecs)
            || !reader.bytes(entry.Jpeg, kMaxThumbBytes) || width < 0 || height < 0) {
            entries.clear();
            return false;
        }
        entry.HasInfo = hasInfo != 0;
        entry.Width = width;
        entry.Height = height;
        entries.insert(QString::fromUtf8(path), entry);
    }
    // Bytes after the last entry mean the count does not match the data, so nothing is kept.
    if (!reader.atEnd()) {
        entries.clear();
        return false;
    }
    return true;
}

QByteArray TThumbStore::Serialize(const QHash<QString, TThumbStoreEntry>& entries)
{
    // Field order and widths must match Parse(). An empty store takes 12 bytes; an entry with a
    // path of 10 bytes and a thumbnail of 3000 adds 3051.
    QByteArray out(kMagic, 8);
    put<quint32>(out, quint32(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        putBytes(out, it.key().toUtf8());
        put<qint64>(out, it->Size);
        put<qint64>(out, it->ModifiedMs);
        put<quint8>(out, it->HasInfo ? 1 : 0);
        put<qint32>(out, it->Width);
        put<qint32>(out, it->Height);
        put<qint64>(out, it->DateTakenSecs);
        putBytes(out, it->Jpeg);
    }
    return out;
}

void TThumbStore::Load()
{
    std::lock_guard lock(mutex_);
    if (loaded_)
        return;
    // Set before opening, so a missing file is not tried again and a later call cannot wipe
    // entries put in meanwhile.
    loaded_ = true;
    QFile file(StoreFileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (!Parse(file.readAll(), entries_))
        dirty_ = true; // damaged: the next save writes a sound store
}

std::optional<TThumbStoreEntry> TThumbStore::Find(
    const QString& fileName, qint64 size, qint64 modifiedMs)
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.constFind(fileName);
    if (it == entries_.cend() || it->Size != size || it->ModifiedMs != modifiedMs)
        return std::nullopt;
    // A copy, so the caller can use it after the lock is released.
    return *it;
}

void TThumbStore::Put(const QString& fileName, const TThumbStoreEntry& entry)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(fileName);
    // The old thumbnail stays just when size and time are unchanged too; a changed photo loses it.
    // An entry that brings a thumbnail replaces the header facts as well, so it must carry them.
    if (it != entries_.end() && entry.Jpeg.isEmpty() && it->Size == entry.Size
        && it->ModifiedMs == entry.ModifiedMs) {
        const QByteArray jpeg = it->Jpeg;
        *it = entry;
        it->Jpeg = jpeg;
    } else {
        entries_.insert(fileName, entry);
    }
    dirty_ = true;
}

int TThumbStore::Count()
{
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

bool TThumbStore::Save()
{
    QByteArray bytes;
    {
        // The lock covers the snapshot, not the slow writing. Clearing dirty_ in the same block
        // means that a Put() during the write marks the store again and the next Save() picks it
        // up.
        std::lock_guard lock(mutex_);
        if (!dirty_)
            return true;
        bytes = Serialize(entries_);
        dirty_ = false;
    }
    try {
        QDir().mkpath(folder_);
        writeFileAtomically(StoreFileName(), bytes);
        writeFileAtomically(QDir(folder_).filePath(QString::fromLatin1(kIndexName)),
            QByteArray(kStoreName) + "\r\n");
        return true;
    } catch (const ImageFileError&) {
        // Marked again so that the next Save() retries. A failure of the index file alone ends
        // here too, and both files are then rewritten.
        std::lock_guard lock(mutex_);
        dirty_ = true;
        return false;
    }
}

} // namespace albumen
