#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PcxReader.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/PngReader.h"
#include "platform/bitmap/PsdReader.h"
#include "platform/bitmap/TgaReader.h"

#include "CpuTime.h"
#include "HostilePictures.h"
#include "PeakMemory.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace albumen;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A PCX header for width x height with the given bits, planes and bytes per line; palette
// entry i of the header is (i * 16, 255 - i * 16, i).
QByteArray pcxHeader(int width, int height, int bits, int planes, int bytesPerLine, bool rle)
{
    QByteArray h(128, '\0');
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = rle ? 1 : 0;
    h[3] = char(bits);
    h[8] = char(width - 1);
    h[10] = char(height - 1);
    for (int i = 0; i < 16; ++i) {
        h[16 + 3 * i] = char(i * 16);
        h[17 + 3 * i] = char(255 - i * 16);
        h[18 + 3 * i] = char(i);
    }
    h[65] = char(planes);
    h[66] = char(bytesPerLine);
    return h;
}

Color32 headerColour(int i)
{
    return color32(i * 16, 255 - i * 16, i);
}

} // namespace

TEST(Decoders, PcxPackedPixels)
{
    // 4 bits in one plane: indices 1 2 3 / 4 5 6, rows padded to 2 bytes.
    const Bitmap32 four
        = readPcx(pcxHeader(3, 2, 4, 1, 2, false) + bytes({0x12, 0x30, 0x45, 0x60}));
    ASSERT_EQ(four.width(), 3);
    EXPECT_EQ(four.pixel(0, 0), headerColour(1));
    EXPECT_EQ(four.pixel(2, 0), headerColour(3));
    EXPECT_EQ(four.pixel(1, 1), headerColour(5));

    // 2 bits in one plane: indices 3 0 1 2.
    const Bitmap32 two = readPcx(pcxHeader(4, 1, 2, 1, 2, false) + bytes({0xC6, 0x00}));
    EXPECT_EQ(two.pixel(0, 0), headerColour(3));
    EXPECT_EQ(two.pixel(1, 0), headerColour(0));
    EXPECT_EQ(two.pixel(3, 0), headerColour(2));

    // 1 bit in 4 planes, run-length coded with a run crossing from one plane into the next:
    // plane bytes 0x80 (plane 0), 0x80 (plane 1), 0x00, 0x80 -> pixel 0 index 1 + 2 + 8 = 11.
    const Bitmap32 planar
        = readPcx(pcxHeader(2, 1, 1, 4, 1, true) + bytes({0xC2, 0x80, 0x00, 0x80}));
    EXPECT_EQ(planar.pixel(0, 0), headerColour(11));
    EXPECT_EQ(planar.pixel(1, 0), headerColour(0));

    // 8 bits without the trailing table is grey.
    const Bitmap32 grey = readPcx(pcxHeader(2, 1, 8, 1, 2, false) + bytes({7, 200}));
    EXPECT_EQ(grey.pixel(1, 0), color32(200, 200, 200));
}

TEST(Decoders, DamagedHeadersGiveClearErrors)
{
    EXPECT_THROW(readPcx(bytes({0x0A, 5, 1})), ImageFileError);
    EXPECT_THROW(readPcx(pcxHeader(3, 2, 8, 1, 1, false) + QByteArray(6, 0)),
        ImageFileError); // lines too short
    EXPECT_THROW(readPcx(pcxHeader(3, 2, 8, 2, 4, false) + QByteArray(16, 0)),
        ImageFileError); // 8 bits, 2 planes
    EXPECT_THROW(readPcx(pcxHeader(3, 2, 8, 1, 4, true) + bytes({0xFF})),
        ImageFileError); // run without value
    EXPECT_THROW(readTga(QByteArray(17, '\0')), ImageFileError);
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    EXPECT_THROW(readTga(tga + QByteArray(11, '\0')), ImageFileError); // one byte short
    EXPECT_NO_THROW(readTga(tga + QByteArray(12, '\0')));
    tga[16] = 12;
    EXPECT_THROW(readTga(tga + QByteArray(12, '\0')), ImageFileError);
    EXPECT_THROW(readPsd(QByteArray("8BPS\0\2", 6) + QByteArray(20, '\0')), ImageFileError);
    EXPECT_THROW(readPsd(QByteArray("XXXX")), ImageFileError);
    EXPECT_THROW(decodeJpeg(bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00})), ImageFileError);
    EXPECT_THROW(decodeImage("not a picture", ImageKind::Unknown), ImageFileError);
    try {
        decodeJpeg(QByteArray("plainly text"));
    } catch (const ImageFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("JPEG file: ", 0), 0u) << e.what();
    }
}

namespace {

// A raw RGB document of 3 x 1 pixels with `channels` planes and, unless `layerCount` is
// absent, a layer section holding that count (and a few bytes standing for layer records).
// Plane 3 holds the alphas, plane 4 (a saved selection) 0x33.
QByteArray psdWithExtraChannels(int channels, std::optional<int> layerCount,
    std::array<Color32, 3> stored, std::array<int, 3> alphas)
{
    QByteArray d = QByteArray("8BPS", 4) + bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, channels});
    d += bytes({0, 0, 0, 1, 0, 0, 0, 3, 0, 8, 0, 3}); // height 1, width 3, 8 bits, RGB
    d += QByteArray(8, '\0'); // no colour data, no resources
    if (layerCount) {
        const QByteArray records(10, '\x7F');
        const int infoLength = 2 + int(records.size());
        d += bytes({0, 0, 0, 4 + infoLength, 0, 0, 0, infoLength});
        d += bytes({(*layerCount >> 8) & 0xFF, *layerCount & 0xFF}) + records;
    } else {
        d += QByteArray(4, '\0');
    }
    d += bytes({0, 0}); // raw
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < 3; ++x)
            d.append(char(c == 0 ? redOf(stored[x])
                    : c == 1     ? greenOf(stored[x])
                    : c == 2     ? blueOf(stored[x])
                    : c == 3     ? alphas[x]
                                 : 0x33));
    return d;
}

} // namespace

// Which extra channel is transparency, and the white matte a translucent composite is stored
// over: for 0 < a < 255, c = (c - (255 - a)) x 255 / a, rounded.
TEST(Decoders, PsdExtraChannelsAndTheWhiteMatte)
{
    // Stored (200, 127, 255) at alpha 128: (73, 0, 128) x 255 / 128 = (145.4, 0, 255).
    const std::array<Color32, 3> stored
        = {color32(200, 127, 255), color32(10, 20, 30), color32(1, 2, 3)};
    const std::array<int, 3> alphas = {128, 255, 0};
    const std::array<Color32, 3> transparent
        = {color32(145, 0, 255, 128), color32(10, 20, 30, 255), color32(1, 2, 3, 0)};
    const std::array<Color32, 3> opaque = stored;
    struct Case {
        const char* what;
        int channels;
        std::optional<int> layerCount;
        const std::array<Color32, 3>& expected;
    } cases[] = {
        {"one extra channel, no layer section", 4, std::nullopt, transparent},
        {"one extra channel, no layers", 4, 0, transparent},
        {"negative layer count", 4, -1, transparent},
        {"negative layer count, two extra channels", 5, -2, transparent},
        {"layers: the extra channel is a saved selection", 4, 2, opaque},
        {"two extra channels without layers", 5, std::nullopt, opaque},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bitmap32 b = readPsd(psdWithExtraChannels(c.channels, c.layerCount, stored, alphas));
        ASSERT_EQ(b.width(), 3);
        for (int x = 0; x < 3; ++x) {
            const Color32 want = c.expected[x];
            if (alphaOf(want) == 0) {
                EXPECT_EQ(alphaOf(b.pixel(x, 0)), 0u);
                continue;
            }
            EXPECT_EQ(b.pixel(x, 0), want) << x << ": " << std::hex << b.pixel(x, 0);
        }
    }
}

