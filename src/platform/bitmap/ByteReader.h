#pragma once

#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"

#include <QByteArray>

#include <cstdint>
#include <string>

namespace albumen::detail {

// Bounds-checked reading of a picture file held in memory: every read past the end refuses
// the picture as damaged (its data ends before the picture does), in the words a person is
// shown for every kind, so damaged files never read beyond their bytes.
class ByteReader {
public:
    ByteReader(const QByteArray& data, std::string format)
        : m_data(reinterpret_cast<const std::uint8_t*>(data.constData())),
          m_size(std::size_t(data.size())),
          m_format(std::move(format))
    {
    }

    std::size_t position() const { return m_pos; }
    std::size_t size() const { return m_size; }
    std::size_t remaining() const { return m_size - m_pos; }
    const std::uint8_t* data() const { return m_data; }

    void seek(std::size_t pos)
    {
        if (pos > m_size)
            truncated();
        m_pos = pos;
    }
    void skip(std::size_t count)
    {
        if (count > remaining())
            truncated();
        m_pos += count;
    }
    const std::uint8_t* take(std::size_t count)
    {
        if (count > remaining())
            truncated();
        const std::uint8_t* p = m_data + m_pos;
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
        refuseCutShort((kind + " file").c_str(), m_width, m_height, std::int64_t(m_size));
    }
    [[noreturn]] void fail(const std::string& why) const
    {
        throw ImageFileError(m_format + " file: " + why);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_format;
    std::int64_t m_width = 0, m_height = 0;
};

} // namespace albumen::detail
