/*
 * Tests the free functions the page objects build on: the table of kinds, the picture and text
 * loaders, the lookup of library pictures, the rules for ids and the layout of rich text. Tests
 * that need files use ObjectLoaderFiles, where home is the project folder that "{home}\" in a
 * value stands for; the others run without a document. Files written by a test have to be closed
 * before the loader under test opens them.
 */
#include "document/objects/ObjectHelpers.h"
#include "document/objects/RTFData.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"

#include <QImage>

#include "DocumentFixture.h"
#include "ProfiledJpeg.h"

namespace albumen::test {
namespace {

TEST(ObjectKinds, LookupIsExactAndUnknownOrEmptyCodesHaveNoKind)
{
    // This test has no document fixture to rely on, so it fills the table itself.
    RegisterObjectKinds();
    struct Case {
        const char* code;
        int index;
        bool hasClass;
    };
    // Neither case nor stray blanks are forgiven: "IMG" and "img " find nothing, just like an
    // unknown code.
    const Case cases[] = {{"bgd", otBackground, true}, {"img", otImage, true},
        {"txt", otText, true}, {"spi", otSpine, true}, {"clp", otClipart, true},
        {"cal", otCalendarium, true}, {"dyn", otDynamic, true}, {"IMG", otNone, false},
        {"", otNone, false}, {"lin", otNone, false}, {"img ", otNone, false}};
    for (const Case& c : cases) {
        const TFBObjectInfo info = FindObjectInfo(QString::fromLatin1(c.code));
        EXPECT_EQ(info.Index, c.index) << c.code;
        EXPECT_EQ(info.Class != nullptr, c.hasClass) << c.code;
    }
    // the rows without a registered kind keep no code, so nothing finds them
    for (int index : {otLine, otShape, otPageNumber, otStaticImage})
        EXPECT_TRUE(ObjectInfo(index).Code.isEmpty());
}

TEST(ObjectKinds, WarningSpriteHasFourIconsWithTransparency)
{
    const QImage& sprite = WarningSprite();
    ASSERT_EQ(sprite.size(), QSize(46, 13));
    EXPECT_EQ(qAlpha(sprite.pixel(0, 0)), 0); // corner outside the triangle
    EXPECT_EQ(qAlpha(sprite.pixel(6, 11)), 255); // inside the normal icon
    EXPECT_GT(qRed(sprite.pixel(17, 11)), 150); // the severe icon is red
    EXPECT_LT(qGreen(sprite.pixel(17, 11)), 100);
}

TEST(ObjectLoaders, JpegScaleFollowsTheRoundedRatio)
{
    struct Case {
        int picture, target, denominator;
    };
    // r = round-half-even(ratio - 0.5): 1.9 -> 1, 2.0 -> 2 (1.5 rounds to 2), 4.0 -> 4
    const Case cases[] = {{190, 100, 1}, {200, 100, 2}, {399, 100, 2}, {400, 100, 4}, {799, 100, 4},
        {850, 100, 8}, {5000, 100, 8}, {300, 0, 1}, {300, -4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SetJpegLoadScale(c.picture, c.picture, c.target, c.target), c.denominator)
            << c.picture << " for " << c.target;
    EXPECT_EQ(SetJpegLoadScale(800, 800, 100, 0), 1) << "a zero side never divides";
    // 800 / 100 = 8 and 200 / 100 = 2. Taking the larger would decode the short side to 25 pixels,
    // less than the 100 asked for.
    EXPECT_EQ(SetJpegLoadScale(800, 200, 100, 100), 2) << "the smaller ratio decides";
}

class ObjectLoaderFiles : public DocumentFixture {};

TEST_F(ObjectLoaderFiles, LoadsByNameAsGivenAndDecodesAtTheScaleAsked)
{
    Bitmap32 picture(400, 200);
    picture.clear(0xFF336699u);
    QFile out(QDir(home).filePath(QStringLiteral("IMG_1.JPG")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(encodeJpeg(picture, 90));
    out.close();

    Bitmap32 bitmap;
    // the upper-case name is opened as written (the older loader lower-cased it first)
    ASSERT_TRUE(LoadBitmapFile(QDir(home).filePath(QStringLiteral("IMG_1.JPG")), bitmap));
    EXPECT_EQ(bitmap.width(), 400);
    ASSERT_TRUE(LoadBitmapFile(QDir(home).filePath(QStringLiteral("IMG_1.JPG")), bitmap, 100, 50));
    EXPECT_EQ(bitmap.width(), 100) << "four times the target decodes at a quarter";
    // a name spelt in another case is found through the case-insensitive fallback
    ASSERT_TRUE(LoadBitmapFile(QDir(home).filePath(QStringLiteral("img_1.jpg")), bitmap));
    // "{home}\<base>" without extension reads "<base>.image" as JPEG
    ASSERT_TRUE(LoadBitmapFile(QStringLiteral("{home}\\a1b2c3"), bitmap));
    EXPECT_EQ(bitmap.width(), 60);
    // missing files and non-pictures answer false with an empty bitmap
    EXPECT_FALSE(LoadBitmapFile(QStringLiteral("{home}\\missing"), bitmap));
    EXPECT_TRUE(bitmap.empty());
    EXPECT_FALSE(LoadBitmapFile(QDir(home).filePath(QStringLiteral("project.dat")), bitmap));
}

// A sound photo whose colour profile puts the frame header 1.5 MB into the file is
// readable, the same photo cut off before its frame header or with a broken segment is not.
TEST_F(ObjectLoaderFiles, ReadablePicturesHaveTheirFrameHeaderWhereverItLies)
{
    Bitmap32 picture(425, 250);
    picture.clear(0xFF336699u);
    const QByteArray photo = JpegWithLargeColourProfile(encodeJpeg(picture, 90), 1500 * 1024);
    // FF C0 is the marker of a baseline frame header. The assertion makes sure the profile really
    // pushes it past the first megabyte; otherwise the test would prove nothing.
    const qsizetype frame = photo.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 1024 * 1024);
    QByteArray brokenLength = photo;
    // The file starts with two bytes of start marker and two of segment marker, so the length sits
    // at offsets 4 and 5. It counts its own two bytes, which makes 1 an impossible value.
    brokenLength[4] = 0; // the first profile segment claims a length of one byte
    brokenLength[5] = 1;
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"profiled.image", photo, true},
        {"cut.image", photo.left(frame), false},
        {"broken.image", brokenLength, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QDir(home).filePath(QString::fromLatin1(c.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(IsReadablePicture(file), c.readable);
        if (c.readable) {
            const JpegInfo info = readJpegInfoOfFile(file);
            EXPECT_EQ(QSize(info.width, info.height), QSize(425, 250));
            // Only the segments that matter were read, not the profile.
            QFile again(file);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            // The file is larger than 1.5 MB; staying under 4096 bytes shows that the profile was
            // skipped.
            EXPECT_LT(readJpegHeaderSegments(again).size(), 4096);
        } else {
            // The two functions report the same fault differently: one answers false, the other
            // throws.
            EXPECT_THROW(readJpegInfoOfFile(file), ImageFileError);
        }
    }
}

TEST_F(ObjectLoaderFiles, TextDataReadsValuesFilesAndTheirMarks)
{
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(QDir(home).filePath(QString::fromLatin1(name)));
        // A failed assertion leaves only the lambda, not the test. The file is closed when the
        // lambda returns, so its bytes are on disk for the reads below.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The lengths are given because the UTF-16 bytes contain zeros, at which a plain C string
    // would end. 41 00 E4 00 reads as "A" and "ä".
    write("bom16.text", QByteArray("\xFF\xFE", 2) + QByteArray("A\0\xE4\0", 4));
    write("nobom.text", QByteArray("O\0K\0", 4));
    write("utf8.text", QByteArray("\xEF\xBB\xBF\xC3\xA4x"));
    EXPECT_EQ(ReadTextData("plain words"), QStringLiteral("plain words"));
    EXPECT_EQ(ReadTextData("{home}\\bom16"), QStringLiteral("A\u00E4"));
    // The file on disk is nobom.text, so the extension in the value is not used for the lookup.
    // Without a mark the bytes are taken as little-endian UTF-16.
    EXPECT_EQ(ReadTextData("{home}\\nobom.xyz"), QStringLiteral("OK"))
        << "a file without a mark keeps its first character";
    EXPECT_EQ(ReadTextData("{home}\\utf8"), QStringLiteral("\u00E4x"));
    EXPECT_EQ(ReadTextData("{home}\\t1x2y3"), QStringLiteral("Hello"));
}

TEST_F(ObjectLoaderFiles, LibraryPicturesThroughVariantsAndLinks)
{
    const struct {
        const char* name;
        // Only an underscore followed by exactly two letters at the end is cut: "_de" goes, "_dex"
        // and "_b" stay.
        const char* stripped;
    } names[] = {{"wood_de", "wood"}, {"wood_dex", "wood_dex"}, {"wood", "wood"}, {"a_b", "a_b"},
        {"_de", ""}, {"x\\y_en", "x\\y"}};
    for (const auto& n : names)
        EXPECT_EQ(StripVariantSuffix(QString::fromLatin1(n.name)), QString::fromLatin1(n.stripped));

    EXPECT_TRUE(LibraryImageExists("{lib}\\background\\sky"));
    EXPECT_TRUE(LibraryImageExists("{lib}\\background\\wood_de")) << "falls back to wood";
    EXPECT_FALSE(LibraryImageExists("{lib}\\background\\wood_dex"));
    EXPECT_FALSE(LibraryImageExists("{lib}\\background\\nothing"));
    // the "link" file of a folder sends the name to another folder, with the fallback too
    EXPECT_TRUE(LibraryImageExists("{lib}\\background\\linked\\stone"));
    EXPECT_TRUE(LibraryImageExists("{lib}\\background\\linked\\stone_fr"));
    // "sky" exists in the folder above, but the link leads to a different one, and the search does
    // not fall back to the parent.
    EXPECT_FALSE(LibraryImageExists("{lib}\\background\\linked\\sky"));
}

TEST(ObjectIds, OnlyPlainIdsMayNameFiles)
{
    for (const char* id : {"a1b2c3", "ABC_def-9", "0123456789abcdef0123456789abcdef"})
        EXPECT_TRUE(IsValidObjectId(QString::fromLatin1(id))) << id;
    for (const char* id : {"", "*", "..", "..\\..\\x", "a/b", "a b", "a.b", "ä"})
        EXPECT_FALSE(IsValidObjectId(QString::fromUtf8(id))) << id;
    // Every character is allowed, so the length of 65 alone is the reason for the refusal.
    EXPECT_FALSE(IsValidObjectId(QString(65, u'a')));
}

TEST_F(ObjectLoaderFiles, ObjectFilesAreListedByExactNameNeverByPattern)
{
    // The neighbours "abcd" and "xabc" would be caught by a loose pattern, and "abc" has no
    // extension; none of the three may be listed, since such a list decides what gets deleted.
    for (const char* name : {"abc.image", "abc.flt", "abcd.image", "xabc.image", "abc"})
        QFile(QDir(home).filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    QStringList found = ListObjectFiles(home, QStringLiteral("abc"));
    for (QString& f : found)
        f = QFileInfo(f).fileName();
    found.sort();
    EXPECT_EQ(found, QStringList({"abc.flt", "abc.image"}));
    EXPECT_EQ(ListObjectFiles(home, QStringLiteral("ABC")).size(), 2) << "case fallback";
    EXPECT_TRUE(ListObjectFiles(home, QStringLiteral("*")).isEmpty());
    EXPECT_TRUE(ListObjectFiles(home, QString()).isEmpty());
}

TEST(ObjectRichText, CutFlagAndMissingGlyphs)
{
    TRTFData data;
    data.kind = QStringLiteral("simple");
    data.text = QStringLiteral("Hello");
    data.simpleStyle.fontName = QStringLiteral("Liberation Sans");
    data.simpleStyle.size = 12;
    data.width = 50;
    data.height = 40;
    ASSERT_TRUE(RTFDataLayout(data));
    EXPECT_FALSE(data.textCut);
    EXPECT_FALSE(data.missingGlyphs);
    EXPECT_GT(data.measuredHeight, 3);
    EXPECT_FALSE(data.rtf.isEmpty());
    // 12 points are about 4.2 mm, so not even one line fits into 1 mm. The same data object is
    // used again, so the flags have to be worked out anew in each call.
    data.height = 1; // far too low for a line of 12 points
    ASSERT_TRUE(RTFDataLayout(data));
    EXPECT_TRUE(data.textCut);
    data.text = QStringLiteral("\U0001F600"); // no Latin font draws this
    // Preparing alone, without a call to the layout, must already detect the missing glyph.
    RTFDataPrepare(data);
    EXPECT_TRUE(data.missingGlyphs);
    RTFDataFree(data);
    EXPECT_FALSE(data.picture);
}

} // namespace
} // namespace albumen::test
