#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"

#include "HostilePictures.h"
#include "PeakMemory.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace albumen;
namespace hostile = albumen::test::hostile;

namespace {

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a path makes of a picture: the reason it is refused for (a part of the error text),
// or "" when it decodes.
struct Outcome {
    std::string refusal;
    double cpuSeconds = 0;
    qint64 peakGrowth = 0;
};

Outcome run(const std::function<Bitmap32()>& decode)
{
    Outcome outcome;
    const double before = threadCpuSeconds();
    outcome.peakGrowth = test::peakMemoryGrowth([&] {
        try {
            const Bitmap32 picture = decode();
            if (picture.empty())
                outcome.refusal = "(empty)";
        } catch (const ImageFileError& e) {
            outcome.refusal = e.what();
        }
    });
    outcome.cpuSeconds = threadCpuSeconds() - before;
    return outcome;
}

void le16(QByteArray& out, std::uint64_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void le32(QByteArray& out, std::uint64_t v)
{
    le16(out, v & 0xFFFF);
    le16(out, (v >> 16) & 0xFFFF);
}

void le64(QByteArray& out, std::uint64_t v)
{
    le32(out, v & 0xFFFFFFFF);
    le32(out, v >> 32);
}

struct TiffEntry {
    unsigned tag, type; // 3: SHORT, 4: LONG
    std::uint32_t value;
};

// A TIFF of one strip, `strip`, whose directory is `entries` as they stand (a tag named
// twice stays named twice), in the classic form or as a BigTIFF; the strip's place and length
// are added.
QByteArray tiffOf(std::vector<TiffEntry> entries, const QByteArray& strip, bool big)
{
    const std::uint64_t header = big ? 16 : 8;
    entries.push_back({273, 4, std::uint32_t(header)});
    entries.push_back({279, 4, std::uint32_t(strip.size())});
    QByteArray out(big ? QByteArray("II+\0", 4) : QByteArray("II*\0", 4));
    if (big) {
        le16(out, 8);
        le16(out, 0);
        le64(out, header + strip.size());
    } else {
        le32(out, header + strip.size());
    }
    out.append(strip);
    big ? le64(out, entries.size()) : le16(out, entries.size());
    for (const TiffEntry& e : entries) {
        le16(out, e.tag);
        le16(out, e.type);
        big ? le64(out, 1) : le32(out, 1);
        if (e.type == 3)
            big ? le64(out, e.value) : le32(out, e.value);
        else
            big ? le64(out, e.value) : le32(out, e.value);
    }
    big ? le64(out, 0) : le32(out, 0);
    return out;
}

// An RGBA TIFF whose directory names its size first as side x side, then again as 1 x 1,
// its one strip `stripBytes` of deflated zeros.
QByteArray tiffNamingItsSizeTwice(std::uint32_t side, std::int64_t stripBytes)
{
    return tiffOf({{256, 4, side}, {256, 4, 1}, {257, 4, side}, {257, 4, 1}, {258, 3, 8},
                      {259, 3, 8}, {262, 3, 2}, {277, 3, 4}, {278, 4, side}, {338, 3, 2}},
        hostile::zlibZeros(stripBytes * 1030), false);
}

QByteArray bigTiffRgba(std::uint32_t side, std::int64_t stripBytes)
{
    return tiffOf({{256, 4, side}, {257, 4, side}, {258, 3, 8}, {259, 3, 8}, {262, 3, 2},
                      {277, 3, 4}, {278, 4, side}, {338, 3, 2}},
        hostile::zlibZeros(stripBytes * 1030), true);
}

// A 1-bit TIFF claiming width x height, sides far beyond 24 bits, over a few bytes.
QByteArray tiffClaiming(std::uint32_t width, std::uint32_t height)
{
    return tiffOf({{256, 4, width}, {257, 4, height}, {258, 3, 1}, {259, 3, 8}, {262, 3, 0},
                      {277, 3, 1}, {278, 4, height}},
        hostile::zlibZeros(1024), false);
}

// A PNG of side x side RGBA whose rows are stored, not compressed: a payload of a
// megabyte at 512.
QByteArray storedPng(int side)
{
    QByteArray header;
    for (int shift = 24; shift >= 0; shift -= 8)
        header.append(char((side >> shift) & 0xFF));
    header += header;
    header.append("\x08\x06\0\0\0", 5);
    QByteArray rows;
    for (int y = 0; y < side; ++y) {
        rows.append('\0');
        for (int x = 0; x < side * 4; ++x)
            rows.append(char((x * 7 + y * 13) & 0xFF));
    }
    QByteArray stored(compressBound(rows.size()), '\0');
    uLongf length = stored.size();
    compress2(reinterpret_cast<Bytef*>(stored.data()), &length,
        reinterpret_cast<const Bytef*>(rows.constData()), rows.size(), 0);
    stored.truncate(qsizetype(length));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + hostile::pngChunk("IHDR", header)
        + hostile::pngChunk("IDAT", stored) + hostile::pngChunk("IEND", {});
}

// The refusals by reason, as their texts say it; "budget": beyond the whole decode budget.
constexpr const char* Unbacked = "cannot hold";
constexpr const char* Preview = "for a preview";
constexpr const char* Scans = "scans";
constexpr const char* Budget = "too large";
constexpr const char* Decodes = "";
// The time a flat picture's rows take to inflate, several times over: under a busy machine's
// load a tenth of the time ceiling such a picture is allowed.
constexpr double Flat = 12.0;

} // namespace

// Every kind of picture we read, in the cheapest file that claims the largest picture its
// rules let it, on every way a picture from outside is decoded: a thumbnail (the photo
// browser, a dropped file's measure, the import copy) and a preview (the open dialog) are
// decoded small and automatically, so each costs under a second of CPU and under 256 MB at
// the real budget's size; a part at 1/8 (the order rendering) and the whole picture (a placed
// photo, the image editor, templates, clip-art and library pictures) are refused at once or
// decoded within the budget, a small machine's here. Before these rules a 35-byte GIF took a
// gigabyte and ten seconds for its thumbnail, and a progressive JPEG of 20,000 empty scans
// forty seconds.
namespace {

// An uncompressed 1-bit BMP of white rows, bottom-up, as scanners write one.
QByteArray bmpOneBit(int width, int height)
{
    const int rowBytes = (width + 31) / 32 * 4;
    QByteArray out(62, '\0');
    const auto le32 = [&out](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    le32(2, std::uint32_t(62 + std::int64_t(rowBytes) * height));
    le32(10, 62);
    le32(14, 40);
    le32(18, std::uint32_t(width));
    le32(22, std::uint32_t(height));
    out[26] = 1;
    out[28] = 1;
    le32(34, std::uint32_t(std::int64_t(rowBytes) * height));
    le32(46, 2);
    le32(58, 0x00FFFFFF); // the second colour, white; the first is black
    out.append(QByteArray(qsizetype(rowBytes) * height, char(0xFF)));
    return out;
}

} // namespace

TEST(PictureClaims, EveryKindOnEveryPathCostsWhatItsDataJustifies)
{
    const std::int64_t capacity = DecodeMemory::capacity();
    const struct {
        const char* name;
        QByteArray data;
        ImageKind kind;
        const char* small; // thumbnail and preview
        const char* whole;
        const char* part = nullptr; // at 1/8, for JPEG
        // What a decode may take: a flat picture decoded as it is read (a PNG, a TIFF, a PCX) costs
        // the time to inflate its rows, as a valid one of its size does, however small the
        // copy asked for; its memory stays the small copy's.
        double cpuSeconds = 1.0;
    } rows[] = {
        {"progressive JPEG, 2048 x 2048 grey, 2000 empty scans",
            hostile::progressiveJpeg(2048, 2048, hostile::JpegColour::Grey, 2000), ImageKind::Jpeg,
            Scans, Scans, Scans},
        {"progressive JPEG, 4096 x 4096 grey, 20000 empty scans",
            hostile::progressiveJpeg(4096, 4096, hostile::JpegColour::Grey, 20000), ImageKind::Jpeg,
            Scans, Scans, Scans},
        {"progressive JPEG, 4096 x 4096 grey, 255 empty scans",
            hostile::progressiveJpeg(4096, 4096, hostile::JpegColour::Grey, 255), ImageKind::Jpeg,
            Unbacked, Unbacked, Unbacked},
        {"progressive JPEG, 8192 x 8192 colour, 255 empty scans",
            hostile::progressiveJpeg(8192, 8192, hostile::JpegColour::Colour, 255), ImageKind::Jpeg,
            Unbacked, Unbacked, Unbacked},
        {"arithmetic progressive JPEG, 4096 x 4096 grey, 37 full-band scans",
            hostile::arithmeticFullBandScans(4096, 4096, 37), ImageKind::Jpeg, Unbacked, Unbacked,
            Unbacked},
        {"flat baseline JPEG, 16000 x 16000 grey",
            hostile::flatBaselineJpeg(16000, 16000, hostile::JpegColour::Grey), ImageKind::Jpeg,
            Decodes, Budget, Decodes},
        {"flat baseline JPEG, 26000 x 11400 colour",
            hostile::flatBaselineJpeg(26000, 11400, hostile::JpegColour::Colour), ImageKind::Jpeg,
            Decodes, Budget, Decodes},
        {"flat progressive JPEG, 19200 x 15400 colour",
            hostile::progressiveJpeg(19200, 15400, hostile::JpegColour::Colour, 3), ImageKind::Jpeg,
            Preview, Budget, Budget},
        {"GIF, 16384 x 16384 screen around one pixel",
            hostile::gifScreenAroundOnePixel(16384, 16384), ImageKind::Gif, Unbacked, Unbacked},
        {"BMP, RLE8 16384 x 16383 of row ends", hostile::bmpRle8(16384, 16383, 32766),
            ImageKind::Bmp, Unbacked, Unbacked},
        // A scanned page as a 1-bit BMP: every row is in the file, so it is no lie.
        {"BMP, 1-bit 7200 x 4860 uncompressed", bmpOneBit(7200, 4860), ImageKind::Bmp, Decodes,
            Budget, nullptr, Flat},
        {"PNG, 1-bit 16384 x 16384 of zeros", hostile::pngZeroRows(16384, 16384, 1, 0),
            ImageKind::Png, Decodes, Budget, nullptr, Flat},
        {"PNG, palette 16384 x 16384 of zeros", hostile::pngZeroRows(16384, 16384, 8, 3),
            ImageKind::Png, Decodes, Budget, nullptr, Flat},
        {"PNG, RGBA 16384 x 16383 of zeros", hostile::pngZeroRows(16384, 16383, 8, 6),
            ImageKind::Png, Decodes, Budget, nullptr, Flat},
        {"TIFF, 1-bit 16384 x 16384 deflated zeros", hostile::tiffDeflateZeros(16384, 16384),
            ImageKind::Tiff, Decodes, Budget, nullptr, Flat},
        {"PSD, 16384 x 16384 of empty rows", hostile::psdEmptyRows(16384, 16384), ImageKind::Psd,
            Unbacked, Unbacked},
        {"PCX, 16384 x 16384 of runs", hostile::pcxRuns(16384, 16384), ImageKind::Pcx, Decodes,
            Budget, nullptr, Flat},
        {"TGA, 16384 x 16384 of runs", hostile::tgaRuns(16384, 16384), ImageKind::Tga, Decodes,
            Budget, nullptr, Flat},
        {"ICO holding a 1-bit PNG of 16384 x 16384",
            hostile::icoHolding(hostile::pngZeroRows(16384, 16384, 1, 0)), ImageKind::Ico, Preview,
            Budget},
        // Where our reading of the headers and the decoder's own once disagreed: a TIFF whose
        // directory names its size twice (libtiff takes the first), a BigTIFF, sides beyond 24
        // bits; an icon decoded entry by entry to find its largest, its payload copied per
        // entry; 16-bit samples that Qt holds at 8 bytes a pixel beside our copy.
        {"TIFF, RGBA 14000 x 14000 named twice, 24 KB", tiffNamingItsSizeTwice(14000, 24 << 10),
            ImageKind::Tiff, Unbacked, Unbacked},
        {"TIFF, RGBA 14000 x 14000 named twice, 762 KB", tiffNamingItsSizeTwice(14000, 762 << 10),
            ImageKind::Tiff, Decodes, Budget, nullptr, Flat},
        {"BigTIFF, RGBA 14000 x 14000, 24 KB", bigTiffRgba(14000, 24 << 10), ImageKind::Tiff,
            Unbacked, Unbacked},
        {"TIFF, 1-bit 0x7FFFFFFF x 0x7FFFFFFF", tiffClaiming(0x7FFFFFFF, 0x7FFFFFFF),
            ImageKind::Tiff, Unbacked, Unbacked},
        {"TIFF, 1-bit 0xFFFFFFFF x 3", tiffClaiming(0xFFFFFFFF, 3), ImageKind::Tiff, Unbacked,
            Unbacked},
        {"ICO, 400 entries naming one RGBA PNG of 2048 x 2048",
            hostile::icoOfOnePngManyTimes(hostile::pngZeroRows(2048, 2048, 8, 6), 400),
            ImageKind::Ico, Decodes, Decodes},
        {"ICO, 65535 entries naming one PNG of 1 MB",
            hostile::icoOfOnePngManyTimes(storedPng(512), 65535), ImageKind::Ico, Decodes, Decodes},
        {"PNG, 16-bit RGBA 4898 x 4898 of zeros", hostile::pngZeroRows(4898, 4898, 16, 6),
            ImageKind::Png, Decodes, Decodes, nullptr, Flat},
        {"PNG, 1-bit 14000 x 14000 of zeros", hostile::pngZeroRows(14000, 14000, 1, 0),
            ImageKind::Png, Decodes, Budget, nullptr, Flat},
    };
    for (const auto& row : rows) {
        std::vector<std::tuple<const char*, const char*, std::int64_t, std::function<Bitmap32()>>>
            paths = {
                {"thumbnail", row.small, capacity,
                    [&] { return decodeImage(row.data, row.kind, QSize(128, 128)); }},
                {"preview", row.small, capacity,
                    [&] { return decodeImage(row.data, row.kind, QSize(400, 300)); }},
                {"whole", row.whole, std::int64_t(256) << 20,
                    [&] { return decodeImage(row.data, row.kind); }},
            };
        if (row.kind == ImageKind::Jpeg)
            paths.emplace_back("part at 1/8", row.part, std::int64_t(256) << 20,
                [&] { return decodeJpegRegion(row.data, QRect(0, 0, 64, 64), 8); });
        for (const auto& [path, expected, budget, decode] : paths) {
            SCOPED_TRACE(std::string(row.name) + " (" + std::to_string(row.data.size())
                + " bytes), " + path);
            DecodeMemory::setCapacity(budget);
            const Outcome outcome = run(decode);
            DecodeMemory::setCapacity(capacity);
            // The figures of the table, for the record of what each path costs.
            std::printf("%-52s %-12s %7.3f s CPU %6lld MB  %s\n", row.name, path,
                outcome.cpuSeconds, static_cast<long long>(outcome.peakGrowth >> 20),
                outcome.refusal.empty() ? "decoded" : outcome.refusal.c_str());
            if (*expected)
                EXPECT_NE(outcome.refusal.find(expected), std::string::npos)
                    << "expected a refusal for \"" << expected << "\", got \"" << outcome.refusal
                    << "\"";
            else
                EXPECT_EQ(outcome.refusal, "");
            EXPECT_LT(outcome.cpuSeconds, *expected ? 1.0 : row.cpuSeconds);
            EXPECT_LT(outcome.peakGrowth, 256 << 20);
        }
    }
}

// Photos of real content at the sizes print work uses open as before: a thumbnail, a part at
// 1/8 as the order takes it, and the whole picture. They are made outside the tests (cjpeg,
// ImageMagick; hundreds of megabytes each) and named by ALBUMEN_LARGE_PICTURES, a folder.
TEST(PictureClaims, LargeRealPhotosStillOpen)
{
    const QByteArray folder = qgetenv("ALBUMEN_LARGE_PICTURES");
    if (folder.isEmpty())
        GTEST_SKIP() << "ALBUMEN_LARGE_PICTURES names no folder of large photos";
    const QDir dir(QString::fromLocal8Bit(folder));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const ImageKind kind = imageKindOfContent(data);
        std::vector<std::pair<const char*, std::function<Bitmap32()>>> paths = {
            {"thumbnail", [&] { return decodeImage(data, kind, QSize(128, 128)); }},
            {"whole", [&] { return decodeImage(data, kind); }},
        };
        if (kind == ImageKind::Jpeg)
            paths.emplace_back("part at 1/8",
                [&] { return decodeJpegRegion(data, QRect(100, 100, 500, 400), 8); });
        for (const auto& [path, decode] : paths) {
            SCOPED_TRACE(name.toStdString() + ", " + path);
            const Outcome outcome = run(decode);
            std::printf("%-40s %-12s %7.3f s CPU %6lld MB  %s\n", qPrintable(name), path,
                outcome.cpuSeconds, static_cast<long long>(outcome.peakGrowth >> 20),
                outcome.refusal.empty() ? "decoded" : outcome.refusal.c_str());
            EXPECT_EQ(outcome.refusal, "");
        }
    }
}
