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

Bitmap32 readTga(const QByteArray& data)
{
    detail::ByteReader in(data, "TGA");
    const int idLength = in.u8();
    const int mapType = in.u8();
    const int imageType = in.u8();
    const int mapFirst = in.u16le();
    const int mapLength = in.u16le();
    const int mapDepth = in.u8();
    in.skip(4); // origin
    const int width = in.u16le();
    const int height = in.u16le();
    const int depth = in.u8();
    const int descriptor = in.u8();
    const bool rle = imageType >= 9;
    const int kind = imageType & 7;
    if (width == 0 || height == 0)
        in.fail("impossible picture size");
    if (mapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (imageType & ~0xB) != 0)
        in.fail("unsupported picture type " + std::to_string(imageType));
    if (kind == 1 && (mapType != 1 || (depth != 8 && depth != 16)))
        in.fail("colour-mapped picture without a usable colour map");
    if (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        in.fail("unsupported pixel depth " + std::to_string(depth));
    if (kind == 3 && depth != 8 && depth != 16)
        in.fail("unsupported grey depth " + std::to_string(depth));
    const bool useAlpha = (descriptor & 0x0F) != 0 && !footerDeniesAlpha(data);

    in.skip(std::size_t(idLength));
    std::vector<Color32> palette;
    if (mapType == 1) {
        if (mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)
            in.fail("unsupported colour map depth");
        const int entryBytes = (mapDepth + 7) / 8;
        palette.resize(std::size_t(mapFirst) + mapLength, 0xFF000000u);
        for (int i = 0; i < mapLength; ++i)
            palette[std::size_t(mapFirst) + i]
                = fromPixel(in.take(entryBytes), mapDepth, useAlpha || mapDepth == 32);
    }

    const int pixelBytes = (depth + 7) / 8;
    const std::size_t count = std::size_t(width) * height;
    // A header may claim any size: a run packet gives at most 128 pixels, so a file too short
    // for the picture is refused before the picture's memory is taken.
    if (count * pixelBytes > in.remaining() * (rle ? 128 : 1))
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
