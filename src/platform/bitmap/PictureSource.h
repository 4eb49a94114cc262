#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace albumen {

// What a name leads to when it is no regular file; carried as the count of a refusal
// (PictureRefusalReason::NotAFile).
enum class NotAFileKind { Device = 1, Pipe = 2, Socket = 3, Folder = 4, Other = 5 };

// A picture file from outside, opened once and read only through that one descriptor. Opening
// never waits (a FIFO's open would wait for a writer), and what the name leads to is asked of
// the opened descriptor itself: a device, a FIFO or a socket, through a symbolic link too, is
// refused before a byte is read, so nothing can block in a read, and a name swapped for another
// file after it was opened changes nothing about what is read. The program's own compiled-in
// pictures (":/...") are read from its resources.
class PictureSource {
public:
    // Raises PictureRefused (NotAFile) for anything but a regular file, ImageFileError for a
    // name that cannot be opened.
    explicit PictureSource(const QString& fileName);
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    const QString& fileName() const { return m_fileName; }
    // The file's size when it was opened; no read reaches beyond it.
    std::int64_t size() const { return m_size; }

    // Up to `count` bytes at `offset` into `out`, fewer where the file ends; the bytes got.
    // Raises ImageFileError when the file cannot be read.
    std::int64_t readAt(std::int64_t offset, void* out, std::int64_t count) const;
    // The same as bytes; never more than the file holds from `offset`.
    QByteArray read(std::int64_t offset, std::int64_t count) const;

private:
    QString m_fileName;
    QByteArray m_resource; // a compiled-in picture of the program's own, read whole
    int m_descriptor = -1;
    std::int64_t m_size = 0;
};

} // namespace albumen
