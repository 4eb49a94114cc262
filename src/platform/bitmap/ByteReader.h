#pragma once

#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace albumen {

class PictureSource;

namespace detail {

// Where our own readers take a picture's bytes from: its file, read through its one source
// only where the reader asks, or bytes already in memory (a pasted picture, a fuzz input).
// Both are read by the same reader, so a file behaves as its bytes do.
class PictureBytes {
public:
    // The bytes must outlive the reading.
    PictureBytes(const QByteArray& data)
        : m_memory(reinterpret_cast<const std::uint8_t*>(data.constData())),
          m_size(data.size())
    {
    }
    explicit PictureBytes(const PictureSource& source);

    std::int64_t size() const { return m_size; }
    // The bytes in memory; null for a file.
    const std::uint8_t* memory() const { return m_memory; }
    // Up to `count` bytes at `offset` into `out`, fewer where the bytes end; the bytes got.
    std::int64_t readAt(std::int64_t offset, void* out, std::int64_t count) const;
    // The same as bytes.
    QByteArray read(std::int64_t offset, std::int64_t count) const;

private:
    const std::uint8_t* m_memory = nullptr;
    const PictureSource* m_source = nullptr;
    std::int64_t m_size = 0;
};

// Bounds-checked reading of a picture's bytes from `at` onwards: every read past the end
// refuses the picture as damaged (its data ends before the picture does), in the words a
// person is shown for every kind, so damaged files never read beyond their bytes. A file is
// read a block at a time as the reader goes; what it skips is not read at all.
class ByteReader {
public:
    ByteReader(const PictureBytes& bytes, std::string format, std::int64_t at = 0)
        : m_bytes(bytes),
          m_size(bytes.size()),
          m_pos(std::min(std::max<std::int64_t>(at, 0), bytes.size())),
          m_format(std::move(format))
    {
    }

    std::int64_t position() const { return m_pos; }
    std::int64_t size() const { return m_size; }
    std::int64_t remaining() const { return m_size - m_pos; }
    const PictureBytes& bytes() const { return m_bytes; }

    void seek(std::int64_t pos)
    {
        if (pos < 0 || pos > m_size)
            truncated();
        m_pos = pos;
    }
    void skip(std::int64_t count)
    {
        if (count < 0 || count > remaining())
            truncated();
        m_pos += count;
    }
    // The next `count` bytes, valid until the next read.
    const std::uint8_t* take(std::int64_t count)
    {
        if (count < 0 || count > remaining())
            truncated();
        const std::uint8_t* p;
        if (m_bytes.memory())
            p = m_bytes.memory() + m_pos;
        else if (m_pos >= m_bufferAt && m_pos + count <= m_bufferAt + std::int64_t(m_buffer.size()))
            p = m_buffer.data() + (m_pos - m_bufferAt);
        else
            p = fill(count);
        m_pos += count;
        return p;
    }
    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16le()
    {
        const auto* p = take(2);
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::uint16_t u16be()
    {
        const auto* p = take(2);
        return std::uint16_t((p[0] << 8) | p[1]);
    }
    std::uint32_t u32be()
    {
        const auto* p = take(4);
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
            | (std::uint32_t(p[2]) << 8) | p[3];
    }

    // The picture's size, once its header has given it: a refusal for data ending early
    // names it.
    void picture(std::int64_t width, std::int64_t height)
    {
        m_width = width;
        m_height = height;
    }

    [[noreturn]] void truncated() const
    {
        std::string kind;
        for (const char c : m_format)
            kind += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        refuseCutShort((kind + " file").c_str(), m_width, m_height, m_size);
    }
    [[noreturn]] void fail(const std::string& why) const
    {
        throw ImageFileError(m_format + " file: " + why);
    }

    // What a reader of a file holds beside the picture: its block.
    static constexpr std::int64_t BlockBytes = 64 << 10;

private:
    // Reads the block from the position on that holds the next `count` bytes.
    const std::uint8_t* fill(std::int64_t count)
    {
        const std::int64_t length = std::min(std::max(count, BlockBytes), remaining());
        m_buffer.resize(std::size_t(length));
        m_bufferAt = m_pos;
        // A file that became shorter since it was opened ends its picture there.
        if (m_bytes.readAt(m_pos, m_buffer.data(), length) < count) {
            m_buffer.clear();
            truncated();
        }
        return m_buffer.data();
    }

    PictureBytes m_bytes;
    std::int64_t m_size;
    std::int64_t m_pos;
    std::string m_format;
    std::vector<std::uint8_t> m_buffer;
    std::int64_t m_bufferAt = 0;
    std::int64_t m_width = 0, m_height = 0;
};

} // namespace detail
} // namespace albumen
