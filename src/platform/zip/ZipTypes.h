#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace albumen::zip {

// Every failure of the ZIP layer: a clear text for the log, never a crash.
class ZipError : public std::runtime_error {
public:
    enum class Kind { Open, Format, WrongPassword, Read, Write, UnsafeEntry, Cancelled };
    ZipError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()),
          m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct ZipEntry {
    QString name; // stored name, decoded (UTF-8 flag, else CP437)
    qint64 size = 0; // uncompressed
    qint64 compressedSize = 0;
    quint16 compressionMethod = 0; // 0 stored, 8 deflated
    bool encrypted = false;
    bool encryptionSupported = true; // traditional PKWARE or WinZip AES
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool isSpecialFile = false; // a device, pipe or socket: never extracted
};

// Called with the share of the work done (0..1); answering false cancels.
using ZipProgress = std::function<bool(double fraction)>;

enum class EntryCompression { Store, Deflate };

// Whether extracted files must survive a power cut. Files extracted into a scratch folder
// (a book's working folder) are made again from the archive whenever they are lost, so
// forcing each of them to the disk only costs time: thousands of small files took minutes.
enum class ExtractDurability { Synced, Scratch };

// Archives are read from regular files only (symbolic links followed): opening a pipe or a
// device blocks until another process writes to it, or streams without end.
bool isRegularFile(const QString& path);

// JPEG files are already compressed: deflating them again costs time and gains nothing.
EntryCompression compressionForName(const QString& storedName);

} // namespace albumen::zip
