#include "platform/bitmap/PsdReader.h"

#include "platform/bitmap/ByteReader.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/PictureRows.h"
#include "platform/bitmap/PictureSource.h"

#include <algorithm>
#include <vector>

namespace albumen {

namespace {

enum PsdMode {
    Bitmap = 0,
    Grey = 1,
    Indexed = 2,
    Rgb = 3,
    Cmyk = 4,
    Multichannel = 7,
    Duotone = 8,
    Lab = 9
};

struct PsdHeader {
    int channels = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int mode = 0;
};

PsdHeader readPsdHeader(detail::ByteReader& in)
{
    const auto* signature = in.take(4);
    if (std::memcmp(signature, "8BPS", 4) != 0)
        in.fail("not a Photoshop document");
    const int version = in.u16be();
    if (version != 1)
        in.fail("large-document (PSB) format is not supported");
    in.skip(6);
    PsdHeader h;
    h.channels = in.u16be();
    h.height = int(in.u32be());
    h.width = int(in.u32be());
    h.depth = in.u16be();
    h.mode = in.u16be();
    if (h.channels < 1 || h.channels > 56 || h.width <= 0 || h.height <= 0 || h.width > 300000
        || h.height > 300000)
        in.fail("impossible picture header");
    if (h.depth != 1 && h.depth != 8 && h.depth != 16)
        in.fail("unsupported bit depth " + std::to_string(h.depth));
    in.picture(h.width, h.height);
    return h;
}

// Expands one PackBits row into exactly `out.size()` bytes.
void unpackBits(
    detail::ByteReader& in, std::size_t packedLength, std::uint8_t* out, std::size_t outLength)
{
    const std::uint8_t* p = in.take(std::int64_t(packedLength));
    const std::uint8_t* end = p + packedLength;
    std::size_t written = 0;
    while (p < end && written < outLength) {
        const int n = std::int8_t(*p++);
        if (n >= 0) {
            const std::size_t count = std::size_t(n) + 1;
            if (count > std::size_t(end - p) || count > outLength - written)
                in.fail("damaged PackBits data");
            std::memcpy(out + written, p, count);
            p += count;
            written += count;
        } else if (n != -128) {
            const std::size_t count = std::size_t(1 - n);
            if (p >= end || count > outLength - written)
                in.fail("damaged PackBits data");
            std::memset(out + written, *p++, count);
            written += count;
        }
    }
    if (written < outLength)
        std::memset(
            out + written, 0, outLength - written); // a short row: pad rather than lose the picture
}

// A translucent composite is stored blended over white: each channel holds
// c x a / 255 + 255 - a. The colour comes back as (c - (255 - a)) x 255 / a, rounded.
Color32 unmatted(Color32 c, unsigned a)
{
    if (a == 0 || a == 255)
        return withAlpha(c, a);
    const auto channel = [a](unsigned v) -> unsigned {
        const int lifted = int(v) - int(255 - a);
        return lifted <= 0 ? 0u : std::min(255u, (unsigned(lifted) * 255 + a / 2) / a);
    };
    return color32(channel(redOf(c)), channel(greenOf(c)), channel(blueOf(c)), a);
}

} // namespace

bool psdIsCmyk(const QByteArray& data)
{
    try {
        detail::ByteReader in(data, "PSD");
        return readPsdHeader(in).mode == Cmyk;
    } catch (const ImageFileError&) {
        return false;
    }
}

namespace {

Bitmap32 readPsdFrom(const detail::PictureBytes& bytes, QSize wanted)
{
    detail::ByteReader in(bytes, "PSD");
    const PsdHeader h = readPsdHeader(in);
    switch (h.mode) {
    case Bitmap:
        if (h.depth != 1)
            in.fail("bitmap mode needs 1 bit per pixel");
        break;
    case Grey:
    case Duotone: // the duotone picture data is its grey ink
    case Indexed:
    case Rgb:
        if (h.depth == 1)
            in.fail("1 bit per pixel is only valid in bitmap mode");
        break;
    case Cmyk:
        in.fail("CMYK documents are not supported; convert the picture to RGB");
    default:
        in.fail("colour mode " + std::to_string(h.mode) + " is not supported");
    }

    const std::uint32_t colourDataLength = in.u32be();
    std::vector<Color32> palette;
    if (h.mode == Indexed) {
        if (colourDataLength < 768)
            in.fail("indexed document without a colour table");
        const std::uint8_t* table = in.take(768);
        palette.resize(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = color32(table[i], table[256 + i], table[512 + i]);
        in.skip(colourDataLength - 768);
    } else {
        in.skip(colourDataLength);
    }
    in.skip(in.u32be()); // image resources
    // Layers and masks: only the composite is read, but the layer count tells what the extra
    // channels of the composite are.
    const std::uint32_t layerSectionLength = in.u32be();
    int layerCount = 0;
    if (layerSectionLength >= 6) {
        const std::int64_t sectionEnd = in.position() + layerSectionLength;
        if (in.u32be() >= 2) // length of the layer information
            layerCount = std::int16_t(in.u16be());
        if (sectionEnd > in.size())
            in.truncated();
        in.seek(sectionEnd);
    } else {
        in.skip(layerSectionLength);
    }

    const int compression = in.u16be();
    const std::int64_t rowBytes
        = h.depth == 1 ? (std::int64_t(h.width) + 7) / 8 : std::int64_t(h.width) * (h.depth / 8);
    const int colourChannels = (h.mode == Rgb) ? 3 : 1;
    const int usedChannels = std::min(h.channels, colourChannels + 1);
    if (h.channels < colourChannels)
        in.fail("too few channels for the colour mode");

    // Planar channel data: all rows of channel 0, then of channel 1 ... Each channel is read
    // by a reader of its own from where its rows begin, a row of each at a time. A header may
    // claim any size: the rows are only read once the file can hold them.
    const std::int64_t planeBytes = std::int64_t(usedChannels) * h.height * rowBytes;
    std::vector<std::int64_t> starts(static_cast<std::size_t>(usedChannels));
    std::vector<std::uint16_t> lengths; // of the used channels' rows, when packed
    if (compression == 0) {
        if (planeBytes > in.remaining())
            in.truncated();
        for (int c = 0; c < usedChannels; ++c)
            starts[std::size_t(c)] = in.position() + std::int64_t(c) * h.height * rowBytes;
    } else if (compression == 1) {
        const std::int64_t rows = std::int64_t(h.channels) * h.height;
        const std::int64_t usedRows = std::int64_t(usedChannels) * h.height;
        if (rows * 2 > in.remaining())
            in.truncated();
        lengths.resize(std::size_t(usedRows));
        std::int64_t packed = 0;
        for (std::int64_t r = 0; r < usedRows; ++r) {
            if (r % h.height == 0)
                starts[std::size_t(r / h.height)] = packed;
            lengths[std::size_t(r)] = in.u16be();
            packed += lengths[std::size_t(r)];
        }
        in.skip((rows - usedRows) * 2);
        // PackBits turns two bytes into at most 128: more than that is a damaged header.
        if (packed > in.remaining() || planeBytes / 128 > packed + usedRows)
            in.truncated();
        for (std::int64_t& start : starts)
            start += in.position();
    } else {
        in.fail("compression " + std::to_string(compression) + " is not supported");
    }

    std::vector<detail::ByteReader> channels;
    for (int c = 0; c < usedChannels; ++c) {
        channels.emplace_back(bytes, "PSD", starts[std::size_t(c)]);
        channels.back().picture(h.width, h.height);
    }
    std::vector<std::uint8_t> rowData(std::size_t(usedChannels * rowBytes));
    PictureRows out("PSD file", h.width, h.height, wanted,
        std::int64_t(rowData.size()) + std::int64_t(lengths.size()) * 2
            + (bytes.memory() ? 0 : usedChannels * detail::ByteReader::BlockBytes));

    // Extra channels are saved selections unless they say otherwise: a negative layer count
    // makes the first one the transparency of the composite, and so does a single extra
    // channel in a document without layers (as flat documents with transparency are written).
    const int extraChannels = h.channels - colourChannels;
    const bool transparencyChannel = layerCount < 0 || (layerCount == 0 && extraChannels == 1);
    const bool hasAlpha = transparencyChannel && usedChannels > colourChannels && h.mode != Indexed
        && h.mode != Bitmap;
    auto sample = [&](int channel, int x) -> unsigned {
        const std::uint8_t* row = rowData.data() + std::size_t(channel) * rowBytes;
        return h.depth == 16 ? row[2 * x] : row[x]; // 16-bit samples are big-endian: the high byte
    };
    for (int y = 0; y < h.height; ++y) {
        for (int c = 0; c < usedChannels; ++c) {
            std::uint8_t* into = rowData.data() + std::size_t(c) * rowBytes;
            if (compression == 0)
                std::memcpy(into, channels[std::size_t(c)].take(rowBytes), std::size_t(rowBytes));
            else
                unpackBits(channels[std::size_t(c)],
                    lengths[std::size_t(std::int64_t(c) * h.height + y)], into,
                    std::size_t(rowBytes));
        }
        Color32* row = out.next();
        for (int x = 0; x < h.width; ++x) {
            Color32 c;
            switch (h.mode) {
            case Bitmap:
                c = (rowData[std::size_t(x >> 3)] & (0x80 >> (x & 7))) ? color32(0, 0, 0)
                                                                       : color32(255, 255, 255);
                break;
            case Indexed:
                c = palette[sample(0, x)];
                break;
            case Rgb:
                c = color32(sample(0, x), sample(1, x), sample(2, x));
                break;
            default: {
                const unsigned g = sample(0, x);
                c = color32(g, g, g);
            }
            }
            if (hasAlpha)
                c = unmatted(c, sample(colourChannels, x));
            row[x] = c;
        }
        out.done();
    }
    return out.take();
}

} // namespace

Bitmap32 readPsd(const QByteArray& data, QSize wanted)
{
    return readPsdFrom(detail::PictureBytes(data), wanted);
}

Bitmap32 readPsd(const PictureSource& source, QSize wanted)
{
    return readPsdFrom(detail::PictureBytes(source), wanted);
}

} // namespace albumen
