/*
 * Decodes TGA pictures row by row and tells from a header alone whether a file is likely to be
 * one. readTgaHeader takes apart and checks the 18 header bytes; the decoder and isTgaPicture both
 * start from it, and both hold the file's length against leastPixelBytes. Decoding then runs
 * forward through id, colour map and pixels with one ByteReader, while the footer is read by its
 * position from the end. Each row is gathered as raw bytes, turned into colours in file order and
 * passed to PictureRows, which yields the bitmap.
 */
#include "platform/bitmap/TgaReader.h"

#include "platform/bitmap/ByteReader.h"
#include "platform/bitmap/PictureRows.h"
#include "platform/bitmap/PictureSource.h"

#include <algorithm>
#include <cstring>

#include <vector>

namespace albumen {

namespace {

// Pixels and colour map entries share this layout: little-endian, blue in the lowest bits or first
// byte. Channels of 5 bits are widened by repeating their top bits below, so that 31 becomes 248 +
// 7 = 255 and 16 becomes 128 + 4 = 132; a plain shift would leave white at 248.
Color32 fromPixel(const std::uint8_t* p, int depth, bool useAlpha)
{
    switch (depth) {
    case 15:
    case 16: {
        const unsigned v = p[0] | (p[1] << 8);
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The top bit of a 16-bit pixel is alpha, all or nothing; at 15 bits, or with alpha not in
        // use, the pixel is opaque.
        const unsigned a = (depth == 16 && useAlpha) ? ((v & 0x8000) ? 255 : 0) : 255;
        return color32((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), a);
    }
    case 24:
        return color32(p[2], p[1], p[0]);
    case 32:
        return color32(p[2], p[1], p[0], useAlpha ? p[3] : 255);
    }
    // Not reached from this reader: readTgaHeader refuses other depths for true colour and for
    // colour maps.
    return 0;
}

// The 2.0 footer's extension area can declare that the alpha bits hold no alpha (types 0 to 2).
bool footerDeniesAlpha(const detail::PictureBytes& bytes)
{
    const std::int64_t size = bytes.size();
    // Room for the 26-byte footer and the 18-byte header, so the two cannot overlap.
    if (size < 26 + 18)
        return false;
    std::uint8_t footer[26];
    if (bytes.readAt(size - 26, footer, 26) != 26
        || std::memcmp(footer + 8, "TRUEVISION-XFILE.", 17) != 0)
        return false;
    // The top byte is widened before its shift, so an offset of 2 GiB or more stays positive.
    const std::int64_t extension
        = footer[0] | (footer[1] << 8) | (footer[2] << 16) | (std::int64_t(footer[3]) << 24);
    // Zero means no extension area. The byte wanted is at 494 in the area, so 495 bytes must fit
    // ahead of the footer.
    if (extension == 0 || extension + 495 > size - 26)
        return false;
    std::uint8_t attributes = 0;
    return bytes.readAt(extension + 494, &attributes, 1) == 1 && attributes <= 2;
}

} // namespace

std::int64_t TgaHeader::pixelOffset() const
{
    // Entry sizes round up to whole bytes, 15 bits taking 2. With no id and 256 entries of 24 bits
    // the pixels begin at 18 + 768 = 786.
    return 18 + std::int64_t(idLength)
        + (mapType == 1 ? std::int64_t(mapLength) * ((mapDepth + 7) / 8) : 0);
}

std::int64_t TgaHeader::leastPixelBytes() const
{
    const std::int64_t pixels = std::int64_t(width) * height;
    // 1000 pixels of 24 bits need at least 8 packets of 4 bytes, 32 in all, where raw ones need
    // 3000.
    return runLength() ? (pixels + 127) / 128 * (1 + pixelBytes()) : pixels * pixelBytes();
}

TgaHeader readTgaHeader(const QByteArray& data)
{
    detail::ByteReader in(data, "TGA");
    TgaHeader h;
    h.idLength = in.u8();
    h.mapType = in.u8();
    h.imageType = in.u8();
    h.mapFirst = in.u16le();
    h.mapLength = in.u16le();
    h.mapDepth = in.u8();
    in.skip(4); // origin
    h.width = in.u16le();
    h.height = in.u16le();
    h.depth = in.u8();
    h.descriptor = in.u8();
    const int kind = h.kind();
    if (h.width == 0 || h.height == 0)
        in.fail("impossible picture size");
    // The mask lets through bits 0, 1 and 3 only, so together with the kinds just the types 1, 2,
    // 3, 9, 10 and 11 remain. Without it type 17 would pass as kind 1.
    if (h.mapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (h.imageType & ~0xB) != 0)
        in.fail("unsupported picture type " + std::to_string(h.imageType));
    if (kind == 1 && (h.mapType != 1 || (h.depth != 8 && h.depth != 16)))
        in.fail("colour-mapped picture without a usable colour map");
    if (kind == 2 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        in.fail("unsupported pixel depth " + std::to_string(h.depth));
    if (kind == 3 && h.depth != 8 && h.depth != 16)
        in.fail("unsupported grey depth " + std::to_string(h.depth));
    // Checked for true colour and grey too: a map they carry still has to be stepped over by its
    // entry size.
    if (h.mapType == 1 && h.mapDepth != 15 && h.mapDepth != 16 && h.mapDepth != 24
        && h.mapDepth != 32)
        in.fail("unsupported colour map depth");
    return h;
}

bool isTgaPicture(const QByteArray& head, std::int64_t fileSize)
{
    TgaHeader h;
    try {
        h = readTgaHeader(head);
    } catch (const ImageFileError&) {
        return false;
    }
    // Beyond what the reader needs, what every writer does: a colour map only and always
    // where the pixels index one, no index beyond the map, no map fields without a map, and
    // the descriptor's reserved bits clear. A file of another kind would otherwise pass
    // the reader's few checks one time in a few hundred thousand.
    if (h.kind() == 1) {
        // With 8-bit indices, a map starting at 16 may have 240 entries (16 + 240 = 256) but not
        // 241.
        if (h.mapLength == 0 || h.mapFirst + h.mapLength > (1 << h.depth))
            return false;
    } else if (h.mapType == 1 ? h.mapLength == 0
                              : h.mapFirst != 0 || h.mapLength != 0 || h.mapDepth != 0) {
        return false;
    }
    // The low four bits count the alpha bits of a pixel, and no pixel has more than 8.
    if ((h.descriptor & 0xC0) != 0 || (h.descriptor & 0x0F) > 8)
        return false;
    return h.pixelOffset() + h.leastPixelBytes() <= fileSize;
}

namespace {

Bitmap32 readTgaFrom(const detail::PictureBytes& bytes, QSize wanted)
{
    const TgaHeader header = readTgaHeader(bytes.read(0, 18));
    detail::ByteReader in(bytes, "TGA");
    in.picture(header.width, header.height);
    // The header was read by position above, so this reader still stands at the file's start.
    in.skip(18);
    const int mapFirst = header.mapFirst, mapLength = header.mapLength, mapDepth = header.mapDepth;
    const int width = header.width, height = header.height, depth = header.depth;
    const int descriptor = header.descriptor;
    const bool rle = header.runLength();
    const int kind = header.kind();
    // Settled before the colour map is read, since the map's entries depend on it as well as the
    // pixels.
    const bool useAlpha = (descriptor & 0x0F) != 0 && !footerDeniesAlpha(bytes);

    in.skip(header.idLength);
    std::vector<Color32> palette;
    // Read whatever the kind, as this also brings the reader to the first pixel.
    if (header.mapType == 1) {
        const int entryBytes = (mapDepth + 7) / 8;
        // Entries below mapFirst are filled with opaque black, so a pixel's index is used as it
        // stands, without subtracting mapFirst.
        palette.resize(std::size_t(mapFirst) + mapLength, 0xFF000000u);
        // Entries of 32 bits keep their alpha even where the descriptor or footer says there is
        // none.
        for (int i = 0; i < mapLength; ++i)
            palette[std::size_t(mapFirst) + i]
                = fromPixel(in.take(entryBytes), mapDepth, useAlpha || mapDepth == 32);
    }

    const int pixelBytes = header.pixelBytes();
    // A header may claim any size: a file too short for the picture is refused before its
    // rows are read, by the same measure that tells a TGA by its content.
    if (header.leastPixelBytes() > in.remaining())
        in.truncated();
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    std::vector<std::uint8_t> raw(rowBytes);
    // Descriptor bit 0x20 clear means the bottom row comes first, bit 0x10 set that pixels run
    // from right to left. The loop below ignores both and works in file order; PictureRows is told
    // of them here.
    PictureRows out("TGA file", width, height, wanted,
        std::int64_t(rowBytes) + (bytes.memory() ? 0 : detail::ByteReader::BlockBytes),
        !(descriptor & 0x20), descriptor & 0x10);
    // Packets may cross rows: what is left of one carries over into the next.
    std::uint8_t runPixel[4] = {};
    int packetLeft = 0;
    bool repeating = false;
    for (int row = 0; row < height; ++row) {
        if (rle) {
            std::size_t written = 0;
            while (written < std::size_t(width)) {
                if (packetLeft == 0) {
                    const int packet = in.u8();
                    // The low seven bits hold the count less one, the top bit marks a run: 0x83 is
                    // one pixel repeated 4 times, 0x02 is 3 raw pixels.
                    packetLeft = (packet & 0x7F) + 1;
                    repeating = packet & 0x80;
                    if (repeating)
                        std::memcpy(runPixel, in.take(pixelBytes), std::size_t(pixelBytes));
                }
                // At a width of 100, a packet of 128 gives 100 pixels to this row and leaves 28
                // for the next. Neither operand is zero here, so the loop always moves on.
                const std::size_t n
                    = std::min<std::size_t>(std::size_t(packetLeft), std::size_t(width) - written);
                std::uint8_t* into = raw.data() + written * pixelBytes;
                if (repeating && pixelBytes == 1) {
                    std::memset(into, runPixel[0], n);
                } else if (repeating) {
                    for (std::size_t i = 0; i < n; ++i)
                        std::memcpy(into + i * pixelBytes, runPixel, std::size_t(pixelBytes));
                } else {
                    std::memcpy(into, in.take(std::int64_t(n) * pixelBytes), n * pixelBytes);
                }
                written += n;
                packetLeft -= int(n);
            }
        } else {
            std::memcpy(raw.data(), in.take(std::int64_t(rowBytes)), rowBytes);
        }
        Color32* into = out.next();
        const std::uint8_t* p = raw.data();
        for (int x = 0; x < width; ++x, p += pixelBytes) {
            if (kind == 1) {
                const unsigned index = pixelBytes == 1 ? p[0] : unsigned(p[0] | (p[1] << 8));
                // An index past the map gives opaque black instead of failing the picture.
                into[x] = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (kind == 3) {
                // In 16-bit grey the second byte is alpha, not more grey.
                into[x] = color32(p[0], p[0], p[0], depth == 16 && useAlpha ? p[1] : 255);
            } else {
                into[x] = fromPixel(p, depth, useAlpha);
            }
        }
        out.done();
    }
    return out.take();
}

} // namespace

Bitmap32 readTga(const QByteArray& data, QSize wanted)
{
    // The PictureBytes temporary lasts until readTgaFrom returns, so the readers inside may refer
    // to it.
    return readTgaFrom(detail::PictureBytes(data), wanted);
}

Bitmap32 readTga(const PictureSource& source, QSize wanted)
{
    return readTgaFrom(detail::PictureBytes(source), wanted);
}

} // namespace albumen
