/*
 * Checks the record of picture settings, from its stored bytes up to the effects it names. The
 * storage tests write a record, let python unpack the file on its own, then read it back, so a
 * mistake made alike by writer and reader still shows. The geometry tests hold rectangle mapping
 * against real pixels, and the effect tests put files in a library before asking for them by name.
 * The record comparison skips some stored fields, so a test that depends on those checks them
 * separately. Frame loading uses replaceable services that outlast one call, so the test that
 * swaps them clears them at its end.
 */
#include "PhotoTestSupport.h"

#include "foundation/files/StreamError.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/ImageProperties.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace albumen;
using namespace albumen::phototest;

namespace {

// Unpacks an "FLTR" file with python's struct, field by field, as one line of text.
const char* FltrUnpacker = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
tag, size, ver = struct.unpack_from('<4siH', d, 0); o = 10
sw, sh, ow, oh, n = struct.unpack_from('<5i', d, o); o += 20
orient = d[o:o+n].decode(); o += n
fit = d[o]; o += 1
rects = struct.unpack_from('<12i', d, o); o += 48
rv, = struct.unpack_from('<f', d, o); o += 4
adj = struct.unpack_from('<9i', d, o); o += 36
ac, ton, sharp = struct.unpack_from('<3i', d, o); o += 12
lock = d[o]; o += 1
kind, m = struct.unpack_from('<2i', d, o); o += 8
name = d[o:o+m].decode('latin-1'); o += m
use = d[o]; o += 1
fw, col = struct.unpack_from('<dI', d, o); o += 12
print(len(d), tag.decode(), size, ver, sw, sh, ow, oh, orient, fit, *rects, rv, *adj, ac, ton, sharp, lock,
      kind, repr(name), use, fw, hex(col), 'end' if o == len(d) else 'trailing')
)";

// Runs the unpacking script on the file and returns its one line of output, trimmed so that the
// print's newline does not spoil the comparison. A tool error is recorded as a failure but does
// not stop the test; the text comparison in the caller then fails too.
QString unpackWithPython(const QString& fileName)
{
    QString error;
    const QByteArray out = runTool(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(FltrUnpacker), fileName}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return QString::fromLatin1(out).trimmed();
}

// Gives neighbouring fields different values, so two swapped ones show up in the unpacked line.
// Negative numbers check the signed fields, and the colour has its top bit set, which a signed
// reading would print as negative. The oriented size is the source size with its sides exchanged,
// as the quarter turn "3012" requires.
TFBImageProperties sampleRecord()
{
    TFBImageProperties p;
    p.SourceWidth = 4000;
    p.SourceHeight = 3000;
    p.OrientedWidth = 3000;
    p.OrientedHeight = 4000;
    p.ReservedValue = 1.5f;
    p.Orientation = QStringLiteral("3012");
    p.FitWhole = true;
    p.CropRect = Rect(1, 2, 3, 4);
    p.MaskRect = Rect(5, 6, 7, 8);
    p.ReservedRect = Rect(-9, 10, 11, 12);
    p.Brightness = -10;
    p.Contrast = 20;
    p.GammaX100 = 130;
    p.RedShift = 1;
    p.GreenShift = 2;
    p.BlueShift = 3;
    p.HueShift = -45;
    p.SaturationShift = 5;
    p.LightnessShift = 6;
    p.AutoCorrection = 2;
    p.Toning = 3;
    p.Sharpness = 7;
    p.LockAspect = true;
    p.MaskFrame.Kind = mfRoundMask;
    p.MaskFrame.EffectName = QStringLiteral("oval");
    p.MaskFrame.UseColor = true;
    p.MaskFrame.FrameWidth = 2.3f;
    p.MaskFrame.Color = 0x80102030u;
    return p;
}

} // namespace

