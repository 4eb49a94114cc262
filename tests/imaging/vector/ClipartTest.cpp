/*
 * Covers clipart from file to pixels. Drawings are loaded from text, saved as encrypted records
 * and read back, and a Python script decrypts one by itself, so that writer and reader cannot
 * agree on a wrong format. The same records, cut loose from their file header, fill a library in
 * which lookup by name is tried. The last tests cover script calls placed inside the SVG text and
 * the fitting, turning and mirroring of a drawing on a bitmap, where a red and a blue half show
 * which way it lies.
 */
#include "foundation/files/ZTFileStream.h"
#include "foundation/files/ZTLibReader.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// The buffer is gone when this returns, so the engine must have taken in the text by then. The
// result tells whether the script was accepted; nothing is executed here.
bool loadScript(TZTScriptEngine& engine, const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return engine.LoadFromStream(buffer);
}

// Two rectangles and a text make the three objects counted below. The escaped ampersand has to
// survive loading and saving.
const QByteArray drawing = "<?xml version=\"1.0\"?><svg width=\"100\" height=\"50\">"
                           "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>"
                           "<rect x=\"50\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\"/>"
                           "<text x=\"5\" y=\"5\">Fish &amp; chips</text></svg>";

QByteArray clipartFileBytes(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(Clipart, WrittenRecordsReadBackAndPythonDecryptsThem)
{
    QTemporaryDir dir;
    TZTClipart clip;
    clip.LoadFromText(drawing);
    const QString file = dir.filePath(QStringLiteral("fish.clp"));
    clip.SaveToFile(file);
    const QByteArray bytes = clipartFileBytes(file);
    // Golden header: "CLP ", size of what follows, version 2, sixteen zero bytes, one DATA
    // chunk to the end of the file.
    ASSERT_GT(bytes.size(), 34);
    EXPECT_EQ(bytes.left(4), QByteArray("CLP "));
    // The tag, this size, the version and the zero bytes take 4 + 4 + 2 + 16 = 26 bytes, and the
    // size leaves them out. The DATA tag and its own size take 8 more, so the payload starts at
    // 34. In a file of 200 bytes the two sizes are 174 and 166.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 4), bytes.size() - 26);
    // The length is given because the second byte is zero and would otherwise end the string.
    EXPECT_EQ(bytes.mid(8, 2), QByteArray("\x02\x00", 2));
    EXPECT_EQ(bytes.mid(10, 16), QByteArray(16, '\0'));
    EXPECT_EQ(bytes.mid(26, 4), QByteArray("DATA"));
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 30), bytes.size() - 34);

    TZTClipart again;
    again.LoadFromFile(file);
    EXPECT_EQ(again.SaveToText(), clip.SaveToText());
    EXPECT_EQ(again.FileName, file);

    // "CLIP" reads the same; a plain XML file is read as XML.
    QByteArray clipTagged = bytes;
    // Both tags have four characters, so the offsets behind them stay valid.
    clipTagged.replace(0, 4, "CLIP");
    QFile(dir.filePath(QStringLiteral("old.clp"))).open(QIODevice::WriteOnly);
    {
        // The inner scope closes both files, so their contents are written out before they are
        // loaded below.
        QFile f(dir.filePath(QStringLiteral("old.clp")));
        f.open(QIODevice::WriteOnly);
        f.write(clipTagged);
        QFile p(dir.filePath(QStringLiteral("plain.clp")));
        p.open(QIODevice::WriteOnly);
        p.write(drawing);
    }
    TZTClipart old, plain;
    old.LoadFromFile(dir.filePath(QStringLiteral("old.clp")));
    plain.LoadFromFile(dir.filePath(QStringLiteral("plain.clp")));
    EXPECT_EQ(old.Objects.size(), 3u);
    EXPECT_EQ(plain.Objects.size(), 3u);

    // A missing interpreter or a failed import skips only the decryption; the checks above have
    // already run.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        || QProcess::execute(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import cryptography")})
            != 0)
        GTEST_SKIP() << "python3-cryptography is not installed";
    // An independent reader: PBKDF2-HMAC-SHA1 (1000 rounds, 128-bit key for a 14-character
    // password), AES-CTR with the little-endian counter from 1, the HMAC tag, then zlib.
    const QString xmlFile = dir.filePath(QStringLiteral("out.svg"));
    // The payload is 8 bytes of salt, 2 of verifier, the data and 10 of tag. The derived 34 bytes
    // split into 16 for the cipher, 16 for the HMAC and 2 to compare with the verifier. The key
    // stream is built block by block in ECB mode because the library's own CTR mode counts
    // big-endian; the block at offset 16 uses counter 2. The tag is checked over the data still
    // encrypted, and inflating comes last.
    const QString script = QStringLiteral(R"PY(
import sys, struct, zlib, hmac, hashlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'CLP '
(size,) = struct.unpack_from('<i', d, 30)
block = d[34:34 + size]
pw = b'k9pu5ye1cfs0lw'
salt, verifier, data, tag = block[:8], block[8:10], block[10:-10], block[-10:]
km = hashlib.pbkdf2_hmac('sha1', pw, salt, 1000, 16 * 2 + 2)
key, mac_key, check = km[:16], km[16:32], km[32:]
assert check == verifier, 'password verifier'
assert hmac.new(mac_key, data, hashlib.sha1).digest()[:10] == tag, 'HMAC tag'
out = b''
for i in range(0, len(data), 16):
    ks = Cipher(algorithms.AES(key), modes.ECB()).encryptor().update((i // 16 + 1).to_bytes(16, 'little'))
    out += bytes(a ^ b for a, b in zip(data[i:i+16], ks))
open(sys.argv[2], 'wb').write(zlib.decompress(out))
print('ok')
)PY");
    QProcess python;
    // With -c the first argument after the script is sys.argv[1], so the order is the clipart to
    // read, then the XML to write.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file, xmlFile});
    ASSERT_TRUE(python.waitForFinished(30000));
    // A failed assert in the script ends Python with a nonzero code, and its message is on the
    // error stream.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(clipartFileBytes(xmlFile), clip.SaveToText());
    // This check is optional: xmllint gives 0 for well-formed XML, and --noout keeps it from
    // printing the document.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/xmllint"))) {
        EXPECT_EQ(QProcess::execute(
                      QStringLiteral("/usr/bin/xmllint"), {QStringLiteral("--noout"), xmlFile}),
            0);
    }
}