// A damaged header may claim a picture of many gigabytes; the file must be able to hold the
// picture before its memory is taken.
TEST(Decoders, HeadersClaimingHugePicturesAreRefusedBeforeTheirMemoryIsTaken)
{
    const auto expectTruncated = [](const std::function<Bitmap32()>& read, const char* what) {
        try {
            read();
            ADD_FAILURE() << what << " was read";
        } catch (const PictureRefused& e) {
            EXPECT_EQ(e.reason(), PictureRefusalReason::Damaged) << what << ": " << e.what();
        } catch (const ImageFileError& e) {
            EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos)
                << what << ": " << e.what();
        }
    };
    // PSD of 300000 x 300000 RGB pixels: 270 GB raw, and PackBits whose rows hold nothing.
    const auto psd = [](int compression, int height, int width) {
        QByteArray h = QByteArray("8BPS", 4) + bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 3});
        for (int v : {height, width})
            h += bytes({(v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
        h += bytes({0, 8, 0, 3});
        h += QByteArray(12, '\0'); // no colour data, resources or layers
        h += bytes({0, compression});
        return h;
    };
    expectTruncated(
        [&] { return readPsd(psd(0, 300000, 300000) + QByteArray(4096, '\0')); }, "raw PSD");
    expectTruncated(
        [&] { return readPsd(psd(1, 20000, 300000) + QByteArray(3 * 20000 * 2 + 64, '\0')); },
        "PackBits PSD");

    // PCX of 8000 x 8000 in four planes, run-length coded, with a few runs only.
    QByteArray pcx = pcxHeader(1, 1, 8, 4, 1, true);
    pcx[8] = char((8000 - 1) & 0xFF);
    pcx[9] = char((8000 - 1) >> 8);
    pcx[10] = char((8000 - 1) & 0xFF);
    pcx[11] = char((8000 - 1) >> 8);
    pcx[66] = char(8000 & 0xFF);
    pcx[67] = char(8000 >> 8);
    expectTruncated([&] { return readPcx(pcx + QByteArray(1000, char(0xFF))); }, "PCX");

    // TGA of 8000 x 8000 true-colour pixels, run-length coded, with a few packets only.
    QByteArray tga(18, '\0');
    tga[2] = 10;
    tga[12] = char(8000 & 0xFF);
    tga[13] = char(8000 >> 8);
    tga[14] = char(8000 & 0xFF);
    tga[15] = char(8000 >> 8);
    tga[16] = 32;
    expectTruncated([&] { return readTga(tga + QByteArray(1000, char(0xFF))); }, "TGA");

    // Uncompressed 32-bit BMP: 67 million top-down rows behind a pixel offset past 2 GB, and
    // 2^31 - 1 rows of 2^31 - 1 pixels, whose byte count does not fit in 64 bits.
    const auto bmp = [](quint32 offset, qint32 width, qint32 height) {
        QByteArray b = QByteArray("BM", 2) + QByteArray(52, '\0');
        qToLittleEndian<quint32>(offset, b.data() + 10);
        qToLittleEndian<quint32>(40, b.data() + 14);
        qToLittleEndian<qint32>(width, b.data() + 18);
        qToLittleEndian<qint32>(height, b.data() + 22);
        qToLittleEndian<quint16>(1, b.data() + 26);
        qToLittleEndian<quint16>(32, b.data() + 28);
        return b + QByteArray(64, char(0x7F));
    };
    expectTruncated([&] { return decodeImage(bmp(0xDE000036u, 2, -67108862), ImageKind::Bmp); },
        "BMP far offset");
    expectTruncated([&] { return decodeImage(bmp(54, 0x7FFFFFFF, 0x7FFFFFFF), ImageKind::Bmp); },
        "BMP huge rows");

    // PNG whose text chunk names 1.5 GB in a file of a hundred bytes.
    QByteArray png = encodeImage(Bitmap32(1, 1), ImageKind::Png);
    png.insert(33, QByteArray("\x5D\x00\x00\x25tEXtabc", 11));
    expectTruncated([&] { return decodeImage(png, ImageKind::Png); }, "PNG chunk past the end");

    // JPEG: a few hundred bytes may claim 65000 x 65000 pixels (17 GB), and a progressive file
    // that small may even be whole, so the size itself is the limit.
    QByteArray jpeg = encodeJpeg(Bitmap32(16, 16), 90);
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    for (int at : {5, 7}) {
        jpeg[frame + at] = char(65000 >> 8);
        jpeg[frame + at + 1] = char(65000 & 0xFF);
    }
    EXPECT_EQ(readJpegInfo(jpeg).width, 65000);
    try {
        decodeJpeg(jpeg);
        ADD_FAILURE() << "a JPEG of 65000 x 65000 pixels was decoded";
    } catch (const ImageFileError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
}

TEST(Decoders, JpegRoundTripAndScaledDecoding)
{
    Bitmap32 picture(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, color32(x * 4, y * 5, 128));
    const QByteArray jpeg = encodeJpeg(picture, 95);
    const JpegInfo info = readJpegInfo(jpeg);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_FALSE(info.progressive);
    EXPECT_FALSE(info.isCmyk());
    const Bitmap32 back = decodeJpeg(jpeg);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            worst = std::max(
                worst, std::abs(int(redOf(back.pixel(x, y))) - int(redOf(picture.pixel(x, y)))));
    EXPECT_LE(worst, 6);
    const Bitmap32 eighth = decodeJpeg(jpeg, QSize(8, 6));
    EXPECT_EQ(eighth.width(), 8);
    EXPECT_EQ(eighth.height(), 6);
    EXPECT_NEAR(int(redOf(eighth.pixel(4, 3))), int(redOf(picture.pixel(35, 27))), 12);
    EXPECT_EQ(readJpegInfo(encodeJpeg(picture, 80, JpegColour::Greyscale)).colourSpace,
        JpegColourSpace::Grey);
}

namespace {

// A JPEG written by libjpeg with the chroma sampling and scan layout of our choice (our own
// writer only makes baseline 4:2:0): photos come in all of these.
QByteArray writeJpeg(
    const Bitmap32& picture, int hSampling, int vSampling, bool progressive, bool grey = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    if (grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, 85, TRUE);
    info.comp_info[0].h_samp_factor = grey ? 1 : hSampling;
    info.comp_info[0].v_samp_factor = grey ? 1 : vSampling;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            reinterpret_cast<const JSAMPLE*>(picture.scanLine(int(info.next_scanline))));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return result;
}

Bitmap32 cut(const Bitmap32& picture, const QRect& rect)
{
    Bitmap32 part(rect.width(), rect.height());
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            part.setPixel(x, y, picture.pixel(rect.left() + x, rect.top() + y));
    return part;
}

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const Bitmap32& a, const Bitmap32& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and "
            + std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

} // namespace

TEST(Decoders, JpegPartsDecodeToThePixelsOfTheWholePicture)
{
    // A textured picture of odd size, so that blocks, chroma samples and the smoothing of
    // progressive scans all meet the edges of the parts.
    Bitmap32 picture(517, 389);
    std::mt19937 random(99);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                color32((x * 3 + int(random() % 40)) & 255, (y * 2 + int(random() % 40)) & 255,
                    ((x ^ y) + int(random() % 60)) & 255));
    const struct {
        int h, v;
        bool progressive, grey;
    } layouts[] = {{2, 2, false, false}, {2, 1, false, false}, {1, 1, false, false},
        {2, 2, true, false}, {1, 2, true, false}, {1, 1, false, true}};
    const QRect parts[] = {QRect(133, 97, 201, 150), QRect(0, 0, 517, 100), QRect(0, 250, 517, 139),
        QRect(300, 0, 217, 389), QRect(71, 201, 1, 1), QRect(7, 9, 300, 1), QRect(0, 0, 517, 389),
        QRect(480, 350, 100, 100)};
    for (const auto& layout : layouts) {
        const QByteArray jpeg
            = writeJpeg(picture, layout.h, layout.v, layout.progressive, layout.grey);
        for (const int denominator : {1, 2, 4, 8}) {
            const Bitmap32 whole = denominator == 1
                ? decodeJpeg(jpeg)
                : decodeJpegRegion(jpeg, QRect(0, 0, 517, 389), denominator);
            for (const QRect& part : parts) {
                const QRect scaled = QRect(part.left() / denominator, part.top() / denominator,
                                         std::max(1, part.width() / denominator),
                                         std::max(1, part.height() / denominator))
                    & whole.boundsRect();
                const std::string difference = firstDifference(
                    decodeJpegRegion(jpeg, scaled, denominator), cut(whole, scaled));
                EXPECT_TRUE(difference.empty())
                    << "sampling " << layout.h << "x" << layout.v
                    << (layout.progressive ? " progressive" : "") << (layout.grey ? " grey" : "")
                    << ", 1/" << denominator << ", part " << scaled.x() << "," << scaled.y() << " "
                    << scaled.width() << "x" << scaled.height() << ": " << difference;
            }
        }
    }
    // Parts outside, or empty, are refused.
    const QByteArray jpeg = writeJpeg(picture, 2, 2, false);
    EXPECT_THROW(decodeJpegRegion(jpeg, QRect(600, 0, 10, 10)), ImageFileError);
    EXPECT_THROW(decodeJpegRegion(jpeg, QRect()), ImageFileError);
}

