#include "platform/bitmap/PictureClaims.h"

#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/TiffDirectory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace albumen {

namespace {

std::string refusalText(PictureRefusalReason reason, const char* kind, std::int64_t width,
    std::int64_t height, std::int64_t count)
{
    char text[200];
    const long long w = width, h = height, n = count;
    switch (reason) {
    case PictureRefusalReason::Unbacked:
        std::snprintf(text, sizeof text,
            "%s: the picture claims %lld \u00D7 %lld pixels that its %lld bytes cannot hold", kind,
            w, h, n);
        break;
    case PictureRefusalReason::TooLargeForPreview:
        std::snprintf(text, sizeof text,
            "%s: the picture of %lld \u00D7 %lld pixels takes more memory for a preview than its "
            "%lld bytes justify",
            kind, w, h, n);
        break;
    case PictureRefusalReason::TooManyScans:
        std::snprintf(text, sizeof text,
            "%s: the picture of %lld \u00D7 %lld pixels is written in more than %lld scans", kind,
            w, h, n);
        break;
    case PictureRefusalReason::TookTooLong:
        std::snprintf(text, sizeof text,
            "%s: the picture of %lld \u00D7 %lld pixels took longer to decode than the %lld "
            "seconds it may take",
            kind, w, h, n);
        break;
    case PictureRefusalReason::Damaged:
        if (w <= 0 || h <= 0) {
            std::snprintf(text, sizeof text,
                "%s: the picture is damaged: its %lld bytes end before it says how large it is",
                kind, n);
            break;
        }
        std::snprintf(text, sizeof text,
            "%s: the picture of %lld \u00D7 %lld pixels is damaged: its %lld bytes hold only part "
            "of it",
            kind, w, h, n);
        break;
    case PictureRefusalReason::NoPicture:
        std::snprintf(text, sizeof text, "%s: no picture header begins its %lld bytes", kind, n);
        break;
    case PictureRefusalReason::NotAFile: {
        static const char* const leadsTo[]
            = {"something", "a device", "a pipe", "a socket", "a folder", "something"};
        std::snprintf(text, sizeof text,
            "%s: its name leads to %s, not to a regular file that holds a picture", kind,
            leadsTo[n >= 1 && n <= 5 ? n : 0]);
        break;
    }
    }
    return text;
}

// The most a byte of compressed data can stand for, in bytes of decoded rows. Deflate's best
// is a match of 258 bytes in two bits and a little more; LZW's strings grow by one byte with
// each code, to at most 4096 bytes for 12 bits; PackBits repeats a byte 128 times in two.
constexpr std::int64_t DeflateRatio = 1032;
constexpr std::int64_t LzwRatio = 4096 * 8 / 12;
constexpr std::int64_t PackBitsRatio = 64;

// Little- and big-endian reads that answer 0 past the end, so a cut-off header measures as
// nothing rather than as garbage.
// A file's bytes past its first ones (`held`) are read through its source where a header walk
// reaches them (a PSD's sections).
struct Bytes {
    const std::uint8_t* b;
    std::int64_t n;
    std::int64_t held;
    const PictureSource* source = nullptr;
    explicit Bytes(const QByteArray& data)
        : b(reinterpret_cast<const std::uint8_t*>(data.constData())),
          n(data.size()),
          held(data.size())
    {
    }
    Bytes(const QByteArray& head, const PictureSource& file)
        : b(reinterpret_cast<const std::uint8_t*>(head.constData())),
          n(file.size()),
          held(head.size()),
          source(&file)
    {
    }
    unsigned u8(std::int64_t at) const
    {
        if (at >= 0 && at < held)
            return b[at];
        std::uint8_t read = 0;
        return source && at >= 0 && at < n && source->readAt(at, &read, 1) == 1 ? read : 0;
    }
    std::uint32_t le16(std::int64_t at) const { return u8(at) | (u8(at + 1) << 8); }
    std::uint32_t le32(std::int64_t at) const { return le16(at) | (le16(at + 2) << 16); }
    std::uint32_t be16(std::int64_t at) const { return (u8(at) << 8) | u8(at + 1); }
    std::uint32_t be32(std::int64_t at) const { return (be16(at) << 16) | be16(at + 2); }
};

// Sides are read as 32-bit numbers: their products are taken in 64 bits and held at a
// bound no picture reaches, so no claim overflows however large it is.
constexpr std::int64_t BeyondAnyPicture = std::int64_t(1) << 56;

std::int64_t product(std::int64_t a, std::int64_t b)
{
    std::int64_t p;
    if (a < 0 || b < 0)
        return 0;
    return __builtin_mul_overflow(a, b, &p) || p > BeyondAnyPicture ? BeyondAnyPicture : p;
}

[[noreturn]] void damaged(const char* kind, const std::string& why)
{
    throw ImageFileError(std::string(kind) + ": " + why);
}

// Qt's readers hold the picture and a converted copy of it.
constexpr std::int64_t QtBytesPerPixel = 8;
// Samples wider than a byte: Qt holds 16-bit ones in 8 bytes a pixel and 32-bit ones (a
// TIFF's floating point) in 16, beside our copy of 4.
constexpr std::int64_t WideQtBytesPerPixel = 12;
constexpr std::int64_t WidestQtBytesPerPixel = 20;

// A PNG's chunks walked through `read(offset, out, count)` (the bytes got) in a file of
// `fileBytes`: only each chunk's length and type are read, and the header's fields, never a
// chunk's data, so text chunks that would inflate to megabytes cost nothing here.
PictureClaim pngClaimWith(
    const std::function<std::int64_t(std::int64_t, void*, std::int64_t)>& read,
    std::int64_t fileBytes)
{
    PictureClaim claim;
    std::uint64_t bitsPerPixel = 0;
    unsigned depth = 0;
    bool pictureData = false;
    std::uint8_t head[8 + 13];
    std::int64_t chunks = 0;
    for (std::int64_t at = 8; at + 8 <= fileBytes;) {
        if (read(at, head, 8) != 8)
            break;
        const std::int64_t length
            = (std::int64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        const std::uint8_t* type = head + 4;
        // A chunk's type is four letters: anything else (a file that goes on with zeros) is
        // no chunk, and libpng stops there as this walk does.
        if (!std::all_of(type, type + 4,
                [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            break;
        // Thousands of chunks before the picture are libpng's to read too: the walk keeps the
        // decode's time.
        if ((++chunks & 4095) == 0)
            DecodeWatch::check();
        // libpng takes the memory a chunk's length names before reading the chunk. A chunk cut
        // short after the picture data (IEND, or text written after the picture) is left to the
        // decoder, which has the whole picture by then; one cut short before it or inside it
        // leaves the picture short.
        if (at + 12 + length > fileBytes) {
            if (std::memcmp(type, "IEND", 4) == 0
                || (pictureData && std::memcmp(type, "IDAT", 4) != 0))
                break;
            refuseCutShort("png file", claim.width, claim.height, fileBytes);
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            if (read(at + 8, head + 8, 13) != 13)
                break;
            const Bytes in(QByteArray::fromRawData(reinterpret_cast<const char*>(head), 21));
            claim.width = in.be32(8);
            claim.height = in.be32(12);
            depth = in.u8(16);
            const unsigned colourType = in.u8(17);
            const unsigned samples = colourType == 2 ? 3
                : colourType == 4                    ? 2
                : colourType == 6                    ? 4
                                                     : 1;
            bitsPerPixel = std::uint64_t(depth) * samples;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            claim.dataBytes += length;
            pictureData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0 || pictureData) {
            // The picture data is one run of chunks: what follows it is no part of it.
            break;
        }
        at += 12 + length;
    }
    if (claim.width <= 0 || claim.height <= 0 || claim.width > (std::int64_t(1) << 31)
        || claim.height > (std::int64_t(1) << 31))
        return {}; // libpng refuses such a header itself
    // Every row is its filter byte and its samples, deflated.
    const std::int64_t rowBytes = (claim.width * std::int64_t(bitsPerPixel) + 7) / 8 + 1;
    claim.leastBytes = rowBytes / DeflateRatio * claim.height;
    claim.decodeBytes
        = product(claim.width * claim.height, depth == 16 ? WideQtBytesPerPixel : QtBytesPerPixel);
    return claim;
}

PictureClaim pngClaim(const QByteArray& data)
{
    return pngClaimWith(
        [&data](std::int64_t at, void* out, std::int64_t count) {
            count = std::clamp<std::int64_t>(data.size() - at, 0, count);
            std::memcpy(out, data.constData() + at, std::size_t(count));
            return count;
        },
        data.size());
}

// Whether a run-length BMP's codes cover its rows before its data ends: Qt's reader stops
// where the data does and shows the rows it has over nothing. The end-of-picture code, or
// the last row reached, ends it whole; the codes that leave the rest of a row or of the
// picture blank are written by encoders and are no damage. Runs and deltas beyond the row
// are the reader's to clip, as it does.
bool bmpRunsReachTheEnd(const Bytes& in, std::int64_t at, std::int64_t height, bool fourBits)
{
    std::int64_t y = 0;
    while (y < height) {
        if (at + 2 > in.n)
            return false;
        const unsigned count = in.u8(at), code = in.u8(at + 1);
        at += 2;
        if (count > 0)
            continue; // a run of one colour
        if (code == 0) {
            ++y; // the end of a row
        } else if (code == 1) {
            return true; // the end of the picture
        } else if (code == 2) {
            if (at + 2 > in.n)
                return false;
            y += in.u8(at + 1);
            at += 2;
        } else {
            // the colours of `code` pixels given one by one, padded to a word
            const std::int64_t bytes = fourBits ? (code + 1) / 2 : code;
            at += (bytes + 1) & ~std::int64_t(1);
            if (at > in.n)
                return false;
        }
    }
    return true;
}

// Whether the LZW data of a GIF frame, read across its sub-blocks from its code size byte at
// `at`, gives every one of its `pixels`: Qt's reader draws what the data gives and leaves the
// rest of the frame empty without a word, whether the file ends inside the data or the data
// ends early or holds a code no encoder writes. Only the lengths of the strings are kept, so
// this costs far less than the decode.
bool gifFrameIsWhole(const Bytes& in, std::int64_t at, std::int64_t pixels)
{
    const unsigned least = in.u8(at++);
    if (least < 1 || least > 11)
        return true; // no LZW data as GIF writes it: the reader's to refuse
    const unsigned clear = 1u << least, end = clear + 1;
    std::uint16_t lengths[4096];
    std::fill(lengths, lengths + clear, std::uint16_t(1));
    unsigned size = least + 1, next = clear + 2;
    int previous = -1;
    std::uint32_t bits = 0;
    unsigned held = 0, blockLeft = 0;
    std::int64_t drawn = 0;
    while (drawn < pixels) {
        while (held < size) {
            if (blockLeft == 0) {
                if (at >= in.n)
                    return false; // the file ends inside the frame's data
                blockLeft = in.u8(at++);
                if (blockLeft == 0)
                    return false; // the data ends before the frame's pixels do
            }
            if (at >= in.n)
                return false;
            bits |= std::uint32_t(in.u8(at++)) << held;
            held += 8;
            --blockLeft;
        }
        const unsigned code = bits & ((1u << size) - 1);
        bits >>= size;
        held -= size;
        if (code == clear) {
            size = least + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return false;
        unsigned length;
        if (previous < 0) {
            if (code > clear)
                return false;
            length = 1;
        } else if (code < next) {
            length = lengths[code];
        } else if (code == next) {
            length = lengths[previous] + 1u;
        } else {
            return false; // a code not yet in the table
        }
        if (previous >= 0 && next < 4096) {
            lengths[next] = std::uint16_t(std::min(lengths[previous] + 1u, 4096u));
            if (++next == (1u << size) && size < 12)
                ++size;
        }
        drawn += length;
        previous = int(code);
    }
    return true;
}

PictureClaim bmpClaim(const QByteArray& data)
{
    const Bytes in(data);
    const auto fail = [](const char* why) { damaged("bmp file", why); };
    if (in.n < 18)
        refuseCutShort("bmp file", 0, 0, in.n);
    // Unsigned: an offset that reads as negative lies past 2 GB.
    const std::int64_t offset = in.le32(10);
    const std::int64_t headerSize = in.le32(14);
    // The info headers there are: the old core one, the common one, its two bit-field
    // extensions, the second OS/2 one and versions 4 and 5.
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56
        && headerSize != 64 && headerSize != 108 && headerSize != 124)
        fail("unknown header");
    if (in.n < 14 + headerSize)
        refuseCutShort("bmp file", 0, 0, in.n);
    PictureClaim claim;
    std::int64_t compression = 0;
    int bits = 0;
    if (headerSize == 12) {
        claim.width = in.le16(18);
        claim.height = in.le16(20);
        bits = int(in.le16(24));
    } else {
        claim.width = std::int32_t(in.le32(18));
        claim.height = std::int32_t(in.le32(22));
        bits = int(in.le16(28));
        compression = in.le32(30);
        claim.height = std::abs(claim.height); // negative: rows top-down
    }
    if (claim.width <= 0 || claim.height <= 0)
        fail("no picture size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fail("unsupported bits per pixel");
    if (compression != 0 && compression != 1 && compression != 2 && compression != 3
        && compression != 6)
        fail("unsupported compression");
    if (offset > in.n)
        refuseCutShort("bmp file", claim.width, claim.height, in.n);
    claim.dataBytes = in.n - offset;
    const bool runs = compression == 1 || compression == 2;
    if (!runs) {
        // Uncompressed rows must all be there: Qt's reader fills a cut-off file with black
        // and reports success. Divided rather than multiplied, so no product overflows.
        const std::int64_t rowBytes = ((claim.width * bits + 31) / 32) * 4;
        if (claim.height > claim.dataBytes / rowBytes)
            refuseCutShort("bmp file", claim.width, claim.height, in.n);
        claim.leastBytes = rowBytes * claim.height;
        claim.rowsInFile = true;
    }
    if (claim.width > (LargestPictureBytes / 4) / claim.height)
        fail("the picture is too large");
    // A run repeats a colour at most 255 times in two bytes. The codes that leave the rest of
    // a row or of the picture blank are no way to write a picture of this size: they count as
    // runs.
    if (runs) {
        claim.leastBytes = claim.width * claim.height / 255 * 2;
        claim.damaged = !bmpRunsReachTheEnd(in, offset, claim.height, compression == 2);
    }
    claim.decodeBytes = claim.width * claim.height * QtBytesPerPixel;
    return claim;
}

PictureClaim gifClaim(const QByteArray& data)
{
    const Bytes in(data);
    PictureClaim claim;
    claim.width = in.le16(6);
    claim.height = in.le16(8);
    std::int64_t frameData = -1, framePixels = 0;
    std::int64_t at = 13;
    if (in.u8(10) & 0x80)
        at += 3 * (std::int64_t(2) << (in.u8(10) & 7));
    // The first picture is the one drawn: its descriptor, then the LZW data in sub-blocks.
    const auto skipBlocks = [&](std::int64_t from, std::int64_t* counted) {
        while (from < in.n) {
            const unsigned length = in.u8(from);
            if (length == 0)
                return from + 1;
            if (counted)
                *counted += std::min<std::int64_t>(length, in.n - from - 1);
            from += 1 + length;
        }
        return from;
    };
    while (at < in.n) {
        const unsigned introducer = in.u8(at);
        if (introducer == 0x21) {
            at = skipBlocks(at + 2, nullptr);
        } else if (introducer == 0x2C) {
            // A frame reaching beyond the logical screen makes the drawn picture larger.
            claim.width = std::max<std::int64_t>(claim.width, in.le16(at + 1) + in.le16(at + 5));
            claim.height = std::max<std::int64_t>(claim.height, in.le16(at + 3) + in.le16(at + 7));
            std::int64_t next = at + 10;
            if (in.u8(at + 9) & 0x80)
                next += 3 * (std::int64_t(2) << (in.u8(at + 9) & 7));
            skipBlocks(next + 1, &claim.dataBytes);
            frameData = next;
            framePixels = std::int64_t(in.le16(at + 5)) * in.le16(at + 7);
            break;
        } else {
            break;
        }
    }
    // Every pixel of the logical screen is drawn, those no frame covers too, so its data
    // must be able to hold them all.
    const std::int64_t pixels = claim.width * claim.height;
    claim.leastBytes = pixels / LzwRatio;
    claim.decodeBytes = pixels * QtBytesPerPixel;
    // Only the first frame is drawn: the others, and the trailer after them, may be missing.
    claim.damaged = frameData >= 0 && !gifFrameIsWhole(in, frameData, framePixels);
    return claim;
}

PictureClaim tiffClaimOf(const TiffDirectory& directory)
{
    PictureClaim claim;
    claim.width = directory.width;
    claim.height = directory.height;
    claim.dataBytes = directory.dataBytes;
    claim.damaged = directory.cutShort;
    if (claim.width <= 0 || claim.height <= 0)
        return claim; // libtiff says what is wrong
    const std::int64_t pixels = product(claim.width, claim.height);
    const std::int64_t rowBits = product(claim.width,
        std::clamp<std::int64_t>(directory.samplesPerPixel * directory.bitsPerSample, 1, 256));
    const std::int64_t decoded = product((rowBits + 7) / 8, claim.height);
    switch (directory.compression) {
    case 1: // none
        claim.leastBytes = decoded;
        break;
    case 2: // the fax codings: a row at the least in a bit
    case 3:
    case 4:
        claim.leastBytes = claim.height / 8;
        break;
    case 5: // LZW
        claim.leastBytes = decoded / LzwRatio;
        break;
    case 6: // JPEG: a block in a bit at the least, half the chroma blocks in colour
    case 7:
        claim.leastBytes = decoded / 1024;
        break;
    case 8: // deflate
    case 32946:
        claim.leastBytes = decoded / DeflateRatio;
        break;
    case 32773: // PackBits
        claim.leastBytes = decoded / PackBitsRatio;
        break;
    default: // the newer coders (LZMA, Zstandard, WebP) are measured by the memory alone
        break;
    }
    claim.decodeBytes = product(pixels,
        directory.bitsPerSample > 16      ? WidestQtBytesPerPixel
            : directory.bitsPerSample > 8 ? WideQtBytesPerPixel
                                          : QtBytesPerPixel);
    return claim;
}

PictureClaim tiffClaim(const QByteArray& data)
{
    // libtiff decodes the picture: its reading of the directory is the one measured.
    return tiffClaimOf(readTiffDirectory(data));
}

// The part of `data` at `offset`, `size` long or to the end, without a copy.
QByteArray viewOf(const QByteArray& data, std::int64_t offset, std::int64_t size)
{
    if (offset < 0 || offset >= data.size())
        return {};
    return QByteArray::fromRawData(
        data.constData() + offset, qsizetype(std::min<std::int64_t>(size, data.size() - offset)));
}

// One entry of an icon as Qt's reader decodes it: a PNG by its own header, a bitmap by its
// info header, whose height counts the mask's rows too.
PictureClaim icoEntryClaim(const QByteArray& payload)
{
    if (payload.startsWith("\x89PNG"))
        return pngClaim(payload);
    PictureClaim part;
    const Bytes dib(payload);
    if (payload.size() < 40 || dib.le32(0) != 40)
        return part;
    part.width = std::int32_t(dib.le32(4));
    part.height = std::abs(std::int64_t(std::int32_t(dib.le32(8)))) / 2;
    const std::int64_t bits = std::max(1u, dib.le16(14));
    part.dataBytes = payload.size();
    if (part.width <= 0 || part.height <= 0)
        return {};
    part.leastBytes = product(((part.width * bits + 31) / 32) * 4, part.height);
    part.decodeBytes = product(product(part.width, part.height), QtBytesPerPixel);
    return part;
}

PictureClaim icoClaim(const QByteArray& data)
{
    const Bytes in(data);
    // No more entries than the file holds, and no more than an icon has sizes: a directory
    // of thousands is no icon, and its later entries are not looked at.
    const std::int64_t count
        = std::min<std::int64_t>({in.le16(4), (in.n - 6) / 16, IcoMostEntries});
    PictureClaim best;
    std::int64_t largest = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t entry = 6 + i * 16;
        const std::int64_t size = in.le32(entry + 8), offset = in.le32(entry + 12);
        // Qt's walk ends at the first entry that does not read; so does this one.
        if (offset >= in.n)
            break;
        PictureClaim part = icoEntryClaim(viewOf(data, offset, size));
        if (part.width <= 0 || part.height <= 0)
            break;
        // The largest picture is the one decoded, the first of its size.
        const std::int64_t pixels = product(part.width, part.height);
        if (pixels > largest) {
            largest = pixels;
            best = part;
            best.entry = int(i);
        }
    }
    return best;
}

PictureClaim psdClaim(const Bytes& in)
{
    PictureClaim claim;
    const std::int64_t channels = in.be16(12);
    claim.height = in.be32(14);
    claim.width = in.be32(18);
    const std::int64_t depth = in.be16(22), mode = in.be16(24);
    if (claim.width <= 0 || claim.height <= 0 || claim.width > 300000 || claim.height > 300000
        || (depth != 1 && depth != 8 && depth != 16))
        return {}; // the reader says what is wrong
    // The colour data, the image resources and the layers come before the composite.
    std::int64_t at = 26;
    for (int section = 0; section < 3 && at + 4 <= in.n; ++section)
        at += 4 + std::int64_t(in.be32(at));
    const unsigned compression = in.be16(at);
    claim.dataBytes = std::max<std::int64_t>(0, in.n - at - 2);
    const std::int64_t rowBytes = depth == 1 ? (claim.width + 7) / 8 : claim.width * (depth / 8);
    const std::int64_t used = std::min<std::int64_t>(channels, mode == 3 ? 4 : 2);
    const std::int64_t rows = used * claim.height;
    // PackBits rows: a length of two bytes each, and a byte repeated 128 times in two.
    claim.leastBytes
        = compression == 1 ? rows * (2 + 2 * ((rowBytes + 127) / 128)) : rows * rowBytes;
    claim.decodeBytes = rows * rowBytes + claim.width * claim.height * 4;
    return claim;
}

PictureClaim pcxClaim(const Bytes& in)
{
    PictureClaim claim;
    claim.width = std::int64_t(in.le16(8)) - in.le16(4) + 1;
    claim.height = std::int64_t(in.le16(10)) - in.le16(6) + 1;
    if (claim.width <= 0 || claim.height <= 0 || in.n < 128)
        return {};
    const std::int64_t total = std::int64_t(in.le16(66)) * in.u8(65) * claim.height;
    claim.dataBytes = in.n - 128;
    // A run of two bytes repeats a byte at most 63 times.
    claim.leastBytes = in.u8(2) == 1 ? total / 63 * 2 : total;
    claim.decodeBytes = total + claim.width * claim.height * 4;
    return claim;
}

PictureClaim tgaClaim(const Bytes& in)
{
    PictureClaim claim;
    claim.width = in.le16(12);
    claim.height = in.le16(14);
    const std::int64_t pixelBytes = (in.u8(16) + 7) / 8;
    const std::int64_t mapBytes = in.u8(1) == 1 ? in.le16(5) * ((in.u8(7) + 7) / 8) : 0;
    claim.dataBytes = std::max<std::int64_t>(0, in.n - 18 - in.u8(0) - mapBytes);
    const std::int64_t pixels = claim.width * claim.height;
    // A run packet repeats a pixel at most 128 times after its count byte.
    claim.leastBytes
        = in.u8(2) >= 9 ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    claim.decodeBytes = pixels * (pixelBytes + 4);
    return claim;
}

const struct {
    ImageKind kind;
    const char* name;
    PictureClaim (*claim)(const QByteArray& data);
    // For the kinds our own readers read from their file: the claim of the file's headers.
    PictureClaim (*fileClaim)(const Bytes& in) = nullptr;
} Rules[] = {
    {ImageKind::Png, "png file", pngClaim},
    {ImageKind::Bmp, "bmp file", bmpClaim},
    {ImageKind::Gif, "gif file", gifClaim},
    {ImageKind::Tiff, "tiff file", tiffClaim},
    {ImageKind::Ico, "ico file", icoClaim},
    {ImageKind::Psd, "PSD file", [](const QByteArray& data) { return psdClaim(Bytes(data)); },
        psdClaim},
    {ImageKind::Pcx, "PCX file", [](const QByteArray& data) { return pcxClaim(Bytes(data)); },
        pcxClaim},
    {ImageKind::Tga, "TGA file", [](const QByteArray& data) { return tgaClaim(Bytes(data)); },
        tgaClaim},
};

} // namespace

PictureRefused::PictureRefused(PictureRefusalReason reason, const char* kind, std::int64_t width,
    std::int64_t height, std::int64_t count)
    : ImageFileError(refusalText(reason, kind, width, height, count)),
      reason_(reason),
      width_(width),
      height_(height),
      count_(count)
{
}

void refuseCutShort(
    const char* kindName, std::int64_t width, std::int64_t height, std::int64_t bytes)
{
    throw PictureRefused(PictureRefusalReason::Damaged, kindName, std::max<std::int64_t>(width, 0),
        std::max<std::int64_t>(height, 0), bytes);
}

void checkClaim(
    const char* kindName, const PictureClaim& claim, bool smallCopy, std::int64_t bytesPerDataByte)
{
    if (product(claim.width, claim.height) > FreelyClaimedPixels
        && claim.leastBytes > claim.dataBytes)
        throw PictureRefused(
            PictureRefusalReason::Unbacked, kindName, claim.width, claim.height, claim.fileBytes);
    if (smallCopy && !claim.rowsInFile
        && claim.decodeBytes > std::max(SmallCopyFreeBytes, claim.dataBytes * bytesPerDataByte))
        throw PictureRefused(PictureRefusalReason::TooLargeForPreview, kindName, claim.width,
            claim.height, claim.fileBytes);
}

PictureClaim checkPngClaims(const PictureSource& source)
{
    // Read in blocks: a file of many small chunks is not read a few bytes at a time.
    QByteArray block;
    std::int64_t blockAt = -1;
    constexpr std::int64_t BlockBytes = 64 << 10;
    PictureClaim claim = pngClaimWith(
        [&](std::int64_t at, void* out, std::int64_t count) {
            if (blockAt < 0 || at < blockAt || at + count > blockAt + block.size()) {
                blockAt = at;
                block = source.read(at, std::max(count, BlockBytes));
            }
            count = std::clamp<std::int64_t>(blockAt + block.size() - at, 0, count);
            std::memcpy(out, block.constData() + (at - blockAt), std::size_t(count));
            return count;
        },
        source.size());
    claim.fileBytes = source.size();
    checkClaim("png file", claim, false);
    return claim;
}

PictureClaim checkPictureClaims(const PictureSource& source, ImageKind kind)
{
    for (const auto& rule : Rules)
        if (rule.kind == kind && rule.fileClaim) {
            PictureClaim claim = rule.fileClaim(Bytes(source.read(0, 128), source));
            claim.fileBytes = source.size();
            checkClaim(rule.name, claim, false);
            return claim;
        }
    return {};
}

PictureClaim checkTiffClaims(const TiffDirectory& directory, std::int64_t fileBytes)
{
    PictureClaim claim = tiffClaimOf(directory);
    claim.fileBytes = fileBytes;
    checkClaim("tiff file", claim, false);
    if (claim.damaged)
        refuseCutShort("tiff file", claim.width, claim.height, fileBytes);
    return claim;
}

PictureClaim checkPictureClaims(const QByteArray& data, ImageKind kind, QSize wanted)
{
    for (const auto& rule : Rules)
        if (rule.kind == kind) {
            PictureClaim claim = rule.claim(data);
            claim.fileBytes = data.size();
            // A claim its data cannot hold is refused as such, however it ends.
            checkClaim(rule.name, claim, isSmallCopy(wanted));
            if (claim.damaged)
                refuseCutShort(rule.name, claim.width, claim.height, claim.fileBytes);
            return claim;
        }
    return {};
}

} // namespace albumen
