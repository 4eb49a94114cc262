/*
 * Checks that vector documents survive being written and read in two forms, XML text and a compact
 * binary record format. Most tests load a document, save it to text or to a buffer, load that into
 * a second object and compare the two through dump(), which turns a document into lines of text.
 * External programs serve as independent judges: xmllint for the XML and a Python reader for the
 * binary layout. Other tests build old or damaged binary data by hand and check what is read, what
 * is thrown and what stays in the document.
 */
#include "foundation/files/ChunkMgr.h"
#include "foundation/text/CodePage.h"
#include "imaging/vector/SVGImage.h"
#include "imaging/vector/SVGText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Everything a drawing depends on, one line per object; ids count only where the
// document named them.
QStringList dump(const TSVGImage& doc, bool withIds = true)
{
    // Two documents count as equal when these lines are equal, so a property that should survive a
    // round trip has to be added here to be checked.
    QStringList lines;
    lines << QStringLiteral("size %1 %2 classes %3")
                 .arg(doc.Width)
                 .arg(doc.Height)
                 .arg(doc.GetStyleText());
    for (const auto& e : doc.RootAttributes.Elements())
        lines << QStringLiteral("root %1=%2").arg(e.Name, e.Value);
    for (const auto& o : doc.Objects) {
        const QTransform& m = o->Matrix;
        // arg() fills the lowest-numbered marker still left, so the calls must keep the order of
        // the markers. The call with two strings fills two markers at once.
        QString line
            = QStringLiteral("kind %1 class %2 fill %3/%4 stroke %5/%6/%7 group %8 "
                             "matrix %9,%10,%11,%12,%13,%14 rot %15 display %16 drawable %17")
                  .arg(o->Kind)
                  .arg(o->Class, o->Fill)
                  .arg(o->FillOpacity)
                  .arg(o->Stroke)
                  .arg(o->StrokeOpacity)
                  .arg(o->StrokeWidth)
                  .arg(o->GroupIndex)
                  .arg(m.m11())
                  .arg(m.m12())
                  .arg(m.m21())
                  .arg(m.m22())
                  .arg(m.dx())
                  .arg(m.dy())
                  .arg(o->RotationAngle)
                  .arg(o->Display)
                  .arg(o->Drawable);
        if (withIds)
            line += QStringLiteral(" id ") + o->Id;
        // Brush and pen are optional; when one is missing its part is left out of the line, so a
        // brush lost on the way shows up as a difference.
        if (o->Brush)
            line += QStringLiteral(" brush %1 %2 stops %3")
                        .arg(o->Brush->BrushKind)
                        .arg(o->Brush->Color, 8, 16)
                        .arg(o->Brush->Stops.size());
        if (o->Pen)
            line += QStringLiteral(" pen %1 %2").arg(o->Pen->Color, 8, 16).arg(o->Pen->Width);
        if (auto* r = dynamic_cast<const TSVGObjectRect*>(o.get()))
            line += QStringLiteral(" rect %1 %2 %3 %4")
                        .arg(r->X)
                        .arg(r->Y)
                        .arg(r->Width)
                        .arg(r->Height);
        if (auto* t = dynamic_cast<const TSVGObjectText*>(o.get()))
            line += QStringLiteral(" text [%1] %2 %3 %4")
                        .arg(t->Text, t->FontFamily)
                        .arg(t->FontSize)
                        .arg(t->TextAnchor);
        if (auto* g = dynamic_cast<const TSVGObjectGradient*>(o.get()))
            for (int i = 0; i < g->StopCount; ++i)
                line += QStringLiteral(" stop %1 %2 %3")
                            .arg(g->StopOffsets[size_t(i)])
                            .arg(g->StopColors[size_t(i)], 8, 16)
                            .arg(g->StopClasses[i]);
        // A group without members has no last member and prints -1, which cannot be mistaken for
        // an object index.
        if (auto* g = dynamic_cast<const TSVGObjectGroup*>(o.get()))
            line += QStringLiteral(" last %1").arg(g->LastMember ? g->LastMember->Index : -1);
        // Paths are compared by their number of points.
        if (auto* p = dynamic_cast<const TSVGObjectPath*>(o.get()))
            line += QStringLiteral(" path %1 points").arg(p->Path.Points.size());
        lines << line;
    }
    return lines;
}