TEST(Decoders, PartsOfThirdPartyJpegsMatchTheirWholeDecoding)
{
    ALBUMEN_REQUIRE_FIXTURES("images/jpeg");
    // Progressive, CMYK, grey and differently sampled files from other writers.
    for (const QString& name : QDir(fixtureDir).entryList({"*.jpg"}, QDir::Files)) {
        QFile file(fixtureDir + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        Bitmap32 whole;
        try {
            whole = decodeJpeg(jpeg);
        } catch (const ImageFileError&) {
            continue;
        }
        const QRect part = QRect(whole.width() / 3, whole.height() / 4,
            std::max(1, whole.width() / 2), std::max(1, whole.height() / 2));
        const std::string difference
            = firstDifference(decodeJpegRegion(jpeg, part), cut(whole, part));
        EXPECT_TRUE(difference.empty()) << name.toStdString() << ": " << difference;
    }
}

namespace {

// A progressive JPEG of one flat colour, the least a genuine picture of that size can hold:
// each block's DC difference in the fewest bits, the rest runs of empty blocks. The rows are
// fed one at a time, so a panorama costs no picture in memory.
QByteArray flatProgressiveJpeg(int width, int height, bool grey, bool arithmetic = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_simple_progression(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(info.input_components), 140);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return result;
}

QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    for (const char* marker : {"\xFF\xC0", "\xFF\xC2"}) {
        const qsizetype frame = jpeg.indexOf(QByteArray(marker, 2));
        if (frame > 0) {
            jpeg[frame + 5] = char(height >> 8);
            jpeg[frame + 6] = char(height & 0xFF);
            jpeg[frame + 7] = char(width >> 8);
            jpeg[frame + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

} // namespace

// A header is only a claim: a progressive file of a few hundred bytes claiming 16000 x 16000
// pixels made libjpeg take 783 MB of coefficients and seconds for a thumbnail, and
// 65500 x 65500 would take 13 GB. Such a file is refused at once as damaged, while genuine
// pictures, down to the least a picture of their size can hold, still open.
TEST(Decoders, JpegsClaimingMoreThanTheyHoldAreRefusedAtOnce)
{
    const QByteArray small = writeJpeg(Bitmap32(16, 16), 2, 2, true);
    ASSERT_LT(small.size(), 1000);
    const struct {
        const char* name;
        QByteArray data;
        const char* why;
    } refused[] = {
        {"progressive 16000 x 16000", withClaimedSize(small, 16000, 16000), "cannot hold"},
        {"progressive 65500 x 65500", withClaimedSize(small, 65500, 65500), "too large"},
        {"baseline 65500 x 65500", withClaimedSize(encodeJpeg(Bitmap32(16, 16), 90), 65500, 65500),
            "too large"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        // a refusal reads the header only: the CPU time of a decode of the claimed size is
        // many seconds
        const test::CpuStopwatch cpu;
        try {
            decodeJpeg(row.data, QSize(128, 128));
            ADD_FAILURE() << "decoded";
        } catch (const ImageFileError& e) {
            EXPECT_NE(std::string(e.what()).find(row.why), std::string::npos) << e.what();
        }
        try {
            decodeJpegRegion(row.data, QRect(0, 0, 64, 64), 8);
            ADD_FAILURE() << "a part was decoded";
        } catch (const ImageFileError& e) {
            EXPECT_NE(std::string(e.what()).find(row.why), std::string::npos) << e.what();
        }
        EXPECT_LT(cpu.elapsed(), 1000 * test::kCpuSlowness);
    }

    // Flat pictures compress the most: at their least, in colour and in grey, they open.
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        const QByteArray flat = flatProgressiveJpeg(4096, 4096, grey);
        const Bitmap32 thumb = decodeJpeg(flat, QSize(128, 128));
        EXPECT_EQ(thumb.width(), 512);
        EXPECT_NEAR(int(greenOf(thumb.pixel(256, 256))), 140, 2);
    }
    // A flat 108-megapixel progressive panorama keeps 324 MB of coefficients until its last
    // scan, in a few hundred kilobytes: too much for a preview, which a photo of that size
    // (megabytes of data) is not; printed, it opens.
    const QByteArray panorama = flatProgressiveJpeg(12000, 9000, false);
    try {
        decodeJpeg(panorama, QSize(300, 200));
        ADD_FAILURE() << "a preview of " << panorama.size() << " bytes took 324 MB";
    } catch (const ImageFileError& e) {
        EXPECT_NE(std::string(e.what()).find("for a preview"), std::string::npos) << e.what();
    }
    const Bitmap32 part = decodeJpegRegion(panorama, QRect(700, 500, 300, 200), 8);
    EXPECT_EQ(part.width(), 300);
    EXPECT_EQ(part.height(), 200);
    EXPECT_NEAR(int(greenOf(part.pixel(100, 100))), 140, 2);
}

namespace {

// A TGA header of the fields that tell the kind; the rest (origin) zero.
QByteArray tgaHeader(int idLength, int mapType, int imageType, int mapFirst, int mapLength,
    int mapDepth, int width, int height, int depth, int descriptor)
{
    QByteArray h(18, '\0');
    h[0] = char(idLength);
    h[1] = char(mapType);
    h[2] = char(imageType);
    qToLittleEndian<quint16>(quint16(mapFirst), h.data() + 3);
    qToLittleEndian<quint16>(quint16(mapLength), h.data() + 5);
    h[7] = char(mapDepth);
    qToLittleEndian<quint16>(quint16(width), h.data() + 12);
    qToLittleEndian<quint16>(quint16(height), h.data() + 14);
    h[16] = char(depth);
    h[17] = char(descriptor);
    return h;
}

} // namespace

// A picture whose content has no signature is a TGA only when its header is one the reader
// decodes, as writers write it, and the file holds the colour map and the least pixel data
// the header claims; whatever is told a TGA so, the reader takes.
TEST(Decoders, TgaIsToldByAHeaderItsReaderTakesAndTheDataItClaims)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool tga;
    };
    const QByteArray raw24 = tgaHeader(0, 0, 2, 0, 0, 0, 3, 2, 24, 0);
    const QByteArray palette = QByteArray(4 * 3, char(0x40));
    // 600 pixels in runs: four of 128 and one of 88, a pixel of 4 bytes each.
    const QByteArray runs = QByteArray("\xFF\x10\x20\x30\xFF").repeated(4) + "\xD7\x10\x20\x30\xFF";
    const Case cases[] = {
        {"true colour, raw", raw24 + QByteArray(18, '\0'), true},
        {"true colour, one byte short", raw24 + QByteArray(17, '\0'), false},
        {"true colour with an id and a footer",
            tgaHeader(5, 0, 2, 0, 0, 0, 3, 2, 24, 0) + QByteArray(5 + 18 + 8, '\0')
                + QByteArray("TRUEVISION-XFILE.\0", 18),
            true},
        {"id longer than the data",
            tgaHeader(200, 0, 2, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18 + 100, '\0'), false},
        {"32 bits with alpha, top-down, run-length",
            tgaHeader(0, 0, 10, 0, 0, 0, 300, 2, 32, 0x28) + runs, true},
        {"run-length, a packet short",
            tgaHeader(0, 0, 10, 0, 0, 0, 300, 2, 32, 0x28) + runs.chopped(1), false},
        {"grey, 8 bits", tgaHeader(0, 0, 3, 0, 0, 0, 2, 2, 8, 0) + QByteArray(4, 'g'), true},
        {"grey, 16 bits, run-length", tgaHeader(0, 0, 11, 0, 0, 0, 2, 2, 16, 8) + "\x83gg", true},
        {"colour-mapped", tgaHeader(0, 1, 1, 0, 4, 24, 2, 2, 8, 0) + palette + QByteArray(4, 1),
            true},
        {"colour-mapped, run-length",
            tgaHeader(0, 1, 9, 0, 4, 24, 2, 2, 8, 0) + palette + "\x83\x01", true},
        {"colour map cut short",
            tgaHeader(0, 1, 1, 0, 4, 24, 2, 2, 8, 0) + palette.left(11) + QByteArray(4, 1), false},
        {"true colour beside a colour map",
            tgaHeader(0, 1, 2, 0, 4, 24, 1, 1, 24, 0) + palette + "abc", true},
        {"no picture (type 0)", tgaHeader(0, 0, 0, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18, '\0'),
            false},
        {"type 4", tgaHeader(0, 0, 4, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18, '\0'), false},
        {"type 8", tgaHeader(0, 0, 8, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18, '\0'), false},
        {"type 32 (Huffman)", tgaHeader(0, 0, 32, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18, '\0'),
            false},
        {"12 bits", tgaHeader(0, 0, 2, 0, 0, 0, 3, 2, 12, 0) + QByteArray(18, '\0'), false},
        {"grey of 24 bits", tgaHeader(0, 0, 3, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18, '\0'), false},
        {"colour map type 2", tgaHeader(0, 2, 2, 0, 0, 0, 3, 2, 24, 0) + QByteArray(18, '\0'),
            false},
        {"mapped without a map", tgaHeader(0, 0, 1, 0, 0, 0, 2, 2, 8, 0) + QByteArray(16, '\0'),
            false},
        {"map of no entries", tgaHeader(0, 1, 1, 0, 0, 24, 2, 2, 8, 0) + QByteArray(16, '\0'),
            false},
        {"map of 12 bits", tgaHeader(0, 1, 1, 0, 4, 12, 2, 2, 8, 0) + palette + QByteArray(4, 1),
            false},
        {"map beyond what 8 bits index",
            tgaHeader(0, 1, 1, 250, 10, 24, 2, 2, 8, 0) + QByteArray(30 + 4, 1), false},
        {"true colour with map fields but no map",
            tgaHeader(0, 0, 2, 0, 4, 24, 3, 2, 24, 0) + QByteArray(18, '\0'), false},
        {"interleaving bits", tgaHeader(0, 0, 2, 0, 0, 0, 3, 2, 24, 0x40) + QByteArray(18, '\0'),
            false},
        {"no width", tgaHeader(0, 0, 2, 0, 0, 0, 0, 2, 24, 0) + QByteArray(18, '\0'), false},
        {"no height", tgaHeader(0, 0, 2, 0, 0, 0, 3, 0, 24, 0) + QByteArray(18, '\0'), false},
        {"header only", raw24.left(17), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imageKindOfContent(c.bytes) == ImageKind::Tga, c.tga);
        // Told by its first bytes and the file's size, as a file is.
        EXPECT_EQ(imageKindOfContent(c.bytes.left(64), c.bytes.size()) == ImageKind::Tga, c.tga);
        if (c.tga) {
            Bitmap32 picture;
            EXPECT_NO_THROW(picture = decodeImage(c.bytes, ImageKind::Unknown));
            const TgaHeader header = readTgaHeader(c.bytes);
            EXPECT_EQ(picture.width(), header.width);
            EXPECT_EQ(picture.height(), header.height);
        }
    }
    // What the reader refuses for its header is never told a TGA.
    std::mt19937 random(85);
    int taken = 0, readerTaken = 0;
    for (int i = 0; i < 200000; ++i) {
        QByteArray head(64, '\0');
        for (char& b : head)
            b = char(random());
        // Random bytes, and random bytes after a start that looks like a TGA's.
        if (i % 2) {
            head[1] = char(random() % 2);
            head[2] = char(std::array{1, 2, 3, 9, 10, 11}[random() % 6]);
        }
        try {
            readTgaHeader(head);
            ++readerTaken;
        } catch (const ImageFileError&) {
        }
        if (imageKindOfContent(head, std::int64_t(1) << 30) != ImageKind::Tga)
            continue;
        ++taken;
        EXPECT_NO_THROW(readTgaHeader(head)) << head.toHex().toStdString();
    }
    // The reader's checks alone pass about one in 250 of the heads that start like a TGA's
    // (394 here); what writers do besides leaves almost none.
    EXPECT_GT(readerTaken, 200);
    EXPECT_LT(taken, 10);
}

// Pictures of every other kind keep their kind, hostile ones included; a TGA of runs
// claiming 16384 x 16384 is a TGA, which the rules then refuse for what it claims.
TEST(Decoders, OtherKindsNeverBecomeTga)
{
    using namespace albumen::test::hostile;
    const QByteArray png = pngZeroRows(64, 64, 8, 6);
    const struct {
        const char* what;
        QByteArray bytes;
        ImageKind kind;
    } cases[] = {
        {"flat JPEG", flatBaselineJpeg(2048, 2048, test::hostile::JpegColour::Colour),
            ImageKind::Jpeg},
        {"GIF screen", gifScreenAroundOnePixel(16384, 16383), ImageKind::Gif},
        {"BMP runs", bmpRle8(16384, 16384, 1000), ImageKind::Bmp},
        {"1-bit PNG", pngZeroRows(14000, 14000, 1, 0), ImageKind::Png},
        {"TIFF", tiffDeflateZeros(14000, 14000), ImageKind::Tiff},
        {"PSD", psdEmptyRows(8000, 8000), ImageKind::Psd},
        {"PCX", pcxRuns(8000, 8000), ImageKind::Pcx},
        {"ICO", icoOfOnePngManyTimes(png, 4000), ImageKind::Ico},
        {"TGA runs", tgaRuns(16384, 16384), ImageKind::Tga},
        {"text", QByteArray("[common]\r\nversion=2\r\n").repeated(100), ImageKind::Unknown},
        {"zeros", QByteArray(1 << 16, '\0'), ImageKind::Unknown},
        {"zip", QByteArray("PK\3\4", 4) + QByteArray(1000, '\0'), ImageKind::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imageKindOfContent(c.bytes), c.kind);
    }
    // Told by its content, a TGA is read by its reader: made small as its runs are decoded.
    const Bitmap32 small = decodeImage(tgaRuns(4096, 4096), ImageKind::Unknown, QSize(128, 128));
    EXPECT_EQ(small.width(), 128);
    EXPECT_EQ(small.pixel(100, 100), color32(0, 0, 0));
}

TEST(Decoders, CutOrScrambledFilesNeverCrash)
{
    ALBUMEN_REQUIRE_FIXTURES("images");
    // Every third-party PSD, PCX, TGA and JPEG, cut at many lengths and with bytes
    // overwritten: each attempt either decodes or raises ImageFileError.
    std::mt19937 random(1234);
    QDirIterator it(fixtureDir, {"*.psd", "*.pcx", "*.tga", "*.jpg"}, QDir::Files,
        QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        const QString name = it.fileName().toLower();
        const ImageKind kind = name.endsWith(".psd") ? ImageKind::Psd
            : name.endsWith(".pcx")                  ? ImageKind::Pcx
            : name.endsWith(".tga")                  ? ImageKind::Tga
                                                     : ImageKind::Jpeg;
        ++files;
        auto attempt = [&](const QByteArray& data) {
            try {
                decodeImage(data, kind);
            } catch (const ImageFileError&) {
            }
        };
        for (int cut = 0; cut < 64 && cut < whole.size(); ++cut)
            attempt(whole.left(cut));
        for (int i = 0; i < 40; ++i)
            attempt(whole.left(qsizetype(random() % std::uint32_t(whole.size()))));
        for (int i = 0; i < 40; ++i) {
            QByteArray damaged = whole;
            for (int k = 0; k < 4; ++k)
                damaged[qsizetype(random() % std::uint32_t(damaged.size()))] = char(random());
            attempt(damaged);
        }
    }
    EXPECT_GE(files, 20);
}

namespace {

// An icon file of square 32-bit entries, each a solid colour: directory, then per entry a
// bottom-up DIB of twice the height (colours, then the 1-bit AND mask).
QByteArray iconFile(const std::vector<std::pair<int, Color32>>& entries, int claimedCount)
{
    QByteArray file = bytes({0, 0, 1, 0, claimedCount & 0xFF, (claimedCount >> 8) & 0xFF});
    QByteArray images;
    const int dataStart = 6 + 16 * int(entries.size());
    for (const auto& [side, colour] : entries) {
        QByteArray dib(40, '\0');
        qToLittleEndian<quint32>(40, dib.data());
        qToLittleEndian<qint32>(side, dib.data() + 4);
        qToLittleEndian<qint32>(side * 2, dib.data() + 8);
        qToLittleEndian<quint16>(1, dib.data() + 12);
        qToLittleEndian<quint16>(32, dib.data() + 14);
        for (int i = 0; i < side * side; ++i) {
            char pixel[4];
            qToLittleEndian<quint32>(colour, pixel);
            dib.append(pixel, 4);
        }
        dib.append(QByteArray(((side + 31) / 32) * 4 * side, '\0'));
        QByteArray entry(16, '\0');
        entry[0] = char(side);
        entry[1] = char(side);
        qToLittleEndian<quint16>(1, entry.data() + 4);
        qToLittleEndian<quint16>(32, entry.data() + 6);
        qToLittleEndian<quint32>(quint32(dib.size()), entry.data() + 8);
        qToLittleEndian<quint32>(quint32(dataStart + images.size()), entry.data() + 12);
        file += entry;
        images += dib;
    }
    return file + images;
}

int qtWarningsDuring(const std::function<void()>& work)
{
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
              if (type == QtWarningMsg)
                  ++warnings;
          });
    work();
    qInstallMessageHandler(previous);
    return warnings;
}

} // namespace

