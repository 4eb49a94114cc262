#include "HostilePictures.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace albumen::test::hostile {

namespace {

void be16(QByteArray& out, unsigned v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}

void be32(QByteArray& out, std::uint32_t v)
{
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
}

void le16(QByteArray& out, unsigned v)
{
    out.append(char(v));
    out.append(char(v >> 8));
}

void le32(QByteArray& out, std::uint32_t v)
{
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// `count` zeros as raw deflate blocks ending in a full flush: byte-aligned and needing no
// earlier data, so such pieces follow each other in one stream.
QByteArray deflatedPiece(std::int64_t count)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::vector<unsigned char> zeros(std::size_t(count), 0);
    std::vector<unsigned char> out(std::size_t(count / 500 + 1024));
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = uInt(count);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    const QByteArray piece(reinterpret_cast<const char*>(out.data()), qsizetype(z.total_out));
    deflateEnd(&z);
    return piece;
}

// JPEG: markers, a quantisation table, and Huffman tables of one code each.
struct JpegWriter {
    QByteArray out;
    std::uint32_t bits = 0;
    int used = 0;

    void marker(unsigned code, const QByteArray& payload)
    {
        out.append(char(0xFF));
        out.append(char(code));
        be16(out, unsigned(payload.size() + 2));
        out.append(payload);
    }
    // Entropy-coded bits, most significant first, with FF stuffed.
    void put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++used == 8) {
                out.append(char(bits));
                if ((bits & 0xFF) == 0xFF)
                    out.append('\0');
                bits = 0;
                used = 0;
            }
        }
    }
    // `count` zero bits, appended as bytes where they can be.
    void zeros(std::int64_t count)
    {
        while (count > 0 && used != 0) {
            put(0, 1);
            --count;
        }
        out.append(QByteArray(qsizetype(count / 8), '\0'));
        put(0, int(count % 8));
    }
    void endScan()
    {
        if (used)
            put(0xFF, 8 - used); // padded with ones
    }
    void header(unsigned frame, int width, int height, bool colour)
    {
        out.append("\xFF\xD8", 2);
        marker(0xDB, QByteArray(1, '\0') + QByteArray(64, 1));
        QByteArray sof;
        sof.append(char(8));
        be16(sof, unsigned(height));
        be16(sof, unsigned(width));
        sof.append(char(colour ? 3 : 1));
        for (int c = 0; c < (colour ? 3 : 1); ++c) {
            sof.append(char(c + 1));
            sof.append(char(colour && c == 0 ? 0x22 : 0x11));
            sof.append('\0');
        }
        marker(frame, sof);
    }
    // A table of class `tableClass` (0 DC, 1 AC) whose only code, of one bit, is `symbol`.
    void table(unsigned tableClass, unsigned symbol)
    {
        QByteArray t(1, char(tableClass << 4));
        t.append(char(1));
        t.append(QByteArray(15, '\0'));
        t.append(char(symbol));
        marker(0xC4, t);
    }
    void scan(std::initializer_list<int> components, int ss, int se)
    {
        QByteArray sos(1, char(components.size()));
        for (int c : components) {
            sos.append(char(c + 1));
            sos.append('\0');
        }
        sos.append(char(ss));
        sos.append(char(se));
        sos.append('\0');
        marker(0xDA, sos);
    }
};

std::int64_t blocksOf(int pixels, int blockPixels)
{
    return (std::int64_t(pixels) + blockPixels - 1) / blockPixels;
}