TEST(Clipart, LibraryLookupPrefersExactNamesAndStaysInTheNameField)
{
    QTemporaryDir dir;
    // Makes a library entry by saving a one-rectangle drawing and cutting off the 26 bytes before
    // its DATA chunk. The colour tells the entries apart later. The same file name is used each
    // time, so the bytes are read before the next call overwrites it.
    auto record = [&](const QByteArray& colour) {
        TZTClipart c;
        c.LoadFromText("<svg width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" fill=\""
            + colour + "\"/></svg>");
        const QString f = dir.filePath(QStringLiteral("r.clp"));
        c.SaveToFile(f);
        return clipartFileBytes(f).mid(26); // the entry header is the record header
    };
    const QString library = dir.filePath(QStringLiteral("clipart.lib"));
    {
        TZTLibWriter writer(library);
        // The order matters: "starfish" comes first, so a lookup taking the first name that begins
        // with "star" would return red. Green would mean the entry tagged "CLIP" was taken.
        writer.AddEntry("CLP ", QStringLiteral("starfish"), record("#ff0000"), 2);
        writer.AddEntry("CLIP", QStringLiteral("star"), record("#00ff00"), 2);
        writer.AddEntry("CLP ", QStringLiteral("star"), record("#0000ff"), 2);
        // Sixteen characters long; the longer name asked for below agrees with it up to there.
        writer.AddEntry("CLP ", QStringLiteral("averyveryverylon"), record("#123456"), 2);
        writer.Commit();
    }
    // A drawing without objects gives an empty string, which is how a name that isn't found shows
    // up.
    auto fillOf = [&](const QString& name) {
        TZTClipart c;
        c.LoadFromLibrary(library, name);
        return c.Objects.empty() ? QString() : c.Objects[0]->Fill;
    };
    EXPECT_EQ(fillOf(QStringLiteral("star")), QStringLiteral("#0000ff")); // exact, not "starfish"
    // No entry is called "starf", so the beginning of a name decides, whatever its case.
    EXPECT_EQ(fillOf(QStringLiteral("STARF")), QStringLiteral("#ff0000")); // prefix
    EXPECT_EQ(fillOf(QStringLiteral("moon")), QString());
    // A name longer than the field is compared within the field only.
    EXPECT_EQ(fillOf(QStringLiteral("averyveryverylongname")), QStringLiteral("#123456"));
}

