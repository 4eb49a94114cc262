// PSD, PCX and TGA pictures are read row by row from their file, as the reader needs them, and a
// thumbnail, a preview or a screen copy is made small as the rows come: a flat poster of a few
// megabytes costs its small copy, not the hundreds of megabytes of the picture it claims, and
// the small copy is the whole picture made small, whichever way its rows are stored.

#include "Magick.h"
#include "PeakMemory.h"
#include "TestSupport.h"
#include "imaging/photo/ImageFileFormats.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace albumen::test {
namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

bool pillowAvailable()
{
    return QFileInfo::exists(Python)
        && QProcess::execute(Python, {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0;
}

// Runs a Python script with Pillow; the file it writes is its first argument.
bool writeWithPillow(const QString& script, const QString& file)
{
    QProcess python;
    python.start(Python, {QStringLiteral("-c"), script, file});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3: " << python.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray posterFileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePosterFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Flat posters as Pillow and ImageMagick write them, far above what the picture's data holds
// a byte a pixel: before, the PCX and the TGA were refused for a preview and the PSD decoded
// whole (168 MB) for its thumbnail. Each small copy now holds the small copy and a few rows
// of the decode budget, and shows the poster's colour.
TEST(PosterPictures, FlatPostersCostTheirSmallCopyNotTheirWholePicture)
{
    ALBUMEN_REQUIRE_MAGICK();
    if (!pillowAvailable())
        GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QSize size;
        Color32 colour;
        std::function<bool(const QString&)> write;
    } posters[] = {
        {"grey.pcx", {14000, 10000}, color32(200, 200, 200),
            [](const QString& file) {
                return writeWithPillow(
                    QStringLiteral("import sys\nfrom PIL import Image\n"
                                   "Image.new('L', (14000, 10000), 200).save(sys.argv[1])"),
                    file);
            }},
        {"colour.tga", {8000, 6000}, color32(30, 120, 200),
            [](const QString& file) {
                return writeWithPillow(
                    QStringLiteral("import sys\nfrom PIL import Image\n"
                                   "Image.new('RGB', (8000, 6000), (30, 120, 200))"
                                   ".save(sys.argv[1], compression='tga_rle')"),
                    file);
            }},
        {"colour.psd", {6000, 4000}, color32(0x33, 0x66, 0xCC),
            [](const QString& file) {
                runConvert({QStringLiteral("-size"), QStringLiteral("6000x4000"),
                    QStringLiteral("xc:#3366CC"), QStringLiteral("-compress"),
                    QStringLiteral("RLE"), QStringLiteral("psd:") + file});
                return QFileInfo(file).size() > 0;
            }},
    };
    for (const auto& poster : posters) {
        SCOPED_TRACE(poster.name);
        const QString file = dir.filePath(QLatin1String(poster.name));
        ASSERT_TRUE(poster.write(file));
        // Each file holds well under a byte a pixel.
        ASSERT_LT(QFileInfo(file).size(), std::int64_t(poster.size.width()) * poster.size.height());
        for (const QSize wanted : {QSize(128, 128), QSize(1024, 768), QSize(1920, 1200)}) {
            SCOPED_TRACE(std::to_string(wanted.width()) + " wide");
            DecodeMemory::resetMostHeld();
            Bitmap32 small;
            const qint64 growth = peakMemoryGrowth(
                [&] { small = DecodeImageFile(file, ImageKind::Unknown, wanted); });
            // Covering the size asked for, and no more than twice it on the shorter side.
            ASSERT_GE(small.width(), wanted.width());
            ASSERT_GE(small.height(), wanted.height());
            ASSERT_TRUE(small.width() < wanted.width() * 2 || small.height() < wanted.height() * 2);
            EXPECT_EQ(small.pixel(small.width() / 2, small.height() / 2), poster.colour);
            // The small copy (at most twice the size asked for on a side), a few rows of the
            // poster and their sums, and a block of the file for each channel.
            const std::int64_t smallCopy = std::int64_t(wanted.width()) * wanted.height() * 16;
            const std::int64_t rows = std::int64_t(poster.size.width()) * 80;
            EXPECT_LT(DecodeMemory::mostHeld(), smallCopy + rows + (512 << 10));
            EXPECT_LT(growth, smallCopy + (64 << 20));
        }
    }
}

// The pixels of a small picture as the average of the squares of `factor` pixels of `whole`
// it stands for, each channel rounded; 1000 where the sizes do not fit the factor.
int differenceFromSquares(const Bitmap32& whole, const Bitmap32& small, int factor)
{
    if (small.width() != (whole.width() + factor - 1) / factor
        || small.height() != (whole.height() + factor - 1) / factor)
        return 1000;
    int worst = 0;
    for (int sy = 0; sy < small.height(); ++sy)
        for (int sx = 0; sx < small.width(); ++sx) {
            double sums[4] = {};
            int count = 0;
            for (int y = sy * factor; y < std::min(whole.height(), (sy + 1) * factor); ++y)
                for (int x = sx * factor; x < std::min(whole.width(), (sx + 1) * factor); ++x) {
                    const Color32 c = whole.pixel(x, y);
                    sums[0] += blueOf(c);
                    sums[1] += greenOf(c);
                    sums[2] += redOf(c);
                    sums[3] += alphaOf(c);
                    ++count;
                }
            const Color32 got = small.pixel(sx, sy);
            const unsigned channels[4] = {blueOf(got), greenOf(got), redOf(got), alphaOf(got)};
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, int(std::lround(std::abs(sums[i] / count - channels[i]))));
        }
    return worst;
}

// A picture with something different in every pixel, of a height and width that no factor
// divides, as a portable pixmap (or with alpha, a portable arbitrary map).
QByteArray testPattern(int width, int height, bool alpha)
{
    QByteArray out = alpha ? QByteArray("P7\nWIDTH ") + QByteArray::number(width) + "\nHEIGHT "
            + QByteArray::number(height) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                           : QByteArray("P6\n") + QByteArray::number(width) + " "
            + QByteArray::number(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            out.append(char((x * 7 + y * 3) & 0xFF));
            out.append(char((x * y / 5 + 40) & 0xFF));
            out.append(char((255 - y * 2 + (x & 31)) & 0xFF));
            if (alpha)
                out.append(char(x < 30 ? 0 : (x * 5 + y) & 0xFF));
        }
    return out;
}

// A raw TGA as ImageMagick writes it (bottom-up) turned to store its rows top-down, or each
// row right to left, with the descriptor saying so: the same picture.
QByteArray tgaTurned(QByteArray tga, bool topDown, bool rightToLeft)
{
    const auto u8 = [&](int at) { return int(std::uint8_t(tga[at])); };
    const int width = u8(12) | (u8(13) << 8), height = u8(14) | (u8(15) << 8);
    const int pixelBytes = (u8(16) + 7) / 8;
    const qsizetype start
        = 18 + u8(0) + (u8(1) == 1 ? (u8(5) | (u8(6) << 8)) * ((u8(7) + 7) / 8) : 0);
    const qsizetype rowBytes = qsizetype(width) * pixelBytes;
    const QByteArray pixels = tga.mid(start, rowBytes * height);
    for (int row = 0; row < height; ++row) {
        const int from = topDown ? height - 1 - row : row;
        for (int x = 0; x < width; ++x) {
            const int fromX = rightToLeft ? width - 1 - x : x;
            for (int b = 0; b < pixelBytes; ++b)
                tga[start + row * rowBytes + x * pixelBytes + b]
                    = pixels[from * rowBytes + fromX * pixelBytes + b];
        }
    }
    tga[17] = char(u8(17) ^ (topDown ? 0x20 : 0) ^ (rightToLeft ? 0x10 : 0));
    return tga;
}

// Every layout of our readers, written by ImageMagick: decoded whole they give ImageMagick's
// pixels, and their thumbnails, read from the file or from bytes in memory, are that picture
// made small square by square, where bottom-up rows and a height no factor divides put the
// shorter squares at the bottom.
TEST(PosterPictures, SmallCopiesAreTheWholePictureMadeSmall)
{
    ALBUMEN_REQUIRE_MAGICK();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int width = 301, height = 203;
    const QString opaque = dir.filePath(QStringLiteral("pattern.ppm"));
    const QString translucent = dir.filePath(QStringLiteral("pattern.pam"));
    ASSERT_TRUE(writePosterFile(opaque, testPattern(width, height, false)));
    ASSERT_TRUE(writePosterFile(translucent, testPattern(width, height, true)));
    const struct {
        const char* name;
        QString from;
        QStringList options;
        bool topDown = false, rightToLeft = false; // turned from the raw TGA
        // ImageMagick reads its own layered PSD with alpha otherwise than it is flattened.
        bool magickAgrees = true;
    } cases[] = {
        {"rle.psd", opaque, {"-compress", "RLE"}},
        {"raw.psd", opaque, {"-compress", "None"}},
        {"grey.psd", opaque, {"-colorspace", "Gray", "-compress", "RLE"}},
        {"deep.psd", opaque, {"-depth", "16", "-compress", "RLE"}},
        {"alpha.psd", translucent, {"-compress", "RLE"}, false, false, false},
        {"colour.pcx", opaque, {}},
        {"palette.pcx", opaque, {"-colors", "64", "-type", "Palette"}},
        {"mono.pcx", opaque, {"-monochrome"}},
        {"rle.tga", opaque, {"-compress", "RLE"}},
        {"alpha.tga", translucent, {"-compress", "RLE"}},
        {"palette.tga", opaque, {"-colors", "64", "-type", "Palette", "-compress", "RLE"}},
        {"raw.tga", opaque, {"-compress", "None"}},
        {"top-down.tga", opaque, {"-compress", "None"}, true},
        {"right-to-left.tga", opaque, {"-compress", "None"}, true, true},
        {"bottom-up-right-to-left.tga", opaque, {"-compress", "None"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = dir.filePath(QStringLiteral("written-") + QLatin1String(c.name));
        runConvert(QStringList{c.from} + c.options + QStringList{written});
        // ImageMagick leaves a TGA's rows in the order stored unless asked to turn them.
        const QByteArray rgba = magickRgba(written,
            QString::fromLatin1(c.name).endsWith(QLatin1String(".tga"))
                ? QStringList{QStringLiteral("-auto-orient")}
                : QStringList());
        ASSERT_FALSE(rgba.isEmpty());
        QByteArray bytes = posterFileBytes(written);
        if (c.topDown || c.rightToLeft)
            bytes = tgaTurned(bytes, c.topDown, c.rightToLeft);
        const QString file = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(writePosterFile(file, bytes));
        const ImageKind kind = ImageKindOfPicture(file, bytes.left(64), bytes.size());

        const Bitmap32 whole = DecodeImageFile(file, ImageKind::Unknown);
        if (c.magickAgrees) {
            EXPECT_LE(largestDifference(whole, rgba), 1);
        }
        EXPECT_EQ(
            largestDifference(decodeImage(bytes, kind), rgba), largestDifference(whole, rgba));
        // 64: halved once, the last row of squares one row high; 40: a quarter, three rows high.
        for (const auto& [wanted, factor] :
            {std::pair{QSize(64, 64), 2}, std::pair{QSize(40, 40), 4}}) {
            SCOPED_TRACE("for " + std::to_string(wanted.width()));
            EXPECT_LE(differenceFromSquares(whole, DecodeImageFile(file, kind, wanted), factor), 1);
            EXPECT_LE(differenceFromSquares(whole, decodeImage(bytes, kind, wanted), factor), 1);
        }
    }
    // Other writers' files: the layers and masks of a PSD before its composite, TGA rows of
    // every order, PCX scan lines padded beyond the picture.
    const QString fixtures = sharedFixturesDir();
    if (fixtures.isEmpty()) {
        std::printf("[ SKIPPED  ] other writers' files: no shared fixtures\n");
        return;
    }
    for (const char* folder : {"psd", "pcx", "tga"}) {
        const QDir files(fixtures + QStringLiteral("/images/") + QLatin1String(folder));
        for (const QString& name : files.entryList(QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            const QString file = files.filePath(name);
            Bitmap32 whole;
            try {
                whole = DecodeImageFile(file, ImageKind::Unknown);
            } catch (const ImageFileError&) {
                continue; // refused whole: the fixture tests say why
            }
            for (const QSize wanted : {QSize(16, 16), QSize(8, 8)}) {
                const Bitmap32 small = DecodeImageFile(file, ImageKind::Unknown, wanted);
                int factor = 1;
                while ((whole.width() + factor - 1) / factor > small.width())
                    factor *= 2;
                EXPECT_LE(differenceFromSquares(whole, small, factor), 1) << factor;
            }
        }
    }
}

} // namespace
} // namespace albumen::test
