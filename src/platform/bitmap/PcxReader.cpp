#include "platform/bitmap/PcxReader.h"

#include "platform/bitmap/ByteReader.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"

#include <vector>

namespace albumen {

Bitmap32 readPcx(const QByteArray& data)
{
    detail::ByteReader in(data, "PCX");
    if (in.size() < 128)
        in.truncated();
    const std::uint8_t* h = in.take(128);
    if (h[0] != 0x0A)
        in.fail("not a PCX picture");
    const int encoding = h[2];
    const int bits = h[3];
    auto word = [&](int at) { return int(h[at] | (h[at + 1] << 8)); };
    const int width = word(8) - word(4) + 1;
    const int height = word(10) - word(6) + 1;
    const int planes = h[65];
    const int bytesPerLine = word(66);
    if (width <= 0 || height <= 0)
        in.fail("impossible picture size");
    in.picture(width, height);
    if (encoding > 1)
        in.fail("unknown encoding");
    const bool packed = bits * planes <= 8 && !(bits == 8 && planes == 1);
    const bool supported = (bits == 8 && (planes == 1 || planes == 3 || planes == 4))
        || ((bits == 1 || bits == 2 || bits == 4) && planes >= 1 && planes <= 4
            && bits * planes <= 8);
    if (!supported)
        in.fail(std::to_string(bits) + " bits in " + std::to_string(planes)
            + " planes is not supported");
    if (bytesPerLine * 8 < width * bits)
        in.fail("scan lines shorter than the picture");

    // Decode every scan line of every plane; runs may cross scan lines.
    const std::size_t lineBytes = std::size_t(bytesPerLine) * planes;
    const std::size_t total = lineBytes * height;
    // A header may claim any size: a run of two bytes gives at most 63, so a file too short
    // for the picture is refused before the picture's memory is taken.
    if (total > in.remaining() * (encoding == 1 ? 63 : 1))
        in.truncated();
    const DecodeMemory::Lease lease = DecodeMemory::take(
        std::int64_t(total) + std::int64_t(width) * height * 4, "PCX file", width, height);
    std::vector<std::uint8_t> pixels(total);
    if (encoding == 1) {
        std::size_t written = 0;
        while (written < total) {
            std::uint8_t c = in.u8();
            std::size_t count = 1;
            if ((c & 0xC0) == 0xC0) {
                count = c & 0x3F;
                c = in.u8();
            }
            count = std::min(count, total - written);
            std::memset(pixels.data() + written, c, count);
            written += count;
        }
    } else {
        std::memcpy(pixels.data(), in.take(total), total);
    }

    std::vector<Color32> palette(256, 0xFF000000u);
    if (bits == 8 && planes == 1) {
        // The 256-colour table follows a 0x0C byte at the very end; without it the picture is grey.
        const std::size_t size = in.size();
        const std::uint8_t* all = in.data();
        if (size >= 769 + 128 && all[size - 769] == 0x0C) {
            for (int i = 0; i < 256; ++i)
                palette[i] = color32(
                    all[size - 768 + 3 * i], all[size - 767 + 3 * i], all[size - 766 + 3 * i]);
        } else {
            for (int i = 0; i < 256; ++i)
                palette[i] = color32(i, i, i);
        }
    } else if (bits == 1 && planes == 1) {
        palette[0] = Color32Black;
        palette[1] = Color32White;
    } else if (packed) {
        for (int i = 0; i < 16; ++i)
            palette[i] = color32(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
    }

    Bitmap32 result(width, height);
    for (int y = 0; y < height; ++y) {
        DecodeWatch::check();
        const std::uint8_t* line = pixels.data() + std::size_t(y) * lineBytes;
        Color32* out = result.scanLine(y);
        if (bits == 8 && planes == 1) {
            for (int x = 0; x < width; ++x)
                out[x] = palette[line[x]];
        } else if (bits == 8) {
            const std::uint8_t* r = line;
            const std::uint8_t* g = line + bytesPerLine;
            const std::uint8_t* b = line + 2 * bytesPerLine;
            const std::uint8_t* a = planes == 4 ? line + 3 * bytesPerLine : nullptr;
            for (int x = 0; x < width; ++x)
                out[x] = color32(r[x], g[x], b[x], a ? a[x] : 255);
        } else {
            // Packed pixels: each plane gives `bits` bits of the palette index, lowest plane first.
            const int perByte = 8 / bits;
            const int mask = (1 << bits) - 1;
            for (int x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p) {
                    const std::uint8_t byte = line[std::size_t(p) * bytesPerLine + x / perByte];
                    const int shift = 8 - bits * (x % perByte + 1);
                    index |= ((byte >> shift) & mask) << (p * bits);
                }
                out[x] = palette[index];
            }
        }
    }
    return result;
}

} // namespace albumen