// Gives nine objects in file order: the group at 0, r1 at 1, t1 at 2, the empty group at 3, the
// gradient at 4, r2 at 5, then the path, the htmltext and the textedit. The style block and the
// gradient's stops are not objects of their own. Tests below use these positions, so new elements
// belong at the end or the indices must follow.
const QByteArray richDocument
    = "<?xml version=\"1.0\"?>\r\n"
      "<svg width=\"210mm\" height=\"100\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n"
      "<style>\r\n.warm{fill:#ff8800;stroke:#000000;}\r\n.hot{stop-color:#ff0000;}\r\n</style>\r\n"
      "<g id=\"members\" transform=\"translate(5,5)\">\r\n"
      "  <rect id=\"r1\" class=\"warm\" x=\"1\" y=\"2\" width=\"30\" height=\"40\"></rect>\r\n"
      "  <text id=\"t1\" x=\"3\" y=\"4\">Fish &amp; chips &lt;hot&gt; \"now\"</text>\r\n"
      "</g>\r\n"
      "<g id=\"empty\"/>\r\n"
      "<linearGradient id=\"grad\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\">"
      "<stop offset=\"0.2\" stop-color=\"#0000ff\"/><stop offset=\"0.7\" class=\"hot\"/>"
      "</linearGradient>\r\n"
      "<rect id=\"r2\" fill=\"url(#grad)\" width=\"50%\" height=\"10\" "
      "style=\"stroke:#00ff00;stroke-width:2\"/>\r\n"
      "<path id=\"p1\" d=\"M 0 0 L 10 0 C 10 5 5 10 0 10 z\" fill=\"#123456\"/>\r\n"
      "<htmltext id=\"h1\" width=\"40\" height=\"20\">one&lt;br&gt;two</htmltext>\r\n"
      "<textedit id=\"e1\" x=\"1\" y=\"2\" width=\"30\" height=\"10\" database=\"0101\" "
      "type=\"simple\"/>\r\n"
      "</svg>";

} // namespace

TEST(SVGXmlForm, WrittenXmlIsWellFormedAndReadsBackEqual)
{
    TSVGImage doc;
    doc.LoadFromText(richDocument);
    ASSERT_EQ(doc.Objects.size(), 9u);
    const QByteArray written = doc.SaveToText();
    // 210 mm become 210 / 25.4 x 72 = 595.276, so lengths are held at 72 units to the inch and the
    // size is written with three decimals.
    EXPECT_TRUE(
        written.startsWith("<?xml version=\"1.0\"?>\r\n<svg width=\"595.276\" height=\"100.000\" "
                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">"));
    // The quotes stand bare in the source text but are written as entities.
    EXPECT_TRUE(written.contains("Fish &amp; chips &lt;hot&gt; &quot;now&quot;</text>"));
    // An element with separate start and end tags and nothing between them comes out in the short
    // form.
    EXPECT_TRUE(written.contains(
        "<rect id=\"r1\" class=\"warm\" x=\"1\" y=\"2\" width=\"30\" height=\"40\"/>"));

    TSVGImage again;
    again.LoadFromText(written);
    EXPECT_EQ(dump(again), dump(doc));
    // Writing is stable from then on.
    EXPECT_EQ(again.SaveToText(), written);

    // Comes after the internal checks, so a machine without xmllint still runs those.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/xmllint")))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.svg"));
    doc.SaveToFile(file);
    QProcess lint;
    lint.start(QStringLiteral("/usr/bin/xmllint"), {QStringLiteral("--noout"), file});
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST(SVGXmlForm, EmptyStyleBlockAndPercentCodes)
{
    TSVGImage doc;
    // A percentage is held in the same number as a plain length: 50% becomes 1048626, which is
    // 1048576 + 50, and is written out in that form. The style block is written even when there
    // are no classes.
    doc.LoadFromText("<svg width=\"50%\" height=\"2\"/>");
    EXPECT_EQ(doc.SaveToText(),
        QByteArray("<?xml version=\"1.0\"?>\r\n<svg width=\"1048626.000\" height=\"2.000\">"
                   "\r\n<style>\r\n</style>\r\n</svg>"));
    // The rect is still open when the end of svg arrives, so the parser throws after the object
    // has already been added.
    QByteArray bad = "<svg><rect></svg>";
    EXPECT_THROW(doc.LoadFromText(bad), EMarlixSAX);
    EXPECT_EQ(doc.Objects.size(), 1u); // what was read stays
    EXPECT_THROW(doc.LoadFromFile(QStringLiteral("/nonexistent/file.svg")), std::runtime_error);
}

TEST(SVGCompactForm, RoundTripKeepsFileOrderAndGroups)
{
    TSVGImage doc;
    doc.LoadFromText(richDocument);
    QByteArray bytes;
    {
        // The block ends the buffer before bytes is read; the same pattern is used wherever a
        // document is saved into memory.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        doc.SaveCompactToStream(buffer);
    }
    EXPECT_EQ(bytes.at(0), char(CompactVersionUtf8));
    TSVGImage again;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        again.LoadCompactFromStream(buffer);
    }
    EXPECT_EQ(dump(again), dump(doc));
    // The gradient after the group stays in place, so the members still name their group.
    EXPECT_EQ(again.Objects[1]->GroupIndex, 0);
    EXPECT_EQ(again.Objects[4]->Kind, svgLinearGradient);
    // The fill of r2 is the reference "url(#grad)", and reading has to turn it into a gradient
    // brush again.
    EXPECT_TRUE(
        again.Objects[5]->Brush && again.Objects[5]->Brush->BrushKind == TSVGBrush::LinearGradient);

    TSVGImage copy;
    copy.Assign(doc);
    EXPECT_EQ(dump(copy), dump(doc));
}

