// TIFFs in strips read row by row: the pixels Qt's reader gives, and a decode that can be
// stopped inside a strip.

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tiffio.h>

#include <vector>

namespace albumen::test {
namespace {

// A TIFF of 8-bit samples (3: RGB, 1: grey) in strips of `rowsPerStrip` rows, coded with
// `compression`; its samples are a pattern that differs from row to row and column to column.
QByteArray tiffInStrips(int width, int height, int samples, int rowsPerStrip, int compression)
{
    QTemporaryDir folder;
    const QByteArray name = folder.filePath(QStringLiteral("picture.tif")).toLocal8Bit();
    TIFF* tiff = TIFFOpen(name.constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(
        tiff, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
    std::vector<std::uint8_t> row(std::size_t(width) * samples);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = std::uint8_t((i * 7 + std::size_t(y) * 3 + i / 5 * y) & 0xFF);
        if (TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) < 0) {
            TIFFClose(tiff);
            return {};
        }
    }
    TIFFClose(tiff);
    QFile file(QString::fromLocal8Bit(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TiffRows, StripsOfCommonSamplesGiveThePixelsOfQtsReader)
{
    const struct {
        const char* name;
        int samples, rowsPerStrip, compression;
    } cases[] = {
        {"RGB, one strip, deflate", 3, 300, COMPRESSION_ADOBE_DEFLATE},
        {"RGB, strips of 7 rows, uncompressed", 3, 7, COMPRESSION_NONE},
        {"grey, one strip, LZW", 1, 300, COMPRESSION_LZW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = tiffInStrips(173, 300, c.samples, c.rowsPerStrip, c.compression);
        ASSERT_FALSE(data.isEmpty());
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "tiff");
        const QImage qt = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(qt.isNull()) << reader.errorString().toStdString();
        const QImage ours = decodeImage(data, ImageKind::Tiff).toImage();
        ASSERT_EQ(ours.size(), qt.size());
        EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32), qt);
    }
}

// A picture stored as one strip: a decode no longer wanted (a Cancel) ends within the strip,
// where libtiff decoded the whole strip in one piece and a Cancel reached it only after.
TEST(TiffRows, ADecodeOfOneStripEndsWhereItIsNoLongerWanted)
{
    const QByteArray data = tiffInStrips(1500, 4000, 3, 4000, COMPRESSION_ADOBE_DEFLATE);
    ASSERT_FALSE(data.isEmpty());
    // Wanted while the headers are read, no longer once the rows are being decoded: the
    // decode is asked far fewer times than this before its rows, and once a row after.
    int asked = 0;
    const DecodeWatch::Scope watched([&asked] { return ++asked <= 1000; });
    try {
        const Bitmap32 picture = decodeImage(data, ImageKind::Tiff);
        ADD_FAILURE() << "decoded whole after " << asked << " questions";
    } catch (const DecodeStopped& stopped) {
        EXPECT_EQ(stopped.reason(), DecodeStopReason::Unwanted);
    }
}

} // namespace
} // namespace albumen::test