// The icon header's entry count is a claim: the largest entry that reads is the picture,
// and a count far beyond the file is not walked entry by entry.
TEST(Decoders, IconsTakeTheLargestEntryAndStopWhereTheFileEnds)
{
    const Color32 red = color32(255, 0, 0), blue = color32(0, 0, 255);
    const Bitmap32 icon = decodeImage(iconFile({{16, red}, {32, blue}}, 2), ImageKind::Unknown);
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.pixel(5, 5), blue);

    // 50,561 entries claimed by a file of two: the two are read, nothing more is tried.
    Bitmap32 claimed;
    const int warnings = qtWarningsDuring([&] {
        claimed = decodeImage(iconFile({{32, blue}, {16, red}}, 50561), ImageKind::Ico);
    });
    EXPECT_EQ(claimed.width(), 32);
    EXPECT_LE(warnings, 4);

    // The fuzzer's find: a 56-byte header claiming 50,561 entries and holding none.
    QByteArray header = bytes({0, 0, 1, 0, 0x81, 0xC5}) + QByteArray(50, '\x01');
    const int headerWarnings = qtWarningsDuring(
        [&] { EXPECT_THROW(decodeImage(header, ImageKind::Ico), ImageFileError); });
    EXPECT_LE(headerWarnings, 4);
}

