#include "imaging/photo/PictureLoaders.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/PictureClaims.h"

#include "Magick.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

using namespace albumen;

namespace {

// One row of the fixture manifest: what Pillow and ImageMagick made of a file.
struct ManifestRow {
    QString path;
    QList<QSize> sizes; // every first-frame size an oracle reported
    bool pillowReads = false;
    bool magickReads = false;
    bool cmyk = false;
};

QList<ManifestRow> readManifest(const QString& dir)
{
    QList<ManifestRow> rows;
    QFile file(dir + "/manifest.tsv");
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QTextStream in(&file);
    in.readLine(); // column names
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split('\t');
        if (cells.size() < 10)
            continue;
        ManifestRow row;
        row.path = cells[0];
        row.pillowReads = cells[8] == "1";
        if (row.pillowReads)
            row.sizes.append(QSize(cells[2].toInt(), cells[3].toInt()));
        const QString identify = cells[9];
        row.magickReads = !identify.startsWith("ERROR") && !identify.contains("|| ERROR");
        const QRegularExpressionMatch m
            = QRegularExpression("^\\S+ (\\d+) (\\d+) (\\S+)").match(identify);
        if (row.magickReads && m.hasMatch()) {
            row.sizes.append(QSize(m.captured(1).toInt(), m.captured(2).toInt()));
            row.cmyk = row.cmyk || m.captured(3) == "CMYK";
        }
        row.cmyk = row.cmyk || cells[4] == "CMYK";
        rows.append(row);
    }
    return rows;
}

} // namespace

TEST(ImageFixtures, EveryThirdPartyFileReadsAtTheOraclesSizeOrIsRefusedWhereBothRefuse)
{
    ALBUMEN_REQUIRE_FIXTURES("images");
    const QList<ManifestRow> rows = readManifest(fixtureDir);
    ASSERT_GE(rows.size(), 50);
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const QString file = fixtureDir + "/" + row.path;
        Bitmap32 bitmap;
        if (!row.pillowReads && !row.magickReads) {
            try {
                LoadBitmap32FromFile(bitmap, file);
                ADD_FAILURE() << "a file both oracles refuse was read";
            } catch (const ImageFileError& e) {
                EXPECT_STRNE(e.what(), "");
            }
            continue;
        }
        // Read also where only one oracle reads it: jpeg/truncated_jpeg.jpg lacks only the
        // second byte of its end marker, its data is whole (djpeg decodes it the same with that
        // byte put back), and Pillow alone calls it truncated.
        try {
            LoadBitmap32FromFile(bitmap, file);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not read: " << e.what();
            continue;
        }
        EXPECT_TRUE(row.sizes.contains(QSize(bitmap.width(), bitmap.height())))
            << "read as " << bitmap.width() << "x" << bitmap.height();
        const QSize measured = GetImageDimensions(file);
        EXPECT_TRUE(row.sizes.contains(measured))
            << "measured " << measured.width() << "x" << measured.height();
        EXPECT_EQ(IsCmykImage(file), row.cmyk);
    }
}

TEST(ImageFixtures, OurDecodersAgreeWithImageMagickOnThirdPartyFiles)
{
    ALBUMEN_REQUIRE_FIXTURES("images");
    ALBUMEN_REQUIRE_MAGICK();
    for (const ManifestRow& row : readManifest(fixtureDir)) {
        const QString folder = row.path.section('/', 0, 0);
        if (!row.magickReads || !QStringList{"psd", "pcx", "tga", "jpeg"}.contains(folder))
            continue;
        SCOPED_TRACE(row.path.toStdString());
        const QString file = fixtureDir + "/" + row.path;
        Bitmap32 bitmap;
        LoadBitmap32FromFile(bitmap, file);
        QStringList options;
        if (folder == "tga")
            options << "-auto-orient";
        if (row.cmyk)
            options << "-colorspace"
                    << "sRGB";
        // ImageMagick shows 1-bit PCX files in negative (pil184.pcx, a signature, comes out as
        // white ink on black); Pillow and GIMP take a set bit as white, and so do we.
        if (row.path == "pcx/pil184.pcx")
            options << "-negate";
        // JPEG decoders may differ by a level or two in their upsampling and rounding.
        const int tolerance = folder == "jpeg" ? 3 : 0;
        EXPECT_LE(
            albumen::test::largestDifference(bitmap, albumen::test::magickRgba(file, options)),
            tolerance);
    }
}
