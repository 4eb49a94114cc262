#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace albumen {

// The one way a file that may already hold a user's data is written: the new contents go
// into a temporary file beside it, every write is checked, the buffer is flushed and
// checked, the data is synced to disk once, and only then does the name move over. On any
// failure the temporary file is removed, the old file stays as it was, and the writer
// says why. The temporary file has no name until the rename where the file system allows
// it, so a killed program leaves nothing behind.
//
// Not QSaveFile: on Qt 6.4 a write below its buffer size reports the whole count, commit()
// ignores the failure of its own final flush (a full disk) and renames the shortened file
// over the old one, and it syncs the file a second time after our checked sync.
//
// Files in a scratch folder (the open book's working folder, the temporary folder) are
// replaced just as safely but not synced: a save copies them into the book and syncs
// them there, and nothing of them needs to outlive a power cut.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString& fileName);
    ~SafeFileWriter(); // discards whatever was not committed
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool open();
    // False as soon as a write fails or falls short; later writes and commit() then fail.
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 length);
    // For writers that stream through a device of their own (image writers, data streams):
    // every write through it is checked like write()'s, and a short one fails the commit
    // even when the writer does not look at the count. It seeks like a file.
    QIODevice& device();
    // Flush, check and sync without taking the name yet: files that belong together (a
    // table and its memo file) are all finished before the first of them is renamed.
    bool finish();
    // finish(), then the rename. False leaves the previous file untouched.
    bool commit();
    // Drops the temporary file; the previous file stays.
    void discard();

    QString fileName() const;
    QString errorString() const;

    // Writes `bytes` as the whole new contents of `fileName`. On failure gives the reason
    // in `error` (when given) and leaves the previous file as it was.
    static bool writeFile(
        const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

    // Registers (or, with an empty folder, drops) the scratch folder known as `name`.
    static void SetScratchFolder(const QString& name, const QString& folder);
    static void ClearScratchFolders();
    static bool IsInScratchFolder(const QString& fileName);

private:
    class CheckedDevice;
    bool fail(const QString& reason);
    // Gives the temporary file the final name.
    bool moveIntoPlace();
    void removeTemporary();

    QString m_name; // as given
    QString m_target; // the file that gets the contents (links followed)
    QString m_temporary; // the named temporary file; empty while it has no name
    int m_fd = -1;
    QFile m_file;
    std::unique_ptr<CheckedDevice> m_device;
    QString m_error;
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace albumen