TEST(Clipart, PlaceholdersWithAndWithoutAnEngine)
{
    TZTScriptEngine::SetWarningHandler([](const QString&) {});
    TZTScriptEngine engine;
    // F shows that its argument arrives, Again returns a placeholder that calls itself, and Colour
    // returns an element whose attributes are to be taken over. The main block is empty, as only
    // the functions are called.
    ASSERT_TRUE(loadScript(engine,
        "function F(a: string): string;\nbegin\n  Result := 'X' + a;\nend;\n"
        "function Again(a: string): string;\nbegin\n  Result := '{pp:Again(1)}';\nend;\n"
        "function Colour: string;\nbegin\n  Result := '<x fill=\"#00ff00\"/>';\nend;\n"
        "begin\nend."));
    // Without an engine a call is removed and the text around it closes up, so "a{pp:F(1)}b"
    // becomes "ab". Again puts back what was just replaced, so the text never runs out of
    // placeholders and only a limit on the rounds can end the loop.
    struct Case {
        QByteArray text;
        QByteArray expected;
        bool withEngine;
    } cases[] = {
        {"a{pp:F(1)}b", "aX1b", true}, {"a{pp:F(1)}b", "ab", false},
        {"{pp:}{pp:F(2)}", "{pp:}X2", true}, // an empty placeholder stays; the search goes on
        {"a{pp:F(3)", "a{pp:F(3)", true}, // unterminated: left in place, nothing read past
        {"<{pp:Again(1)}>", "<{pp:Again(1)}>", true}, // stops at the cap
    };
    for (const Case& c : cases) {
        TZTSvg doc;
        if (c.withEngine)
            doc.SetScriptEngine(&engine);
        // Worked on as a copy because PreprocessText changes its argument in place, and the
        // original is still needed for the failure message.
        QByteArray text = c.text;
        doc.PreprocessText(text);
        EXPECT_EQ(text, c.expected) << c.text.constData();
    }
    // "{call}" texts become the last object's script; the script attribute is the hook's.
    TZTSvg doc;
    doc.SetScriptEngine(&engine);
    doc.LoadFromText(
        "<svg><text x=\"1\">{F(7)}</text><rect script=\"Colour\" fill=\"#ff0000\"/></svg>");
    // The braces are stripped and the call is stored with the object. For the rectangle the fill
    // returned by Colour must win over the red in its own tag.
    EXPECT_EQ(doc.Objects[0]->Script, QStringLiteral("F(7)"));
    EXPECT_EQ(doc.Objects[1]->Fill, QStringLiteral("#00ff00"));
    TZTScriptEngine::SetWarningHandler({});
}

TEST(Clipart, DrawToBitmapFitsTurnsAndFlips)
{
    TZTSvg doc;
    // Polygons: rects would reach half a unit further up and left.
    doc.LoadFromText("<svg width=\"100\" height=\"50\">"
                     "<polygon points=\"0,0 50,0 50,50 0,50\" fill=\"#ff0000\"/>"
                     "<polygon points=\"50,0 100,0 100,50 50,50\" fill=\"#0000ff\"/></svg>");
    // Smallest rectangle around the pixels that are more than half opaque, or an empty one if
    // there are none. Faint edge pixels are left out so that smoothing doesn't widen the result.
    auto covered = [](const Bitmap32& b) {
        QRect r;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if ((b.pixel(x, y) >> 24) > 128)
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    Bitmap32 b(200, 200);
    // With true the proportions are kept: 100 by 50 is doubled to 200 by 100, and the remaining
    // 100 rows are shared, 50 above and 50 below.
    doc.DrawToBitmap(b, Rect(0, 0, 200, 200), true);
    EXPECT_EQ(covered(b), QRect(0, 50, 200, 100)); // (0, 50, 200, 150)
    // The mask drops the alpha byte, leaving the colour alone to be compared.
    EXPECT_EQ(b.pixel(50, 100) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b.pixel(150, 100) & 0xFFFFFF, 0x0000FFu);

    // A new bitmap for each drawing, since pixels left from the one before could satisfy the
    // checks.
    b = Bitmap32(200, 200);
    doc.DrawToBitmap(b, Rect(0, 0, 200, 200), false); // stretched over the whole rectangle
    EXPECT_EQ(covered(b), QRect(0, 0, 200, 200));

    // A quarter turn counter-clockwise: the left (red) half comes to the bottom.
    doc.QuarterTurns = 1;
    // A quarter turn swaps the sides, so the target is upright: 50 by 100, doubled.
    b = Bitmap32(100, 200);
    doc.DrawToBitmap(b, Rect(0, 0, 100, 200), false);
    EXPECT_EQ(b.pixel(50, 150) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b.pixel(50, 50) & 0xFFFFFF, 0x0000FFu);
    // Mirrored left to right: red on the right.
    doc.QuarterTurns = 0;
    // Turns and flips stay set on the document between drawings, so the turn is taken back before
    // the flip is tried alone.
    doc.Flips = 1;
    b = Bitmap32(100, 50);
    doc.DrawToBitmap(b, Rect(0, 0, 100, 50), false);
    EXPECT_EQ(b.pixel(75, 25) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b.pixel(25, 25) & 0xFFFFFF, 0x0000FFu);
    // Mirrored top to bottom as well, then centred at a point and turned a half turn.
    doc.Flips = 0;
    b = Bitmap32(200, 200);
    // Flips is 0 here, so the half turn alone moves red to the right. Centred on (100, 100) at 100
    // by 50, the drawing covers columns 50 to 150, and the two samples lie in the middle of its
    // halves.
    doc.RenderTransformed(b, 100, 100, 180, 100, 50);
    EXPECT_EQ(b.pixel(125, 100) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b.pixel(75, 100) & 0xFFFFFF, 0x0000FFu);
}