// The blocks an interleaved scan codes: whole MCUs, six blocks each in colour.
std::int64_t interleavedBlocks(int width, int height, JpegColour colour)
{
    return colour == JpegColour::Colour ? blocksOf(width, 16) * blocksOf(height, 16) * 6
                                        : blocksOf(width, 8) * blocksOf(height, 8);
}

} // namespace

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    be32(chunk, std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    be32(chunk,
        std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return chunk;
}

QByteArray zlibZeros(std::int64_t count)
{
    constexpr std::int64_t PieceBytes = 1 << 20;
    const QByteArray piece = deflatedPiece(PieceBytes);
    QByteArray out("\x78\xDA", 2);
    out.reserve(qsizetype(count / PieceBytes + 1) * piece.size() + 64);
    for (std::int64_t i = 0; i < count / PieceBytes; ++i)
        out.append(piece);
    if (count % PieceBytes)
        out.append(deflatedPiece(count % PieceBytes));
    out.append("\x03\x00", 2); // a last, empty block
    // Adler-32 of zeros: the first sum stays 1, the second grows by one a byte.
    be32(out, std::uint32_t(((count % 65521) << 16) | 1));
    return out;
}

QByteArray flatBaselineJpeg(int width, int height, JpegColour colour)
{
    JpegWriter w;
    w.header(0xC0, width, height, colour == JpegColour::Colour);
    w.table(0, 0x00); // DC: a difference of nothing
    w.table(1, 0x00); // AC: end of block
    if (colour == JpegColour::Colour)
        w.scan({0, 1, 2}, 0, 63);
    else
        w.scan({0}, 0, 63);
    w.zeros(interleavedBlocks(width, height, colour) * 2);
    w.endScan();
    w.out.append("\xFF\xD9", 2);
    return w.out;
}

QByteArray progressiveJpeg(int width, int height, JpegColour colour, int acScans)
{
    JpegWriter w;
    const bool inColour = colour == JpegColour::Colour;
    w.header(0xC2, width, height, inColour);
    w.table(0, 0x00);
    w.table(1, 0xE0); // an end-of-band run of 2^14 and more, its length in 14 bits
    if (inColour)
        w.scan({0, 1, 2}, 0, 0);
    else
        w.scan({0}, 0, 0);
    w.zeros(interleavedBlocks(width, height, colour));
    w.endScan();
    const std::int64_t blocks[3] = {blocksOf(width, 8) * blocksOf(height, 8),
        blocksOf(width, 16) * blocksOf(height, 16), blocksOf(width, 16) * blocksOf(height, 16)};
    for (int s = 0; s < acScans; ++s) {
        const int component = inColour ? s % 3 : 0;
        w.scan({component}, 1, 63);
        for (std::int64_t left = blocks[component]; left > 0; left -= 32767) {
            w.put(0, 1);
            w.put(0x3FFF, 14);
        }
        w.endScan();
    }
    w.out.append("\xFF\xD9", 2);
    return w.out;
}

QByteArray arithmeticFullBandScans(int width, int height, int acScans)
{
    JpegWriter w;
    w.header(0xCA, width, height, false);
    // AC conditioning: the band's first five coefficients coded apart (Kx = 5)
    w.marker(0xCC, QByteArray("\x10\x05", 2));
    w.scan({0}, 0, 0);
    w.out.append(QByteArray(2, '\0'));
    // Nine bytes the decoder reads as "not yet the end of the block" over and over: found by
    // the fuzzer, where a Huffman scan of the same length ends its blocks in one run.
    const QByteArray fullBand = QByteArray::fromHex("7ffeff00fdff00ff00");
    for (int s = 0; s < acScans; ++s) {
        w.scan({0}, 1, 63);
        w.out.append(fullBand);
    }
    w.out.append("\xFF\xD9", 2);
    return w.out;
}

QByteArray gifScreenAroundOnePixel(int width, int height)
{
    QByteArray out("GIF89a");
    le16(out, unsigned(width));
    le16(out, unsigned(height));
    out.append(char(0x80)); // a global table of two colours
    out.append('\0');
    out.append('\0');
    out.append("\0\0\0\xFF\xFF\xFF", 6);
    out.append(char(0x2C));
    le16(out, 0);
    le16(out, 0);
    le16(out, 1);
    le16(out, 1);
    out.append('\0');
    // LZW of code size 2: clear (4), colour 0, end (5), three bits each.
    out.append("\x02\x02\x44\x01\x00\x3B", 6);
    return out;
}

QByteArray bmpRle8(int width, int height, int rowEnds)
{
    QByteArray out("BM");
    const int offset = 14 + 40 + 8;
    le32(out, std::uint32_t(offset + rowEnds * 2 + 2));
    le32(out, 0);
    le32(out, offset);
    le32(out, 40);
    le32(out, std::uint32_t(width));
    le32(out, std::uint32_t(height));
    le16(out, 1);
    le16(out, 8);
    le32(out, 1); // RLE8
    le32(out, 0);
    le32(out, 2835);
    le32(out, 2835);
    le32(out, 2); // two colours
    le32(out, 0);
    out.append("\0\0\0\0\xFF\xFF\xFF\0", 8);
    out.append(QByteArray(rowEnds * 2, '\0'));
    out.append("\x00\x01", 2);
    return out;
}

QByteArray pngZeroRows(int width, int height, int depth, int colourType)
{
    const int samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const std::int64_t rowBytes = (std::int64_t(width) * samples * depth + 7) / 8 + 1;
    QByteArray header;
    be32(header, std::uint32_t(width));
    be32(header, std::uint32_t(height));
    header.append(char(depth));
    header.append(char(colourType));
    header.append(QByteArray(3, '\0'));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out.append(pngChunk("IHDR", header));
    if (colourType == 3)
        out.append(pngChunk("PLTE", QByteArray("\0\0\0\xFF\xFF\xFF", 6)));
    out.append(pngChunk("IDAT", zlibZeros(rowBytes * height)));
    out.append(pngChunk("IEND", {}));
    return out;
}

QByteArray tiffDeflateZeros(int width, int height)
{
    const QByteArray strip = zlibZeros((std::int64_t(width) + 7) / 8 * height);
    const struct {
        unsigned tag, type;
        std::uint32_t value;
    } entries[] = {
        {256, 4, std::uint32_t(width)},
        {257, 4, std::uint32_t(height)},
        {258, 3, 1}, // bits per sample
        {259, 3, 8}, // deflate
        {262, 3, 0}, // white is zero
        {273, 4, 8}, // the strip follows the header
        {277, 3, 1},
        {278, 4, std::uint32_t(height)},
        {279, 4, std::uint32_t(strip.size())},
    };
    QByteArray out("II*\0", 4);
    le32(out, std::uint32_t(8 + strip.size()));
    out.append(strip);
    le16(out, unsigned(std::size(entries)));
    for (const auto& e : entries) {
        le16(out, e.tag);
        le16(out, e.type);
        le32(out, 1);
        if (e.type == 3) {
            le16(out, e.value);
            le16(out, 0);
        } else {
            le32(out, e.value);
        }
    }
    le32(out, 0);
    return out;
}

QByteArray psdEmptyRows(int width, int height)
{
    QByteArray out("8BPS");
    be16(out, 1);
    out.append(QByteArray(6, '\0'));
    be16(out, 3);
    be32(out, std::uint32_t(height));
    be32(out, std::uint32_t(width));
    be16(out, 8);
    be16(out, 3); // RGB
    be32(out, 0); // colour data, resources and layers: none
    be32(out, 0);
    be32(out, 0);
    be16(out, 1); // PackBits
    out.append(QByteArray(qsizetype(3) * height * 2, '\0'));
    return out;
}

QByteArray psdFlatRows(int width, int height)
{
    QByteArray out = psdEmptyRows(width, height);
    out.chop(qsizetype(3) * height * 2);
    // Runs of 128 repeats of a byte, two bytes each, and a shorter one where the row ends.
    QByteArray row;
    for (int left = width; left > 0; left -= 128) {
        row.append(char(1 - std::min(left, 128)));
        row.append(char(0x60));
    }
    for (int i = 0; i < 3 * height; ++i)
        be16(out, unsigned(row.size()));
    for (int i = 0; i < 3 * height; ++i)
        out.append(row);
    return out;
}

QByteArray pcxRuns(int width, int height)
{
    QByteArray out(128, '\0');
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    out[8] = char((width - 1) & 0xFF);
    out[9] = char((width - 1) >> 8);
    out[10] = char((height - 1) & 0xFF);
    out[11] = char((height - 1) >> 8);
    out[65] = 1;
    out[66] = char(width & 0xFF);
    out[67] = char(width >> 8);
    const std::int64_t runs = (std::int64_t(width) * height + 62) / 63;
    QByteArray body(qsizetype(runs * 2), '\0');
    for (std::int64_t i = 0; i < runs; ++i)
        body[qsizetype(i * 2)] = char(0xFF);
    out.append(body);
    return out;
}

QByteArray tgaRuns(int width, int height)
{
    QByteArray out(18, '\0');
    out[2] = 11; // grey, run-length
    out[12] = char(width & 0xFF);
    out[13] = char(width >> 8);
    out[14] = char(height & 0xFF);
    out[15] = char(height >> 8);
    out[16] = 8;
    out[17] = 0x20; // top-down
    const std::int64_t runs = (std::int64_t(width) * height + 127) / 128;
    QByteArray body(qsizetype(runs * 2), '\0');
    for (std::int64_t i = 0; i < runs; ++i)
        body[qsizetype(i * 2)] = char(0xFF);
    out.append(body);
    return out;
}

QByteArray icoHolding(const QByteArray& png)
{
    return icoOfOnePngManyTimes(png, 1);
}

QByteArray icoOfOnePngManyTimes(const QByteArray& png, int entries)
{
    QByteArray out;
    le16(out, 0);
    le16(out, 1);
    le16(out, std::uint16_t(entries));
    for (int i = 0; i < entries; ++i) {
        out.append(QByteArray(4, '\0')); // 256 x 256 or more, no palette
        le16(out, 1);
        le16(out, 32);
        le32(out, std::uint32_t(png.size()));
        le32(out, std::uint32_t(6 + 16 * entries));
    }
    out.append(png);
    return out;
}

} // namespace albumen::test::hostile
