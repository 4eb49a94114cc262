#pragma once

#include <cstdint>
#include <vector>

namespace albumen {

class Bitmap32;

// Which channel of a 32-bit bitmap a byte map reads from or writes to. Luminance is read
// only (writing it writes red, green and blue alike).
enum class ByteMapChannel { Blue, Green, Red, Alpha, Luminance };

// An 8-bit map: one byte per pixel, rows top to bottom, stored back to back.
class ByteMap {
public:
    ByteMap() = default;
    ByteMap(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }

    // Takes over bytes already decoded, width x height of them, rows top to bottom; raises
    // std::invalid_argument when the count does not match.
    static ByteMap fromBytes(int width, int height, std::vector<std::uint8_t> bytes);

    // New contents are zero. Negative sizes count as 0.
    void setSize(int width, int height);
    void clear(std::uint8_t value = 0);

    std::uint8_t* bits() { return m_bytes.data(); }
    const std::uint8_t* bits() const { return m_bytes.data(); }
    std::uint8_t* scanLine(int y) { return m_bytes.data() + std::size_t(y) * std::size_t(m_width); }
    const std::uint8_t* scanLine(int y) const
    {
        return m_bytes.data() + std::size_t(y) * std::size_t(m_width);
    }
    std::size_t byteCount() const { return m_bytes.size(); }

    std::uint8_t value(int x, int y) const { return scanLine(y)[x]; }
    void setValue(int x, int y, std::uint8_t v) { scanLine(y)[x] = v; }

    // Takes the bitmap's size and one channel of its pixels.
    void readFrom(const Bitmap32& bitmap, ByteMapChannel channel);
    // Writes the map into one channel of a bitmap of the same size; other channels stay.
    void writeTo(Bitmap32& bitmap, ByteMapChannel channel) const;

    bool operator==(const ByteMap& other) const = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace albumen
