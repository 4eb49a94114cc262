#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace albumen {

// The one way a file that may already hold a user's data is written: the new contents go
// into a temporary file beside it, every write is checked, the buffer is flushed and
// checked, the data is synced to disk, and only then does the name move over. On any
// failure the temporary file is removed, the old file stays as it was, and the writer
// says why.
//
// QSaveFile alone is not enough: on Qt 6.4 a write below its buffer size reports the whole
// count, and commit() ignores the failure of its own final flush (a full disk) and renames
// the shortened file over the old one.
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

private:
    class CheckedDevice;
    bool fail(const QString& reason);

    QSaveFile m_file;
    std::unique_ptr<CheckedDevice> m_device;
    QString m_error;
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace albumen