TEST(SVGCompactForm, StoredOpacitiesAreHeldToTheirRange)
{
    TSVGImage doc;
    doc.LoadFromText("<svg><rect fill=\"#ff0000\" stroke=\"#0000ff\" stroke-width=\"1\"/></svg>");
    // Values beyond a byte are put straight into the object, since this test is about what a save
    // followed by a load does with them: 100000 comes back as 255 and -7 as 0.
    doc.Objects[0]->FillOpacity = 100000;
    doc.Objects[0]->StrokeOpacity = -7;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        doc.SaveCompactToStream(buffer);
    }
    TSVGImage again;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    again.LoadCompactFromStream(buffer);
    const TSVGObject& rect = *again.Objects[0];
    EXPECT_EQ(rect.FillOpacity, 255);
    EXPECT_EQ(rect.StrokeOpacity, 0);
    ASSERT_TRUE(rect.Brush.has_value());
    // The alpha of the brush is the opacity after limiting, so 255 gives 0xFF in front of the red.
    EXPECT_EQ(rect.Brush->Color, 0xFFFF0000u);
}

TEST(SVGCompactForm, PythonStructReaderDecodesOurRecords)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    TSVGImage doc;
    // The empty group is closed at once, so the rect and the text after it belong to no group and
    // are expected with index -1.
    doc.LoadFromText(
        "<svg width=\"20\" height=\"10\" lang=\"de\"><style>.c{fill:#010203;}</style>"
        "<g id=\"grp\"/><rect id=\"r\" class=\"c\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"
        "<text id=\"t\" x=\"7\">Gr\xc3\xbc\xc3\x9f"
        "e</text></svg>");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.cvd"));
    doc.SaveCompactToFile(file);
    // Walks the file with its own field list, little-endian and without padding. Most texts are a
    // four-byte length followed by UTF-8 bytes XORed with 0xA7; the two header texts are plain,
    // and the content of a text object is UTF-16 with its length in 16-bit units, hence 2*n bytes.
    // A change to the saved layout has to be made here too.
    const QString script = QStringLiteral(R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read(); p = 0
def take(fmt):
    global p
    v = struct.unpack_from('<' + fmt, d, p); p += struct.calcsize('<' + fmt); return v
def text(scrambled):
    (n,) = take('i'); global p
    b = d[p:p+n]; p += n
    return bytes(c ^ 0xA7 for c in b).decode('utf-8') if scrambled else b.decode('utf-8')
out = []
(version,) = take('B'); w, h = take('dd')
out.append('v%d %g %g [%s] [%s]' % (version, w, h, text(False), text(False)))
(classes,) = take('i')
for _ in range(classes):
    name = text(True); (n,) = take('i'); items = [(text(True), text(True)) for _ in range(n)]
    out.append('class %s %s' % (name, items))
(count,) = take('i')
for _ in range(count):
    (kind,) = take('B'); source = text(True); oid = text(True); (group,) = take('i')
    cls = text(True); fill = text(True); (fo,) = take('i'); stroke = text(True); (so,) = take('i')
    (sw,) = take('d'); (ml,) = take('f'); cap, join = take('ii'); script = text(True)
    disp, drawable = take('BB'); m = take('6f'); rot, opt = take('di'); take('4x')
    line = 'obj %d %s group %d class %s fill %s' % (kind, oid, group, cls, fill)
    if kind == 2: line += ' rect %g %g %g %g' % take('dddd')
    if kind == 6:
        x, y = take('dd'); fam = text(True); (size,) = take('d'); take('iii')
        (n,) = take('i'); t = d[p:p+2*n].decode('utf-16-le'); p += 2*n
        line += ' text %g %s %g %s' % (x, fam, size, t)
    out.append(line)
out.append('rest %d' % (len(d) - p))
print('\n'.join(out))
)PY");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    ASSERT_TRUE(python.waitForFinished(20000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Values the document does not give appear as defaults, such as the fill #ff000000 and the
    // font Arial 8. "rest 0" means the reader used up the file to the last byte, so no field was
    // missed or read at the wrong width.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')),
        (QStringList{QStringLiteral("v5 20 10 [] [lang=de]"),
            QStringLiteral("class c [('fill', '#010203')]"),
            QStringLiteral("obj 101 grp group -1 class  fill #ff000000"),
            QStringLiteral("obj 2 r group -1 class c fill #010203 rect 1 2 3 4"),
            QStringLiteral("obj 6 t group -1 class  fill #ff000000 text 7 Arial 8 Gr\u00fc\u00dfe"),
            QStringLiteral("rest 0")}));
}