// The size follows from the layout: 10 bytes of header, 20 of sizes and text length, 4 of
// orientation, 1 flag, 48 of rectangles, 4 for the reserved value, 36 of adjustments, 12 for
// correction, toning and sharpness, 1 flag, 8 for kind and name length, no name, 1 flag and 12 for
// width and colour make 157. The size stored in the header leaves the header out: 157 - 10 = 147.
TEST(ImageProperties, DefaultRecordFileHasTheSpecifiedBytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.flt"));
    ASSERT_TRUE(WriteImagePropertiesFile(file, TFBImageProperties()));
    EXPECT_EQ(QFileInfo(file).size(), 157);
    EXPECT_EQ(unpackWithPython(file).toStdString(),
        "157 FLTR 147 1 0 0 0 0 0123 0 0 0 0 0 0 0 0 0 0 0 0 0 0.0 0 0 100 0 0 0 0 0 0 0 0 0 0 0 "
        "'' 0 5.0 "
        "0xffffffff end");
}

TEST(ImageProperties, EveryStoredFieldLandsAtItsOffsetAndReadsBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.flt"));
    const TFBImageProperties written = sampleRecord();
    ASSERT_TRUE(WriteImagePropertiesFile(file, written));
    // The four letters of "oval" are the only growth over the default record: 157 + 4 = 161 and
    // 147 + 4 = 151. The frame width prints as 2.299999952316284 because the single 2.3f is
    // widened to a double, not rounded to decimal 2.3.
    EXPECT_EQ(unpackWithPython(file).toStdString(),
        "161 FLTR 151 1 4000 3000 3000 4000 3012 1 1 2 3 4 5 6 7 8 -9 10 11 12 1.5 -10 20 130 1 2 "
        "3 -45 5 6 2 3 "
        "7 1 2 'oval' 1 2.299999952316284 0x80102030 end");

    // These two fields get values other than those of the written record, so the checks at the end
    // can tell whether reading left them alone.
    TFBImageProperties read;
    read.SourceChanged = true;
    read.MaskFrame.Resolution = 300;
    ASSERT_TRUE(ReadImagePropertiesFile(file, read));
    EXPECT_TRUE(SameImageProperties(read, written));
    // SameImageProperties passes over the crop rectangle, FitWhole and LockAspect, so its result
    // above does not prove that they were read back.
    EXPECT_EQ(read.CropRect, written.CropRect);
    EXPECT_EQ(read.MaskRect, written.MaskRect);
    EXPECT_EQ(read.ReservedRect, written.ReservedRect);
    EXPECT_EQ(read.OrientedHeight, 4000);
    EXPECT_TRUE(read.FitWhole);
    EXPECT_TRUE(read.LockAspect);
    EXPECT_EQ(read.ReservedValue, 1.5f);
    EXPECT_EQ(read.MaskFrame.FrameWidth, 2.3f); // a single's precision survives the double field
    // Run-time fields are no part of the form.
    EXPECT_TRUE(read.SourceChanged);
    EXPECT_EQ(read.MaskFrame.Resolution, 300);
}

TEST(ImageProperties, ForeignMissingAndTruncatedFiles)
{
    QTemporaryDir dir;
    TFBImageProperties p = sampleRecord();

    const QString foreign = dir.filePath(QStringLiteral("foreign.flt"));
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The explicit length 10 is needed because the header contains zero bytes, at which a
        // plain C string would end. The file is long enough for a whole record, so it is the tag,
        // not a lack of data, that sets it apart.
        f.write(QByteArray("CACH\0\0\0\0\1\0", 10) + QByteArray(200, 'x'));
    }
    // A file with another tag counts as success and leaves the record as it was; only the missing
    // file below returns false. A caller cannot take true to mean that settings were loaded.
    EXPECT_TRUE(ReadImagePropertiesFile(foreign, p));
    EXPECT_TRUE(SameImageProperties(p, sampleRecord()));

    EXPECT_FALSE(ReadImagePropertiesFile(dir.filePath(QStringLiteral("missing.flt")), p));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    WriteImageProperties(buffer, TFBImageProperties());
    // The cuts fall in different parts of the 157 bytes: 5 is inside the header, 40 inside the
    // first rectangle, which starts at offset 35, and 156 lacks just the last byte of the colour.
    for (int cut : {5, 40, 156}) {
        QByteArray shortBytes = bytes.left(cut);
        QBuffer shortBuffer(&shortBytes);
        shortBuffer.open(QIODevice::ReadOnly);
        TFBImageProperties target;
        EXPECT_THROW(ReadImageProperties(shortBuffer, target), EReadError) << cut;
    }
}

