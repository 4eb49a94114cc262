/*
 * Decodes a PCX picture into a Bitmap32, one scan line at a time. Both public overloads wrap their
 * input in PictureBytes and share one decoder. It checks the header and the claimed size first,
 * then settles the palette, and after that reads the lines strictly in order, since the reader's
 * position and an unfinished run pass from one line to the next. Each line is unpacked into a
 * buffer, turned into pixels in the row that PictureRows hands out, and finished with done()
 * before the next is asked for.
 */
#include "platform/bitmap/PcxReader.h"

#include "platform/bitmap/ByteReader.h"
#include "platform/bitmap/PictureRows.h"
#include "platform/bitmap/PictureSource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace albumen {

namespace {

Bitmap32 readPcxFrom(const detail::PictureBytes& bytes, QSize wanted)
{
    detail::ByteReader in(bytes, "PCX");
    if (in.size() < 128)
        in.truncated();
    std::uint8_t h[128];
    // Taking the header also leaves `in` at the first scan line, where the row loop starts.
    std::memcpy(h, in.take(128), sizeof h);
    if (h[0] != 0x0A)
        in.fail("not a PCX picture");
    const int encoding = h[2];
    const int bits = h[3];
    auto word = [&](int at) { return int(h[at] | (h[at + 1] << 8)); };
    // The corners are inclusive: 0 to 639 is 640 pixels. A right edge left of the left one gives
    // zero or less, refused below.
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
    // Lines may be padded but not short: this keeps every x below within its own plane's bytes.
    if (bytesPerLine * 8 < width * bits)
        in.fail("scan lines shorter than the picture");

    // A scan line holds its planes one after another, so a run may also cross from one plane to
    // the next.
    const std::size_t lineBytes = std::size_t(bytesPerLine) * planes;
    const std::int64_t total = std::int64_t(lineBytes) * height;
    // A header may claim any size: a run of two bytes gives at most 63, so a file too short
    // for the picture is refused before its rows are read.
    if (total > in.remaining() * (encoding == 1 ? 63 : 1))
        in.truncated();

    // Sized for any 8-bit index: 4 bits in 2 planes can reach 255 though the header fills only 16
    // entries, and the rest stay opaque black.
    std::vector<Color32> palette(256, 0xFF000000u);
    if (bits == 8 && planes == 1) {
        // The 256-colour table follows a 0x0C byte at the very end; without it the picture is grey.
        const QByteArray table
            = in.size() >= 769 + 128 ? bytes.read(in.size() - 769, 769) : QByteArray();
        const auto* t = reinterpret_cast<const std::uint8_t*>(table.constData());
        // The size is tested first, as the table is empty for a file under 897 bytes.
        if (table.size() == 769 && t[0] == 0x0C) {
            for (int i = 0; i < 256; ++i)
                palette[i] = color32(t[1 + 3 * i], t[2 + 3 * i], t[3 + 3 * i]);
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

    std::vector<std::uint8_t> line(lineBytes);
    PictureRows out("PCX file", width, height, wanted,
        std::int64_t(lineBytes) + (bytes.memory() ? 0 : detail::ByteReader::BlockBytes));
    // Runs may cross scan lines: what is left of one carries over into the next.
    std::uint8_t runByte = 0;
    std::size_t runLeft = 0;
    for (int y = 0; y < height; ++y) {
        if (encoding == 1) {
            std::size_t written = 0;
            while (written < lineBytes) {
                if (runLeft == 0) {
                    runByte = in.u8();
                    runLeft = 1;
                    // The top two bits mark a run and the low six its length: C5 41 gives five
                    // bytes of 41. A length of zero writes nothing, and the loop reads the next
                    // code.
                    if ((runByte & 0xC0) == 0xC0) {
                        runLeft = runByte & 0x3F;
                        runByte = in.u8();
                    }
                }
                const std::size_t count = std::min(runLeft, lineBytes - written);
                std::memset(line.data() + written, runByte, count);
                written += count;
                runLeft -= count;
            }
        } else {
            std::memcpy(line.data(), in.take(std::int64_t(lineBytes)), lineBytes);
        }
        Color32* row = out.next();
        if (bits == 8 && planes == 1) {
            for (int x = 0; x < width; ++x)
                row[x] = palette[line[std::size_t(x)]];
        } else if (bits == 8) {
            const std::uint8_t* r = line.data();
            const std::uint8_t* g = r + bytesPerLine;
            const std::uint8_t* b = r + 2 * bytesPerLine;
            const std::uint8_t* a = planes == 4 ? r + 3 * bytesPerLine : nullptr;
            for (int x = 0; x < width; ++x)
                row[x] = color32(r[x], g[x], b[x], a ? a[x] : 255);
        } else {
            // Packed pixels: each plane gives `bits` bits of the palette index, lowest plane first.
            const int perByte = 8 / bits;
            const int mask = (1 << bits) - 1;
            for (int x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p) {
                    const std::uint8_t byte = line[std::size_t(p) * bytesPerLine + x / perByte];
                    // The leftmost pixel is in the highest bits: with 2 bits, x = 5 is in byte 1
                    // at shift 4.
                    const int shift = 8 - bits * (x % perByte + 1);
                    index |= ((byte >> shift) & mask) << (p * bits);
                }
                row[x] = palette[std::size_t(index)];
            }
        }
        out.done();
    }
    return out.take();
}

} // namespace

Bitmap32 readPcx(const QByteArray& data, QSize wanted)
{
    // The temporary PictureBytes lives until the call returns, so it outlasts the decoding.
    return readPcxFrom(detail::PictureBytes(data), wanted);
}

Bitmap32 readPcx(const PictureSource& source, QSize wanted)
{
    return readPcxFrom(detail::PictureBytes(source), wanted);
}

} // namespace albumen