TEST(SVGCompactForm, OlderVersionsReadTheirTextsInTheAnsiCodePage)
{
    // The id written below holds the single byte 0xE9, which is é in code page 1252, so the
    // expected name depends on this setting.
    SetAnsiCodePage(1252);
    // Version 1: no database, no root attributes, no rotation bytes.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    // The record is written field by field, in the order the Python reader above uses: source and
    // id, group, class and fill, the opacities and stroke values, script, two flags, matrix. After
    // the matrix the rect's four doubles follow directly, because this version has no rotation
    // fields.
    TChunkMgr mgr(buffer);
    const quint8 version = 1;
    mgr.WriteBuffer(&version, 1);
    mgr.WriteDouble(30);
    mgr.WriteDouble(40);
    mgr.WriteInteger(0); // classes
    mgr.WriteInteger(1); // objects
    const quint8 kind = svgRect;
    mgr.WriteBuffer(&kind, 1);
    for (const QByteArray& t : {QByteArray("<rect/>"), QByteArray("caf\xe9")})
        mgr.WriteText(t, true);
    // No group.
    mgr.WriteInteger(-1);
    for (const QByteArray& t : {QByteArray(""), QByteArray("#00ff00")})
        mgr.WriteText(t, true);
    mgr.WriteInteger(255);
    mgr.WriteText("none", true);
    mgr.WriteInteger(255);
    mgr.WriteDouble(1);
    mgr.WriteSingle(4);
    mgr.WriteInteger(0);
    mgr.WriteInteger(0);
    mgr.WriteText("", true);
    mgr.WriteBool(true);
    mgr.WriteBool(true);
    // The six matrix values are m11, m12, m21, m22, dx and dy, so this is a plain shift by 2 and
    // 3.
    for (float v : {1.f, 0.f, 0.f, 1.f, 2.f, 3.f})
        mgr.WriteSingle(v);
    for (double v : {1.0, 2.0, 3.0, 4.0})
        mgr.WriteDouble(v);
    // Writing left the position at the end; reading has to start at the version byte.
    buffer.seek(0);
    TSVGImage doc;
    doc.LoadCompactFromStream(buffer);
    ASSERT_EQ(doc.Objects.size(), 1u);
    EXPECT_EQ(doc.Objects[0]->Id, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(doc.Objects[0]->Brush->Color, 0xFF00FF00u);
    EXPECT_EQ(doc.Objects[0]->Matrix, QTransform::fromTranslate(2, 3));
    EXPECT_EQ(doc.Width, 30);
}

TEST(SVGCompactForm, TruncatedAndHostileDataFailCleanly)
{
    TSVGImage doc;
    doc.LoadFromText(richDocument);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        doc.SaveCompactToStream(buffer);
    }
    // Every cut ends in EReadError, never in a crash or a huge allocation.
    for (qsizetype cut = 0; cut < bytes.size(); cut += 7) {
        QByteArray part = bytes.left(cut);
        QBuffer buffer(&part);
        buffer.open(QIODevice::ReadOnly);
        TSVGImage target;
        EXPECT_THROW(target.LoadCompactFromStream(buffer), EReadError) << cut;
    }
    // Counts near 2^31 and an unknown kind.
    auto patched = [&](qsizetype at, QByteArray with) {
        // Works on a copy and overwrites as many bytes as it is given, so the offsets of later
        // fields and the original data stay the same.
        QByteArray b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    // The class count follows the version byte, the width and height as two doubles (16 bytes),
    // the length of the first header text, which is empty, and the length and bytes of the root
    // attributes.
    const qsizetype classCountAt
        = 1 + 16 + 4 + 4 + doc.RootAttributes.GetAsString().toUtf8().size();
    // In little-endian order these are 2147483647 and -2147483648, the largest and the smallest
    // signed count. Both must be refused and not used as a size.
    for (const QByteArray& data : {patched(classCountAt, QByteArray("\xff\xff\xff\x7f", 4)),
             patched(classCountAt, QByteArray("\x00\x00\x00\x80", 4))}) {
        QByteArray copy = data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        TSVGImage target;
        EXPECT_THROW(target.LoadCompactFromStream(buffer), EReadError);
    }
    // The first object record starts after the classes; kind 77 stops the read, keeping
    // nothing false behind.
    TSVGImage small;
    // Two identical rects give two records of equal length, which the offsets below depend on.
    small.LoadFromText("<svg><rect/><rect/></svg>");
    QByteArray two;
    {
        QBuffer buffer(&two);
        buffer.open(QIODevice::WriteOnly);
        small.SaveCompactToStream(buffer);
    }
    const qsizetype secondAt = two.size() / 2 + 12; // both records are the same length
    // The bytes taken off are the part before the records: version, size, two empty header texts,
    // class count and object count, together 33. Half of the remainder is one record.
    const qsizetype recordSize = (two.size() - (1 + 16 + 4 + 4 + 4 + 4)) / 2;
    const qsizetype firstAt = two.size() - 2 * recordSize;
    Q_UNUSED(secondAt);
    // The kind is the first byte of a record, so this changes the second object and leaves the
    // first intact.
    two[firstAt + recordSize] = char(77);
    QBuffer buffer(&two);
    buffer.open(QIODevice::ReadOnly);
    TSVGImage target;
    EXPECT_THROW(target.LoadCompactFromStream(buffer), EReadError);
    // The rect read before the fault stays, and it already has its brush although the load ended
    // with an exception.
    EXPECT_EQ(target.Objects.size(), 1u);
    EXPECT_TRUE(target.Objects[0]->Brush.has_value());
}

TEST(SVGXmlForm, SampleDocumentsReadAndRoundTrip)
{
    const QDir folder(test::sourceDir() + QStringLiteral("/data/edition/data/vector"));
    const QStringList files = folder.entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Without this check a missing or empty folder would let the test pass with no document read.
    ASSERT_GE(files.size(), 3);
    for (const QString& name : files) {
        TSVGImage doc;
        doc.LoadFromFile(folder.filePath(name));
        EXPECT_GE(doc.Objects.size(), 3u) << name.toStdString();
        EXPECT_GT(doc.Width, 0) << name.toStdString();
        TSVGImage again;
        // Goes through the text form in memory, so the sample files themselves are not written to.
        again.LoadFromText(doc.SaveToText());
        // Ids are left out of both dumps, so the comparison rests on the order and the properties
        // of the objects.
        EXPECT_EQ(dump(again, false), dump(doc, false)) << name.toStdString();
    }
}