TEST(ImageProperties, FileIsReplacedWholeAndFailureIsReported)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.flt"));
    // The inode number tells a replaced file from one rewritten in place: a new file moved over
    // the old name brings its own number, while writing into the existing file keeps it. A failed
    // stat gives 0.
    const auto inode = [&file] {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(WriteImagePropertiesFile(file, sampleRecord()));
    const auto first = inode();
    ASSERT_TRUE(WriteImagePropertiesFile(file, sampleRecord()));
    EXPECT_EQ(inode(), first) << "the same settings leave the file alone";
    ASSERT_TRUE(WriteImagePropertiesFile(file, TFBImageProperties()));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(QFileInfo(file).size(), 157);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind

    // The capture begins after the successful writes, so the line count belongs to the failing
    // call alone.
    LogCapture log;
    EXPECT_FALSE(WriteImagePropertiesFile(
        dir.filePath(QStringLiteral("no/such/folder/d.flt")), TFBImageProperties()));
    EXPECT_EQ(log.lines.size(), 5); // five attempts
}

TEST(ImageProperties, OrientationTable)
{
    // The unflipped keys come from "0123" by moving the last digit to the front once per rotation
    // step: 3012, 2301, 1230. The flipped ones start at "0321" and move the first digit to the end
    // instead: 3210, 2103, 1032. Empty text and "3O12", with a letter O, fall back to no rotation
    // and no flip.
    struct Case {
        const char* text;
        int rotation, flip;
    } cases[] = {{"0123", 0, 0}, {"3012", 1, 0}, {"2301", 2, 0}, {"1230", 3, 0}, {"0321", 0, 1},
        {"3210", 1, 1}, {"2103", 2, 1}, {"1032", 3, 1}, {"", 0, 0}, {"3O12", 0, 0}};
    for (const Case& c : cases) {
        // Starting at -1, which is no valid result, shows that both outputs are written even for
        // text that is not recognised.
        std::int32_t rotation = -1, flip = -1;
        OrientationFromString(QString::fromLatin1(c.text), rotation, flip);
        EXPECT_EQ(rotation, c.rotation) << c.text;
        EXPECT_EQ(flip, c.flip) << c.text;
    }
}

// OrientRect must agree with what the orientation step does to the pixels: the oriented
// pixel at (x, y) comes from the source pixel at the mapped rectangle's corner.
TEST(ImageProperties, OrientRectMapsOrientedPixelsBackToTheirSource)
{
    // Unequal sides make a mix-up of width and height visible, which a square picture would hide.
    const int width = 5, height = 3;
    const Bitmap32 source = numbered(width, height);
    for (const TRotData& row : RotationTable) {
        Bitmap32 oriented = source;
        ApplyOrientation(oriented, QString::fromLatin1(row.Key));
        TFBImageProperties p;
        p.Orientation = QString::fromLatin1(row.Key);
        // The source size is left at 0, so the mapping has to work from the oriented size alone.
        // That size is taken from the turned bitmap, since quarter turns make it 3x5.
        p.OrientedWidth = oriented.width();
        p.OrientedHeight = oriented.height();
        for (int y = 0; y < oriented.height(); ++y)
            for (int x = 0; x < oriented.width(); ++x) {
                // Right and bottom edges are exclusive, so a one-pixel rectangle must map to one
                // pixel with ordered edges. With a half turn of the 5x3 picture, oriented (0, 0)
                // comes from source (4, 2), so Left must be 4 and Top 2.
                const TRect s = OrientRect(p, Rect(x, y, x + 1, y + 1));
                ASSERT_EQ(s.Width(), 1);
                ASSERT_EQ(s.Height(), 1);
                ASSERT_EQ(oriented.pixel(x, y), source.pixel(s.Left, s.Top))
                    << row.Key << " " << x << "," << y;
            }
    }
    TFBImageProperties p;
    p.Orientation = QStringLiteral("3012");
    p.OrientedWidth = 30;
    p.OrientedHeight = 40;
    p.CropRect = Rect(2, 3, 10, 20);
    EXPECT_EQ(GetOrientedCropRect(p), OrientRect(p, p.CropRect));
}

