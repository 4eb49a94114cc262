#pragma once

// The thumbnail store "Thumbnails.album" in the cache folder: small JPEG thumbnails with
// the header facts of each photo, keyed by path, size and modification time, so a second
// visit of a folder shows its thumbnails without decoding a photo. "albumlist.txt" beside
// it names the store files, so the cache can be found and emptied as a whole.
//
// Thread-safe: the enumeration and thumbnail jobs read and fill it from the thread pool.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace albumen {

struct TThumbStoreEntry {
    qint64 Size = 0;
    qint64 ModifiedMs = 0;
    bool HasInfo = false;
    int Width = 0;
    int Height = 0;
    qint64 DateTakenSecs = 0; // 0: none
    QByteArray Jpeg; // the thumbnail; empty when not made yet
};

class TThumbStore {
public:
    explicit TThumbStore(QString folder);
    ~TThumbStore();
    TThumbStore(const TThumbStore&) = delete;
    TThumbStore& operator=(const TThumbStore&) = delete;

    QString StoreFileName() const;
    // Reads the store once; a damaged or foreign file is dropped (rebuilt on the next save).
    void Load();
    // The entry of the photo when its size and modification time still match.
    std::optional<TThumbStoreEntry> Find(const QString& fileName, qint64 size, qint64 modifiedMs);
    // Adds or replaces; the thumbnail bytes of an existing entry stay when `entry` has none.
    void Put(const QString& fileName, const TThumbStoreEntry& entry);
    // Writes the store atomically when it changed; false on a write error (the old file stays).
    bool Save();
    int Count();

    // Parsing and writing of the file body, apart for tests.
    static bool Parse(const QByteArray& bytes, QHash<QString, TThumbStoreEntry>& entries);
    static QByteArray Serialize(const QHash<QString, TThumbStoreEntry>& entries);

private:
    QString folder_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool dirty_ = false;
    QHash<QString, TThumbStoreEntry> entries_;
};

} // namespace albumen