namespace {

QByteArray pngChunk(const char* type, const QByteArray& payload)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), chunk.data());
    chunk += QByteArray(type, 4) + payload;
    const QByteArray covered = chunk.mid(4);
    const auto crc = quint32(
        crc32(0, reinterpret_cast<const Bytef*>(covered.constData()), uInt(covered.size())));
    char tail[4];
    qToBigEndian<quint32>(crc, tail);
    return chunk + QByteArray(tail, 4);
}

// A 16-bit RGB PNG with a transparent colour (the kind our own libpng reader takes) whose
// header claims width x height and whose data is a few bytes.
QByteArray claimingPng(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 16;
    header[9] = 2;
    // One row of one pixel: the filter byte and six sample bytes.
    Bytef packed[64];
    uLongf packedSize = sizeof packed;
    const Bytef row[7] = {};
    compress(packed, &packedSize, row, sizeof row);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("tRNS", QByteArray(6, '\0'))
        + pngChunk("IDAT", QByteArray(reinterpret_cast<const char*>(packed), qsizetype(packedSize)))
        + pngChunk("IEND", {});
}

} // namespace

// A small file claiming a huge picture is refused for the data it holds, before libpng or
// we take the memory (it used to take 637 MB of row buffer for a file of 126 bytes, then
// find the data missing).
TEST(Decoders, PngSizeLimitsHoldInsideLibpng)
{
    const struct {
        quint32 width, height;
        const char* reason;
    } cases[] = {
        {80000000, 1, "cannot hold"}, // a side past libpng's limit
        {1000000, 1100, "cannot hold"}, // sides within it, pixels beyond our memory bound
    };
    for (const auto& c : cases) {
        const QByteArray png = claimingPng(c.width, c.height);
        ASSERT_TRUE(pngNeedsOwnDecoder(png));
        try {
            decodeImage(png, ImageKind::Png);
            ADD_FAILURE() << c.width << " x " << c.height << " was read";
        } catch (const ImageFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // A sound picture of this kind still reads.
    const Bitmap32 small = decodeImage(claimingPng(1, 1), ImageKind::Png);
    EXPECT_EQ(small.width(), 1);
}

// Every way a picture from outside is decoded (whole, reduced, a part of it, libpng on its
// own) refuses a file that claims more pixels than its data can hold, at once and without
// taking the claimed memory: a 16 x 16 baseline picture claiming 32000 x 32000 took 4 GB and
// seconds, a progressive one padded with zeros after its end marker 1 GB per thumbnail, a
// small PNG 640 MB inside libpng. A sound picture that compresses far better than any of them
// (arithmetic coding) still opens.
TEST(Decoders, PicturesClaimingMoreThanTheirDataHoldsCostNeitherTimeNorMemory)
{
    const QByteArray baseline = encodeJpeg(Bitmap32(16, 16), 90);
    const QByteArray progressive = writeJpeg(Bitmap32(16, 16), 2, 2, true);
    const struct {
        const char* name;
        QByteArray data;
        ImageKind kind;
        const char* refusal; // null: the picture opens
    } cases[] = {
        {"baseline claiming 32000 x 32000", withClaimedSize(baseline, 32000, 32000),
            ImageKind::Jpeg, "cannot hold"},
        {"baseline claiming 65500 x 16000", withClaimedSize(baseline, 65500, 16000),
            ImageKind::Jpeg, "cannot hold"},
        {"progressive claiming 16000 x 16000, 640 KB of zeros after its end",
            withClaimedSize(progressive, 16000, 16000) + QByteArray(640 * 1024, '\0'),
            ImageKind::Jpeg, "cannot hold"},
        {"progressive claiming 18000 x 18000, 500 KB of zeros after its end",
            withClaimedSize(progressive, 18000, 18000) + QByteArray(500 * 1024, '\0'),
            ImageKind::Jpeg, "cannot hold"},
        {"arithmetic progressive, flat grey 4096 x 4096",
            flatProgressiveJpeg(4096, 4096, true, true), ImageKind::Jpeg, nullptr},
        {"16-bit PNG claiming 12800 x 12800", claimingPng(12800, 12800), ImageKind::Png,
            "cannot hold"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<const char*, std::function<Bitmap32()>>> paths = {
            {"whole", [&] { return decodeImage(c.data, c.kind); }},
            {"thumbnail", [&] { return decodeImage(c.data, c.kind, QSize(128, 128)); }},
        };
        if (c.kind == ImageKind::Jpeg)
            paths.push_back(
                {"part", [&] { return decodeJpegRegion(c.data, QRect(0, 0, 64, 64), 8); }});
        else
            paths.push_back({"libpng alone", [&] { return readPngWithLibpng(c.data); }});
        for (const auto& entry : paths) {
            const char* const path = entry.first;
            const auto& decode = entry.second;
            SCOPED_TRACE(std::string(c.name) + ", " + path);
            // CPU time, not the clock: on a busy machine a sound decode waits its turn.
            const auto cpuSeconds = [] {
                rusage usage{};
                getrusage(RUSAGE_THREAD, &usage);
                return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                    + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            };
            const double before = cpuSeconds();
            const qint64 growth = test::peakMemoryGrowth([&] {
                try {
                    const Bitmap32 picture = decode();
                    EXPECT_EQ(c.refusal, nullptr) << "decoded";
                    EXPECT_FALSE(picture.empty());
                } catch (const ImageFileError& e) {
                    ASSERT_NE(c.refusal, nullptr) << e.what();
                    EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
                }
            });
            // A sound picture decoded whole takes its pixels (64 MB here) and, being
            // progressive, its coefficients (32 MB); reduced, next to nothing.
            const bool whole = std::string(path) == "whole" && !c.refusal;
            EXPECT_LT(cpuSeconds() - before, c.refusal ? 1.0 : 5.0);
            EXPECT_LT(growth, (whole ? 130 : 100) << 20);
        }
    }
}

// The memory of a decode is budgeted before it is taken: a decode beyond the whole budget
// is refused as too large while a reduced one of the same picture opens, and decodes on
// several threads wait for each other rather than hold more than the budget together.
TEST(Decoders, DecodesShareOneMemoryBudget)
{
    const std::int64_t capacity = DecodeMemory::capacity();
    DecodeMemory::setCapacity(64 << 20);
    const QByteArray flat = flatProgressiveJpeg(3000, 3000, false); // 27 MB of coefficients
    const QByteArray large = encodeJpeg(Bitmap32(4500, 4000), 90); // 72 MB as a bitmap
    try {
        decodeJpeg(large);
        ADD_FAILURE() << "decoded beyond the budget";
    } catch (const ImageFileError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_EQ(decodeJpeg(large, QSize(500, 500)).width(), 563);

    DecodeMemory::resetMostHeld();
    std::atomic<int> decoded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            if (decodeJpeg(flat, QSize(128, 128)).width() == 375)
                ++decoded;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(decoded, 6);
    // Each is a large decode (over a quarter of the budget): together they hold no more than
    // three quarters, the rest kept for small ones.
    EXPECT_GT(DecodeMemory::mostHeld(), 26 << 20);
    EXPECT_LE(DecodeMemory::mostHeld(), 48 << 20);
    EXPECT_EQ(DecodeMemory::held(), 0);
    DecodeMemory::setCapacity(capacity);
}

// A PNG that Qt's reader fails is read again by libpng to tell a damaged picture from one
// that only lacks its end. A thumbnail's decode holds what its first reading was granted
// until the picture is made small: the second reading must not wait for room that only the
// first, which kept nothing, takes up. On a budget of 256 MB the two together do not fit.
TEST(Decoders, APictureReadASecondTimeNeverWaitsForItsFirstReading)
{
    const QByteArray whole = test::hostile::pngZeroRows(4096, 4096, 8, 3);
    const QByteArray withoutEnd = whole.left(whole.size() - 12);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        DecodeMemory::setCapacity(std::int64_t(256) << 20);
        try {
            const Bitmap32 thumbnail = decodeImage(withoutEnd, ImageKind::Png, QSize(128, 128));
            ::_exit(thumbnail.width() == 128 && DecodeMemory::held() == 0 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status))
        << "the decode waited for itself until the alarm (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

namespace {

// A picture with detail in every block: gradients and a pattern that changes each row.
QByteArray portablePixmap(int width, int height, bool grey)
{
    QByteArray out = QByteArray(grey ? "P5\n" : "P6\n") + QByteArray::number(width) + ' '
        + QByteArray::number(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            out.append(char((x * 255) / width));
            if (!grey) {
                out.append(char((y * 255) / height));
                out.append(char(((x ^ y) * 7) & 0xFF));
            }
        }
    return out;
}

QByteArray runTool(const QString& tool, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(tool, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// djpeg's pixels, also where it warned (its exit code then says so).
QByteArray djpegPixels(const QString& djpeg, const QByteArray& jpeg)
{
    QProcess process;
    process.start(djpeg, {QStringLiteral("-pnm")});
    process.write(jpeg);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return process.readAllStandardOutput();
}

} // namespace

// libjpeg-turbo's own tools write every kind of JPEG it reads (baseline and progressive,
// Huffman and arithmetic, restart intervals, every chroma sampling, grey and RGB, tables made
// for the picture); each one djpeg decodes opens here, with djpeg's very pixels, whole and
// reduced. A flat colour picture arithmetic-coded in a few hundred bytes is among them.
// Read from its file as libjpeg pulls the bytes a block at a time, each gives the same
// pixels, whole, reduced and in part; and so it does without its end marker (or its last
// byte), as djpeg reads it.
TEST(Decoders, EveryJpegDjpegDecodesOpens)
{
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
    if (cjpeg.isEmpty() || djpeg.isEmpty() || jpegtran.isEmpty())
        GTEST_SKIP() << "cjpeg, djpeg and jpegtran (libjpeg-turbo-progs) are not installed";
    const QByteArray colour = portablePixmap(227, 149, false);
    const QByteArray grey = portablePixmap(227, 149, true);
    QByteArray flat = "P6\n4096 4096\n255\n" + QByteArray(4096 * 4096 * 3, char(128));
    struct Made {
        QString name;
        QByteArray jpeg;
    };
    std::vector<Made> made;
    const QStringList options[]
        = {{}, {"-progressive"}, {"-arithmetic"}, {"-progressive", "-arithmetic"}, {"-optimize"},
            {"-restart", "1"}, {"-restart", "1B", "-arithmetic"}, {"-progressive", "-restart", "2"},
            {"-sample", "1x1"}, {"-sample", "2x1"}, {"-sample", "1x2"}, {"-sample", "4x1"},
            {"-sample", "4x2", "-progressive"}, {"-rgb"}, {"-grayscale"},
            {"-quality", "100", "-dct", "float"}, {"-quality", "5"}, {"-smooth", "40"}};
    for (const QStringList& option : options)
        made.push_back({"cjpeg " + option.join(' '), runTool(cjpeg, option, colour)});
    made.push_back({"cjpeg grey", runTool(cjpeg, {}, grey)});
    made.push_back({"cjpeg grey -progressive -arithmetic",
        runTool(cjpeg, {"-progressive", "-arithmetic"}, grey)});
    const QByteArray plain = made.front().jpeg;
    for (const QStringList& option : {QStringList{"-progressive"}, QStringList{"-arithmetic"},
             QStringList{"-progressive", "-arithmetic"}, QStringList{"-restart", "3"},
             QStringList{"-grayscale"}, QStringList{"-crop", "101x77+13+9"}})
        made.push_back({"jpegtran " + option.join(' '), runTool(jpegtran, option, plain)});
    made.push_back({"cjpeg -progressive -arithmetic, flat 4096 x 4096",
        runTool(cjpeg, {"-progressive", "-arithmetic"}, flat)});
    flat.clear();
    // Megabytes of data, read in many blocks, a scan or a restart interval across each edge.
    const QByteArray large = portablePixmap(1600, 1200, false);
    made.push_back({"cjpeg -progressive, 1600 x 1200", runTool(cjpeg, {"-progressive"}, large)});
    made.push_back({"cjpeg -restart 1, 1600 x 1200", runTool(cjpeg, {"-restart", "1"}, large)});
    // Segments libjpeg passes over, before the frame header: a profile larger than a block.
    QByteArray profiled = plain;
    QByteArray profile("\xFF\xE2\xFF\xF0", 4);
    profile.append(QByteArray(0xFFF0 - 2, 'p'));
    profiled.insert(2, profile + profile);
    made.push_back({"two 64 KB profiles", profiled});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("picture.jpg"));
    for (const Made& m : made) {
        SCOPED_TRACE(m.name.toStdString());
        ASSERT_FALSE(m.jpeg.isEmpty()) << "not written";
        const QByteArray reference = runTool(djpeg, {"-pnm"}, m.jpeg);
        ASSERT_FALSE(reference.isEmpty()) << "djpeg did not decode it";
        const Bitmap32 picture = decodeJpeg(m.jpeg);
        // The reference: a PGM or PPM header of three lines, then the samples.
        qsizetype at = 0;
        for (int line = 0; line < 3; ++line)
            at = reference.indexOf('\n', at) + 1;
        const bool greyReference = reference.startsWith("P5");
        const int channels = greyReference ? 1 : 3;
        ASSERT_EQ(reference.size() - at, qsizetype(picture.width()) * picture.height() * channels);
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const auto* s = reinterpret_cast<const std::uint8_t*>(reference.constData()) + at
                    + (qsizetype(y) * picture.width() + x) * channels;
                const Color32 want
                    = greyReference ? color32(s[0], s[0], s[0]) : color32(s[0], s[1], s[2]);
                differing += picture.pixel(x, y) != want;
            }
        EXPECT_EQ(differing, 0);
        const Bitmap32 reduced = decodeJpeg(m.jpeg, QSize(1, 1));
        EXPECT_EQ(reduced.width(), (picture.width() + 7) / 8);
        // The flat picture is here for what its scans cost; the large ones show the reading
        // of a file of many blocks.
        if (m.name.contains(QLatin1String("flat")))
            continue;
        const QRect part(
            picture.width() / 8, picture.height() / 4, picture.width() / 3, picture.height() / 3);
        const Bitmap32 inPart = decodeJpegRegion(m.jpeg, part, 2);
        // The arithmetic coder reads zeros where the data ends without a word: there the end
        // met early cannot be told from data missing, and stays damage.
        const bool arithmetic = m.name.contains(QLatin1String("arithmetic"));
        for (const int lacking : {0, 1, 2}) {
            if (lacking > 0 && arithmetic)
                continue;
            SCOPED_TRACE("lacking its last " + std::to_string(lacking) + " bytes");
            const QByteArray bytes = m.jpeg.chopped(lacking);
            {
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(out.write(bytes), bytes.size());
            }
            const PictureSource source(file);
            EXPECT_EQ(firstDifference(decodeJpeg(source), picture), "");
            EXPECT_EQ(firstDifference(decodeJpeg(source, QSize(1, 1)), reduced), "");
            EXPECT_EQ(firstDifference(decodeJpegRegion(source, part, 2), inPart), "");
            if (lacking > 0) {
                EXPECT_EQ(firstDifference(decodeJpeg(bytes), picture), "");
                EXPECT_EQ(djpegPixels(djpeg, bytes), reference);
            }
        }
    }
}

namespace {

// Whether djpeg finds a picture's data damaged: any warning but one of stray bytes between
// segments, which is harmless.
bool djpegFindsDamage(const QString& djpeg, const QByteArray& jpeg)
{
    QProcess process;
    process.start(djpeg, {QStringLiteral("-pnm")});
    process.write(jpeg);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    const QStringList warnings
        = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& warning : warnings)
        if (!warning.contains(QLatin1String("extraneous bytes")))
            return true;
    return false;
}

} // namespace

// A JPEG cut short or broken inside its data is refused as damaged on every path (whole,
// reduced for a thumbnail), where libjpeg would give its top rows and grey below: exactly
// where djpeg finds it damaged, and never for a picture djpeg reads cleanly. A picture whose
// data is whole and only its end marker is missing opens: djpeg warns of the end, and gives
// it whole.
TEST(Decoders, DamagedJpegsAreRefusedWhereDjpegWarns)
{
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (cjpeg.isEmpty() || djpeg.isEmpty())
        GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
    const QByteArray colour = portablePixmap(640, 480, false);
    // WholeWithoutItsEnd: every byte of the picture's data is there, only the end marker is
    // not; djpeg warns of the end, and gives the pixels of the whole picture.
    enum Expected { Clean, Damaged, AsDjpegSays, WholeWithoutItsEnd };
    struct Case {
        std::string name;
        QByteArray jpeg;
        Expected expected;
    };
    std::vector<Case> cases;
    for (const QStringList& option :
        {QStringList{}, QStringList{"-progressive"}, QStringList{"-restart", "1"}}) {
        const QByteArray whole = runTool(cjpeg, option, colour);
        ASSERT_FALSE(whole.isEmpty());
        const std::string name = "cjpeg " + option.join(' ').toStdString();
        cases.push_back({name, whole, Clean});
        // the first seventh of it, as a copy broken off
        cases.push_back({name + ", cut short", whole.left(whole.size() / 7), Damaged});
        // cut off in its last rows or its last scan, and only its end marker lacking
        cases.push_back({name + ", cut at its end", whole.chopped(64), Damaged});
        cases.push_back({name + ", without its end marker", whole.chopped(2), WholeWithoutItsEnd});
        // a marker where its data goes on, and bytes overwritten in the middle
        QByteArray marked = whole;
        marked.insert(whole.size() / 2, QByteArray("\xFF\xD5\x12\x34", 4));
        cases.push_back({name + ", a stray marker", marked, AsDjpegSays});
        QByteArray scrambled = whole;
        for (qsizetype i = whole.size() / 2; i < whole.size() / 2 + 64; ++i)
            scrambled[i] = char(i * 37);
        cases.push_back({name + ", scrambled", scrambled, AsDjpegSays});
    }
    // stray bytes between two segments
    QByteArray stray = cases.front().jpeg;
    stray.insert(2, QByteArray("\0\0\0", 3));
    cases.push_back({"stray bytes after the start marker", stray, Clean});
    const QString fixtures = albumen::test::sharedFixturesDir();
    if (!fixtures.isEmpty()) {
        QDirIterator it(fixtures + QStringLiteral("/images/jpeg"), {"*.jpg"}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // This one is cut off after the first byte of its end marker: given the second,
            // djpeg reads it without a word.
            const bool cut = it.fileName() == QLatin1String("truncated_jpeg.jpg");
            if (cut) {
                EXPECT_FALSE(djpegFindsDamage(djpeg, bytes + '\xD9'));
            }
            cases.push_back({it.fileName().toStdString(), bytes, cut ? WholeWithoutItsEnd : Clean});
        }
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("picture.jpg"));
    int corruptSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool warned = djpegFindsDamage(djpeg, c.jpeg);
        if (c.expected != AsDjpegSays)
            EXPECT_EQ(warned, c.expected != Clean) << "djpeg disagrees with the table";
        else
            corruptSeen += warned;
        const bool damaged = warned && c.expected != WholeWithoutItsEnd;
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(c.jpeg), c.jpeg.size());
        }
        const PictureSource source(file);
        for (const auto& [wanted, fromFile] :
            {std::pair{QSize(), false}, std::pair{QSize(128, 128), false}, std::pair{QSize(), true},
                std::pair{QSize(128, 128), true}}) {
            SCOPED_TRACE(fromFile ? "from its file" : "from its bytes");
            try {
                const Bitmap32 picture = fromFile ? decodeImage(source, ImageKind::Jpeg, wanted)
                                                  : decodeImage(c.jpeg, ImageKind::Jpeg, wanted);
                EXPECT_FALSE(damaged) << "decoded " << picture.width() << " x " << picture.height();
            } catch (const PictureRefused& refused) {
                EXPECT_TRUE(damaged) << refused.what();
                EXPECT_EQ(refused.reason(), PictureRefusalReason::Damaged) << refused.what();
                EXPECT_EQ(refused.count(), c.jpeg.size());
            } catch (const ImageFileError& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
    // broken data inside a picture is met, not only ends cut short
    EXPECT_GE(corruptSeen, 2);
}

namespace {

QByteArray fixtureBytes(const QString& fixtures, const QString& path)
{
    QFile file(fixtures + QStringLiteral("/images/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PNG with `change` made to its first IDAT chunk's data and the chunk's check sum made
// right again, so only the data itself is broken.
QByteArray withPictureDataChanged(QByteArray png, const std::function<void(QByteArray&)>& change)
{
    const qsizetype at = png.indexOf("IDAT") - 4;
    const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
    QByteArray chunk = png.mid(at + 4, 4 + length);
    change(chunk);
    png.replace(at + 4, 4 + length, chunk);
    const quint32 sum
        = quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size())));
    qToBigEndian(sum, png.data() + at + 4 + chunk.size());
    return png;
}

// A GIF whose first frame's data ends (its sub-blocks closed, the trailer written) after
// `blocks` sub-blocks, as a writer that stopped early leaves it.
QByteArray withFrameDataEndingAfter(const QByteArray& gif, int blocks)
{
    const auto* b = reinterpret_cast<const unsigned char*>(gif.constData());
    qsizetype at = 13;
    if (b[10] & 0x80)
        at += 3 * (qsizetype(2) << (b[10] & 7));
    while (b[at] == 0x21) {
        at += 2;
        while (b[at] != 0)
            at += 1 + b[at];
        ++at;
    }
    at += 10 + ((b[at + 9] & 0x80) ? 3 * (qsizetype(2) << (b[at + 9] & 7)) : 0) + 1;
    for (int i = 0; i < blocks && b[at] != 0; ++i)
        at += 1 + b[at];
    return gif.left(at) + QByteArray("\x00\x3B", 2);
}

} // namespace

// A PNG, GIF, BMP, TIFF, PSD, PCX or TGA cut short or broken inside its data is refused as
// damaged, with its size and its file's bytes, on every path (whole, reduced for a thumbnail): a
// GIF or a run-length BMP was shown as its top part over nothing without a word, and the others
// refused in their decoder's English. What the formats' own tools and other readers open
// still opens: bytes after the picture, a GIF without its trailer, a PNG without its end.
TEST(Decoders, DamagedPicturesOfEveryKindAreRefusedAsDamaged)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString tiffcp = QStandardPaths::findExecutable(QStringLiteral("tiffcp"));
    if (convert.isEmpty() || tiffcp.isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("tiffinfo")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert, tiffcp and tiffinfo (libtiff-tools) are not "
                        "installed";
    const QByteArray pixels = portablePixmap(640, 480, false);
    const auto written = [&](const char* format) {
        return runTool(convert, {QStringLiteral("ppm:-"), QString::fromLatin1(format)}, pixels);
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto tiffcpWritten = [&](const QString& coding) {
        const QString from = folder.filePath(QStringLiteral("from.tif"));
        const QString to = folder.filePath(coding + QStringLiteral(".tif"));
        {
            QFile file(from);
            if (!file.open(QIODevice::WriteOnly) || file.write(written("tiff:-")) <= 0)
                return QByteArray();
        }
        if (QProcess::execute(tiffcp, {QStringLiteral("-c"), coding, from, to}) != 0)
            return QByteArray();
        QFile out(to);
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    };
    const QByteArray png = written("png:-"), gif = written("gif:-"), bmp = written("bmp3:-");
    const QByteArray lzw = tiffcpWritten(QStringLiteral("lzw")),
                     zip = tiffcpWritten(QStringLiteral("zip"));
    const QByteArray psd = written("psd:-"), pcx = written("pcx:-");
    const QByteArray tga = runTool(convert,
        {QStringLiteral("ppm:-"), QStringLiteral("-compress"), QStringLiteral("RLE"),
            QStringLiteral("tga:-")},
        pixels);
    for (const QByteArray* picture : {&png, &gif, &bmp, &lzw, &zip, &psd, &pcx, &tga})
        ASSERT_FALSE(picture->isEmpty());
    const auto scrambled = [](QByteArray data, qsizetype at, qsizetype count) {
        for (qsizetype i = at; i < at + count; ++i)
            data[i] = char(data[i] ^ 0x5A);
        return data;
    };
    struct Case {
        std::string name;
        QByteArray data;
        ImageKind kind;
        bool damaged;
        QSize size; // of the whole picture; 0 x 0 where the data ends before its header does
    };
    const QSize made(640, 480);
    const qsizetype iend = png.lastIndexOf("IEND") - 4;
    std::vector<Case> cases = {
        {"PNG, cut at a third", png.left(png.size() / 3), ImageKind::Png, true, made},
        {"PNG, cut at two thirds", png.left(png.size() * 2 / 3), ImageKind::Png, true, made},
        {"PNG, its zlib stream broken inside",
            withPictureDataChanged(png,
                [](QByteArray& chunk) { chunk.replace(chunk.size() / 2, 8, "\xFF\x00garbl"); }),
            ImageKind::Png, true, made},
        {"PNG, cut inside its header", png.left(24), ImageKind::Png, true, {0, 0}},
        {"PNG, without its end (IEND)", png.left(iend), ImageKind::Png, false, made},
        {"PNG, its end's check sum missing", png.left(png.size() - 4), ImageKind::Png, false, made},
        {"PNG, bytes after its end", png + QByteArray(1000, '\0'), ImageKind::Png, false, made},
        {"GIF, cut at a third", gif.left(gif.size() / 3), ImageKind::Gif, true, made},
        {"GIF, cut at two thirds", gif.left(gif.size() * 2 / 3), ImageKind::Gif, true, made},
        {"GIF, its frame's data ending early", withFrameDataEndingAfter(gif, 40), ImageKind::Gif,
            true, made},
        {"GIF, without its trailer", gif.left(gif.size() - 1), ImageKind::Gif, false, made},
        {"GIF, bytes after its trailer", gif + QByteArray(100, '\0'), ImageKind::Gif, false, made},
        {"BMP, cut at a third", bmp.left(bmp.size() / 3), ImageKind::Bmp, true, made},
        {"BMP, two bytes short", bmp.left(bmp.size() - 2), ImageKind::Bmp, true, made},
        {"BMP, bytes after its pixels", bmp + QByteArray(100, '\0'), ImageKind::Bmp, false, made},
        // libtiff writes the directory after the strips: cut short, the file has lost it
        {"TIFF (LZW), cut at a third", lzw.left(lzw.size() / 3), ImageKind::Tiff, true, {0, 0}},
        {"TIFF (LZW), bytes after it", lzw + QByteArray(100, '\0'), ImageKind::Tiff, false, made},
        // our own readers: what the data cannot hold at all is refused for its claim before
        // them, a run-length picture cut short by them
        {"PSD, cut at two thirds", psd.left(psd.size() * 2 / 3), ImageKind::Psd, true, made},
        {"PCX, cut at two thirds", pcx.left(pcx.size() * 2 / 3), ImageKind::Pcx, true, made},
        {"TGA (runs), cut at two thirds", tga.left(tga.size() * 2 / 3), ImageKind::Tga, true, made},
        {"TGA (runs), bytes after it", tga + QByteArray(100, '\0'), ImageKind::Tga, false, made},
    };
    // Data broken inside a strip is damage where libtiff finds it so when it reads every
    // strip (tiffinfo -D): deflate's codes may well read on as some other picture.
    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    int brokenSeen = 0;
    for (const auto& [name, tiff] : {std::pair{"LZW", &lzw}, std::pair{"deflate", &zip}})
        for (const qsizetype at : {tiff->size() / 3, tiff->size() / 2}) {
            const QByteArray broken = scrambled(*tiff, at, 256);
            const QString file = folder.filePath(QStringLiteral("broken.tif"));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(broken);
            out.close();
            QProcess check;
            check.start(tiffinfo, {QStringLiteral("-D"), file});
            ASSERT_TRUE(check.waitForFinished(60000));
            const bool damaged = check.exitCode() != 0;
            brokenSeen += damaged;
            cases.push_back({std::string("TIFF (") + name + "), broken at " + std::to_string(at),
                broken, ImageKind::Tiff, damaged, made});
        }
    EXPECT_GE(brokenSeen, 2) << "tiffinfo finds none of the broken strips damaged";
    // Other writers' files: a TIFF whose directory comes before its strips (cut, the directory
    // stays), run-length BMPs, a GIF, small PNGs; and the one file of the bitmap suite that is
    // cut short.
    const QString fixtures = albumen::test::sharedFixturesDir();
    if (fixtures.isEmpty()) {
        std::printf("[ SKIPPED  ] the cases of other writers' files: no shared fixtures\n");
    } else {
        const struct {
            const char* path;
            ImageKind kind;
            QSize size;
        } sources[] = {
            {"tiff/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", ImageKind::Tiff, {480, 360}},
            {"bmp/g/pal8rle.bmp", ImageKind::Bmp, {127, 64}},
            {"bmp/g/pal4rle.bmp", ImageKind::Bmp, {127, 64}},
            {"gif/transparent.gif", ImageKind::Gif, {200, 150}},
            {"png/pil123p.png", ImageKind::Png, {162, 150}},
            {"png/uncompressed_la.png", ImageKind::Png, {128, 128}},
        };
        for (const auto& source : sources) {
            const QByteArray whole = fixtureBytes(fixtures, QString::fromLatin1(source.path));
            ASSERT_FALSE(whole.isEmpty()) << source.path;
            for (const int eighths : {4, 7})
                cases.push_back(
                    {std::string(source.path) + ", cut at " + std::to_string(eighths) + " eighths",
                        whole.left(whole.size() * eighths / 8), source.kind, true, source.size});
        }
        cases.push_back({"bmp/b/shortfile.bmp", fixtureBytes(fixtures, "bmp/b/shortfile.bmp"),
            ImageKind::Bmp, true, {127, 64}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QSize wanted : {QSize(), QSize(128, 128)}) {
            try {
                const Bitmap32 picture = decodeImage(c.data, c.kind, wanted);
                EXPECT_FALSE(c.damaged)
                    << "decoded " << picture.width() << " x " << picture.height();
                if (wanted.isEmpty()) {
                    EXPECT_EQ(QSize(picture.width(), picture.height()), c.size);
                }
            } catch (const PictureRefused& refused) {
                EXPECT_TRUE(c.damaged) << refused.what();
                EXPECT_EQ(refused.reason(), PictureRefusalReason::Damaged) << refused.what();
                EXPECT_EQ(QSize(int(refused.width()), int(refused.height())), c.size);
                EXPECT_EQ(refused.count(), c.data.size());
            } catch (const ImageFileError& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}