TEST(ImageProperties, CloneCopiesStoredValuesAndReleasesTheTargetsEffect)
{
    TFBImageProperties target;
    target.SourceChanged = true;
    target.HasTransparency = true;
    target.MaskFrame.Resolution = 72;
    target.MaskFrame.ScaleFactor = 0.5f;
    target.MaskFrame.ClipRect = Rect(1, 1, 2, 2);
    auto frame = std::make_shared<TEffectResource>();
    target.MaskFrame.Resource = frame;
    const std::weak_ptr<TEffectResource> watch = frame;
    // Drops the test's own reference, leaving the target as the sole owner. Otherwise the weak
    // pointer could not expire even if cloning released the effect.
    frame.reset();

    TFBImageProperties source = sampleRecord();
    source.MaskFrame.Resource = std::make_shared<TEffectResource>();
    CloneImageProperties(target, source);
    EXPECT_TRUE(SameImageProperties(target, source));
    EXPECT_EQ(target.CropRect, source.CropRect);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(target.MaskFrame.Resource, nullptr); // the copy does not take the source's effect
    EXPECT_TRUE(target.SourceChanged);
    EXPECT_TRUE(target.HasTransparency);
    EXPECT_EQ(target.MaskFrame.Resolution, 72);
    EXPECT_EQ(target.MaskFrame.ScaleFactor, 0.5f);
    EXPECT_EQ(target.MaskFrame.ClipRect, Rect(1, 1, 2, 2));

    // What the comparison leaves out.
    TFBImageProperties other = source;
    other.CropRect = Rect(0, 0, 1, 1);
    other.FitWhole = false;
    other.LockAspect = false;
    other.SourceWidth = 1;
    EXPECT_TRUE(SameImageProperties(other, source));
    // The next representable single above 2.3 is the smallest possible change, so the comparison
    // of frame widths must be exact, without a tolerance.
    other.MaskFrame.FrameWidth = std::nextafter(other.MaskFrame.FrameWidth, 10.0f);
    EXPECT_FALSE(SameImageProperties(other, source));
}

