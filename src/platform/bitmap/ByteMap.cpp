/*
 * Holds one byte per pixel and moves such planes in and out of 32-bit bitmaps. Reading resizes the
 * map to the bitmap and extracts one channel or a computed luminance; writing needs equal sizes
 * and replaces just the chosen bits of each pixel. An empty map has both sides 0.
 */
#include "platform/bitmap/ByteMap.h"

#include <stdexcept>

#include "platform/bitmap/Bitmap32.h"

#include <algorithm>

namespace albumen {

ByteMap::ByteMap(int width, int height)
{
    setSize(width, height);
}

// Adopts the caller's buffer by moving it, after checking that it holds exactly width * height
// bytes, with no row padding. A side of 0 or below gives an empty map, and is accepted only with
// an empty buffer.
ByteMap ByteMap::fromBytes(int width, int height, std::vector<std::uint8_t> bytes)
{
    ByteMap map;
    if (width <= 0 || height <= 0) {
        if (!bytes.empty())
            throw std::invalid_argument("ByteMap: bytes for an empty map");
        return map;
    }
    // Each side is widened before multiplying, so a large map cannot overflow int.
    if (bytes.size() != std::size_t(width) * std::size_t(height))
        throw std::invalid_argument("ByteMap: the byte count does not match the size");
    map.m_width = width;
    map.m_height = height;
    map.m_bytes = std::move(bytes);
    return map;
}

void ByteMap::setSize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // One zero side empties both, so 5 by 0 is stored as 0 by 0 and the sides always agree with
    // the empty buffer.
    if (m_width == 0 || m_height == 0)
        m_width = m_height = 0;
    m_bytes.assign(std::size_t(m_width) * std::size_t(m_height), 0);
}

void ByteMap::clear(std::uint8_t value)
{
    std::fill(m_bytes.begin(), m_bytes.end(), value);
}

void ByteMap::readFrom(const Bitmap32& bitmap, ByteMapChannel channel)
{
    setSize(bitmap.width(), bitmap.height());
    for (int y = 0; y < m_height; ++y) {
        const Color32* source = bitmap.scanLine(y);
        std::uint8_t* target = scanLine(y);
        switch (channel) {
        case ByteMapChannel::Blue:
            for (int x = 0; x < m_width; ++x)
                target[x] = std::uint8_t(blueOf(source[x]));
            break;
        case ByteMapChannel::Green:
            for (int x = 0; x < m_width; ++x)
                target[x] = std::uint8_t(greenOf(source[x]));
            break;
        case ByteMapChannel::Red:
            for (int x = 0; x < m_width; ++x)
                target[x] = std::uint8_t(redOf(source[x]));
            break;
        case ByteMapChannel::Alpha:
            for (int x = 0; x < m_width; ++x)
                target[x] = std::uint8_t(alphaOf(source[x]));
            break;
        case ByteMapChannel::Luminance:
            // Rec. 601 weights in 8.8 fixed point; they sum to 256, so white stays 255.
            for (int x = 0; x < m_width; ++x) {
                // Adding 128 before the shift rounds to nearest: pure red gives (255 * 77 + 128)
                // >> 8 = 77.
                const Color32 c = source[x];
                target[x]
                    = std::uint8_t((redOf(c) * 77 + greenOf(c) * 150 + blueOf(c) * 29 + 128) >> 8);
            }
            break;
        }
    }
}

void ByteMap::writeTo(Bitmap32& bitmap, ByteMapChannel channel) const
{
    // A size mismatch leaves the bitmap untouched and is not reported, so callers must match the
    // sizes beforehand.
    if (bitmap.width() != m_width || bitmap.height() != m_height)
        return;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* source = scanLine(y);
        Color32* target = bitmap.scanLine(y);
        for (int x = 0; x < m_width; ++x) {
            // The byte is widened to a Color32 so that it can be shifted up to the alpha position.
            // Writing 0x40 as Red into 0x80112233 gives 0x80402233.
            const Color32 v = source[x];
            Color32& t = target[x];
            switch (channel) {
            case ByteMapChannel::Blue:
                t = (t & 0xFFFFFF00u) | v;
                break;
            case ByteMapChannel::Green:
                t = (t & 0xFFFF00FFu) | (v << 8);
                break;
            case ByteMapChannel::Red:
                t = (t & 0xFF00FFFFu) | (v << 16);
                break;
            case ByteMapChannel::Alpha:
                t = (t & 0x00FFFFFFu) | (v << 24);
                break;
            case ByteMapChannel::Luminance:
                // The value goes into red, green and blue alike, which makes the pixel grey; its
                // alpha stays.
                t = (t & 0xFF000000u) | (v << 16) | (v << 8) | v;
                break;
            }
        }
    }
}

} // namespace albumen
