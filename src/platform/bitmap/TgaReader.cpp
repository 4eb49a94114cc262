#include "platform/bitmap/TgaReader.h"

#include "platform/bitmap/ByteReader.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"

#include <vector>

namespace albumen {

namespace {

Color32 fromPixel(const std::uint8_t* p, int depth, bool useAlpha)
{
    switch (depth) {
    case 15:
    case 16: {
        const unsigned v = p[0] | (p[1] << 8);
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        const unsigned a = (depth == 16 && useAlpha) ? ((v & 0x8000) ? 255 : 0) : 255;
        return color32((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), a);
    }
    case 24:
        return color32(p[2], p[1], p[0]);
    case 32:
        return color32(p[2], p[1], p[0], useAlpha ? p[3] : 255);
    }
    return 0;
}

// The 2.0 footer's extension area can declare that the alpha bits hold no alpha (types 0 to 2).
bool footerDeniesAlpha(const QByteArray& data)
{
    const std::size_t size = std::size_t(data.size());
    if (size < 26 + 18)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    if (std::memcmp(bytes + size - 18, "TRUEVISION-XFILE.", 17) != 0)
        return false;
    const std::size_t extension = bytes[size - 26] | (bytes[size - 25] << 8)
        | (bytes[size - 24] << 16) | (std::size_t(bytes[size - 23]) << 24);
    if (extension == 0 || extension + 495 > size - 26)
        return false;
    return bytes[extension + 494] <= 2;
}

} // namespace

std::int64_t TgaHeader::pixelOffset() const
{
    return 18 + std::int64_t(idLength)
        + (mapType == 1 ? std::int64_t(mapLength) * ((mapDepth + 7) / 8) : 0);
}

std::int64_t TgaHeader::leastPixelBytes() const
{
    const std::int64_t pixels = std::int64_t(width) * height;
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
    if (h.mapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (h.imageType & ~0xB) != 0)
        in.fail("unsupported picture type " + std::to_string(h.imageType));
    if (kind == 1 && (h.mapType != 1 || (h.depth != 8 && h.depth != 16)))
        in.fail("colour-mapped picture without a usable colour map");
    if (kind == 2 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        in.fail("unsupported pixel depth " + std::to_string(h.depth));
    if (kind == 3 && h.depth != 8 && h.depth != 16)
        in.fail("unsupported grey depth " + std::to_string(h.depth));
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
        if (h.mapLength == 0 || h.mapFirst + h.mapLength > (1 << h.depth))
            return false;
    } else if (h.mapType == 1 ? h.mapLength == 0
                              : h.mapFirst != 0 || h.mapLength != 0 || h.mapDepth != 0) {
        return false;
    }
    if ((h.descriptor & 0xC0) != 0 || (h.descriptor & 0x0F) > 8)
        return false;
    return h.pixelOffset() + h.leastPixelBytes() <= fileSize;
}

Bitmap32 readTga(const QByteArray& data)
{
    const TgaHeader header = readTgaHeader(data);
    detail::ByteReader in(data, "TGA");
    in.picture(header.width, header.height);
    in.skip(18);
    const int mapFirst = header.mapFirst, mapLength = header.mapLength, mapDepth = header.mapDepth;
    const int width = header.width, height = header.height, depth = header.depth;
    const int descriptor = header.descriptor;
    const bool rle = header.runLength();
    const int kind = header.kind();
    const bool useAlpha = (descriptor & 0x0F) != 0 && !footerDeniesAlpha(data);

    in.skip(std::size_t(header.idLength));
    std::vector<Color32> palette;
    if (header.mapType == 1) {
        const int entryBytes = (mapDepth + 7) / 8;
        palette.resize(std::size_t(mapFirst) + mapLength, 0xFF000000u);
        for (int i = 0; i < mapLength; ++i)
            palette[std::size_t(mapFirst) + i]
                = fromPixel(in.take(entryBytes), mapDepth, useAlpha || mapDepth == 32);
    }

    const int pixelBytes = header.pixelBytes();
    const std::size_t count = std::size_t(width) * height;
    // A header may claim any size: a file too short for the picture is refused before the
    // picture's memory is taken, by the same measure that tells a TGA by its content.
    if (header.leastPixelBytes() > std::int64_t(in.remaining()))
        in.truncated();
    const DecodeMemory::Lease lease
        = DecodeMemory::take(std::int64_t(count) * (pixelBytes + 4), "TGA file", width, height);
    std::vector<std::uint8_t> raw(count * pixelBytes);
    if (rle) {
        std::size_t written = 0;
        while (written < count) {
            const int header = in.u8();
            const std::size_t n = std::min<std::size_t>((header & 0x7F) + 1, count - written);
            if (header & 0x80) {
                const std::uint8_t* p = in.take(pixelBytes);
                for (std::size_t i = 0; i < n; ++i)
                    std::memcpy(raw.data() + (written + i) * pixelBytes, p, pixelBytes);
            } else {
                std::memcpy(
                    raw.data() + written * pixelBytes, in.take(n * pixelBytes), n * pixelBytes);
            }
            written += n;
        }
    } else {
        std::memcpy(raw.data(), in.take(raw.size()), raw.size());
    }

    Bitmap32 result(width, height);
    const bool topDown = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    for (int row = 0; row < height; ++row) {
        DecodeWatch::check();
        Color32* out = result.scanLine(topDown ? row : height - 1 - row);
        const std::uint8_t* p = raw.data() + std::size_t(row) * width * pixelBytes;
        for (int x = 0; x < width; ++x, p += pixelBytes) {
            Color32 c;
            if (kind == 1) {
                const unsigned index = pixelBytes == 1 ? p[0] : unsigned(p[0] | (p[1] << 8));
                c = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (kind == 3) {
                c = color32(p[0], p[0], p[0], depth == 16 && useAlpha ? p[1] : 255);
            } else {
                c = fromPixel(p, depth, useAlpha);
            }
            out[rightToLeft ? width - 1 - x : x] = c;
        }
    }
    return result;
}

} // namespace albumen