// Kinds come from the type and subtype in the effect's data file: 1 and 2 are square and round
// masks, 3 a frame, 4 a decoration. Anything else is 0, including "Frame" with a capital and a
// mask with an unknown subtype.
TEST(ImageProperties, EffectKindsAndUnsafeNames)
{
    EffectLibrary library;
    library.writeData(QStringLiteral("sq"), "[common]\r\ntype=mask\r\nsubtype=square\r\n");
    library.writeData(QStringLiteral("rd"), "[common]\r\ntype=mask\r\nsubtype=round\r\n");
    library.writeData(QStringLiteral("fr"), "[common]\r\ntype=frame\r\n");
    library.writeData(QStringLiteral("dc"), "[common]\r\ntype=decor\r\n");
    library.writeData(QStringLiteral("up"), "[common]\r\ntype=Frame\r\n");
    library.writeData(QStringLiteral("odd"), "[common]\r\ntype=mask\r\nsubtype=oval\r\n");
    // This effect file really exists, so a kind of 0 for "../other/x" cannot be put down to a
    // missing file. Likewise "a\..\fr" would lead back to "fr", kind 3, if its backslashes were
    // followed as a path.
    QDir(library.path()).mkpath(QStringLiteral("libroot/other"));
    QFile outside(library.path() + QStringLiteral("/libroot/other/x.data"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("[common]\r\ntype=frame\r\n");
    outside.close();

    const struct {
        const char* name;
        int kind;
    } cases[] = {{"sq", 1}, {"rd", 2}, {"fr", 3}, {"dc", 4}, {"up", 0}, {"odd", 0}, {"missing", 0},
        {"../other/x", 0}, {"..", 0}, {"a\\..\\fr", 0}, {"c:fr", 0}, {"other/x", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetEffectKind(QString::fromLatin1(c.name)), c.kind) << c.name;
}

// A setting holds name, colour and width separated by semicolons. The colour may start with # or
// $, and the width takes a comma or a point as decimal mark. The kind is not in the text but
// looked up from the named effect.
TEST(ImageProperties, MaskFrameSettingFromIni)
{
    EffectLibrary library;
    library.writeData(QStringLiteral("oval"), "[common]\r\ntype=mask\r\nsubtype=round\r\n");
    const QString ini = library.path() + QStringLiteral("/style.data");
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[imageobject]\r\nframe=oval;#80102030;2,5\r\nbare=oval;;\r\nbad=oval;zz;x\r\nempty=\r\n"
        "dollar=none;$FF00FF00;1.25\r\n");
    // Closing flushes the buffered text; the settings are then read through the file name, not
    // this object.
    file.close();

    TFBImageProperties p;
    p.MaskFrame.UseColor = true;
    ReadMaskFrameSetting(ini, QStringLiteral("imageobject"), QStringLiteral("frame"), p);
    EXPECT_EQ(p.MaskFrame.EffectName, QStringLiteral("oval"));
    EXPECT_EQ(p.MaskFrame.Color, 0x80102030u);
    EXPECT_EQ(p.MaskFrame.FrameWidth, 2.5f);
    EXPECT_EQ(p.MaskFrame.Kind, mfRoundMask);
    EXPECT_TRUE(p.MaskFrame.UseColor);

    // The same record is used again, so 0x80102030 and 2.5 from the previous call must be
    // overwritten. Empty parts give the default colour 0x1FFFFFFF and width 0, whereas unreadable
    // parts, as in "bad", give 0 for both.
    ReadMaskFrameSetting(ini, QStringLiteral("imageobject"), QStringLiteral("bare"), p);
    EXPECT_EQ(p.MaskFrame.Color, 0x1FFFFFFFu);
    EXPECT_EQ(p.MaskFrame.FrameWidth, 0.0f);

    ReadMaskFrameSetting(ini, QStringLiteral("imageobject"), QStringLiteral("bad"), p);
    EXPECT_EQ(p.MaskFrame.Color, 0u);
    EXPECT_EQ(p.MaskFrame.FrameWidth, 0.0f);

    ReadMaskFrameSetting(ini, QStringLiteral("imageobject"), QStringLiteral("dollar"), p);
    EXPECT_EQ(p.MaskFrame.Color, 0xFF00FF00u);
    EXPECT_EQ(p.MaskFrame.FrameWidth, 1.25f);
    EXPECT_EQ(p.MaskFrame.Kind, mfNone);

    // An empty or absent entry changes nothing, unlike an entry with empty parts, which resets
    // colour and width.
    const TFBImageProperties before = p;
    ReadMaskFrameSetting(ini, QStringLiteral("imageobject"), QStringLiteral("empty"), p);
    ReadMaskFrameSetting(ini, QStringLiteral("imageobject"), QStringLiteral("absent"), p);
    EXPECT_TRUE(SameImageProperties(p, before));
}

TEST(ImageProperties, MaskResourceIsACoveragePicture)
{
    EffectLibrary library;
    library.writeMask(QStringLiteral("m"), QStringLiteral("square"),
        makeBitmap(
            2, 1, [](int x, int) { return x == 0 ? color32(10, 20, 255) : color32(30, 40, 0); }));
    TMaskFrameData data;
    data.Kind = mfSquareMask;
    data.EffectName = QStringLiteral("m");
    LoadEffectResources(data);
    auto* mask = dynamic_cast<TMaskEffectResource*>(data.Resource.get());
    ASSERT_NE(mask, nullptr);
    // Blue runs opposite to coverage: 255 becomes alpha 0 and 0 becomes alpha 255, while the
    // colour channels stay as they were.
    EXPECT_EQ(mask->Bitmap.pixel(0, 0), color32(10, 20, 255, 0));
    EXPECT_EQ(mask->Bitmap.pixel(1, 0), color32(30, 40, 0, 255));

    data.UseColor = true;
    data.Color = 0xFF112233u;
    LoadEffectResources(data);
    // The pointer is fetched again because loading may have replaced the resource the old one
    // pointed into. With UseColor on, the pixels take the red, green and blue of Color but keep
    // their coverage, hence 0x00112233 for the clear one.
    mask = dynamic_cast<TMaskEffectResource*>(data.Resource.get());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Bitmap.pixel(0, 0), 0x00112233u);
    EXPECT_EQ(mask->Bitmap.pixel(1, 0), 0xFF112233u);

    // A copy shares the resource but freeing the copy's reference leaves the owner's intact.
    TMaskFrameData copy = data;
    FreeEffectResources(copy);
    EXPECT_NE(data.Resource, nullptr);
    FreeEffectResources(data);
    EXPECT_EQ(data.Resource, nullptr);

    // The resource is null at this point, so finding one after the exception shows that the failed
    // load itself put it there.
    data.EffectName = QStringLiteral("gone");
    EXPECT_ANY_THROW(LoadEffectResources(data));
    EXPECT_NE(data.Resource, nullptr); // the bitmap stays the resource even when loading raised
}

TEST(ImageProperties, FrameAndDecorationResourcesGoThroughTheFrameEngine)
{
    EffectLibrary library;
    LogCapture log;
    TMaskFrameData data;
    data.Kind = mfFrame;
    data.EffectName = QStringLiteral("wood");
    data.FrameWidth = 5.0f;
    data.ScaleFactor = 2.0f;
    data.Resolution = 300;
    // A missing frame file raises nothing and leaves no resource, unlike a missing mask, whose
    // loading throws.
    LoadEffectResources(data);
    EXPECT_EQ(data.Resource, nullptr); // no frame file: nothing loaded
    // A real frame file loads into the frame engine's resource.
    library.writeFrame(QStringLiteral("wood"),
        "<svg><rendering width=\"10\" height=\"10\" mode=\"stroke\"/>"
        "<rect x=\"-5\" y=\"-5\" width=\"10\" height=\"10\"/></svg>");
    LoadEffectResources(data);
    auto* frame = dynamic_cast<TFrameEffectResource*>(data.Resource.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(frame->Frame->StrokeWidth, 118);

    QString seenFile;
    int seenWidth = 0;
    TFrameEffectServices services;
    services.LoadFrame = [&](const QString& file, Color32, int width) {
        seenFile = file;
        seenWidth = width;
        return std::make_shared<TEffectResource>();
    };
    services.LoadShapes
        = [](const QString&) -> TEffectResourceHandle { throw std::runtime_error("broken"); };
    SetFrameEffectServices(services);
    LoadEffectResources(data);
    EXPECT_NE(data.Resource, nullptr);
    EXPECT_EQ(seenFile, library.effects() + QStringLiteral("wood.image"));
    EXPECT_EQ(seenWidth, 118); // 5 mm x 2 at 300 dpi = 118.1 pixels

    data.Kind = mfDecoration;
    // The handle still holds the frame from the previous load, so null here also shows that the
    // old resource is not kept when the shapes fail.
    LoadEffectResources(data);
    EXPECT_EQ(data.Resource, nullptr); // a broken shape list is dropped quietly
    // Takes out the services before seenFile and seenWidth go out of scope; a later load would
    // otherwise call a lambda with dangling references.
    SetFrameEffectServices({});
}
