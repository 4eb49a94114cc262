/*
 * Checks file streams with compressed and encrypted blocks, ini files, library files of named
 * entries, name-value lists and integer-keyed lists. The file tests write through one object, let
 * it go out of scope and open the path with a fresh one, so what counts is what reached the disk.
 * Writers need Commit or UpdateFile before that. Further copies with changed bytes then have to
 * end in EReadError or an empty or false result.
 */
#include "foundation/containers/IntegerObjectList.h"
#include "foundation/containers/ZTHashList.h"
#include "foundation/files/ZTFileStream.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/settings/ZTIniFile.h"

#include "ContainerTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace albumen;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// Three blocks lie back to back in one file. The test takes each length from Position while
// writing and hands it back to ReadData later.
TEST(ZTFileStream, DataBlocksCompressedAndEncrypted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blocks.bin"));
    const QByteArray source = QByteArray("photo book ").repeated(500);
    qint64 sizes[3];
    {
        TZTFileStream out(path, TZTFileMode::Create);
        qint64 at = 0;
        out.WriteData(source, source.size(), "block-password", dfCompress | dfEncrypt);
        sizes[0] = out.Position() - at;
        at = out.Position();
        out.WriteData(source, source.size(), {}, dfCompress);
        sizes[1] = out.Position() - at;
        at = out.Position();
        out.WriteData(source, 7, {}, 0);
        sizes[2] = out.Position() - at;
        out.Commit();
    }
    TZTFileStream in(path, TZTFileMode::ReadShared);
    EXPECT_EQ(in.ReadData(sizes[0], "block-password", dfDecompress | dfDecrypt), source);
    // Decrypting without dfDecompress leaves a zlib stream, so the writer compresses first and
    // encrypts the result.
    in.Seek(0);
    const QByteArray compressed = in.ReadData(sizes[0], "block-password", dfDecrypt);
    EXPECT_EQ(ZlibInflate(compressed), source);
    in.Seek(0);
    // A wrong password throws, yet the position ends behind the block, so a caller that catches
    // the error can read on.
    EXPECT_THROW(in.ReadData(sizes[0], "wrong-password", dfDecrypt), EReadError);
    EXPECT_EQ(in.Position(), sizes[0]);
    {
        // One flipped byte of cipher text fails the code check: an error, not damaged data.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(sizes[0] / 2);
        const char flipped = char(file.peek(1).at(0) ^ 0x01);
        file.write(&flipped, 1);
    }
    TZTFileStream damaged(path, TZTFileMode::ReadShared);
    EXPECT_THROW(damaged.ReadData(sizes[0], "block-password", dfDecrypt), EReadError);
    // These reads need no seek between them because each stops at the end of its block. One byte
    // more runs into the end of the file and throws.
    in.Seek(sizes[0]);
    EXPECT_EQ(in.ReadData(sizes[1], {}, dfDecompress), source);
    EXPECT_EQ(in.ReadString(sizes[2], false, {}), source.left(7));
    EXPECT_THROW(in.ReadData(1, {}, 0), EReadError);

    // The compressed block is plain RFC 1950 zlib.
    QString error;
    const QByteArray out = albumen::test::runPython(
        QStringLiteral(
            "import "
            "zlib,sys\nd=open(sys.argv[1],'rb').read()\nprint(len(zlib.decompress(d[%1:%2])))")
            .arg(sizes[0])
            .arg(sizes[0] + sizes[1]),
        {path}, &error);
    if (!out.isNull()) {
        EXPECT_EQ(out.trimmed().toInt(), source.size());
    }

    // Inflating fails on bytes that are no valid stream, on one cut after 20 bytes, and on a sound
    // one whose 100000 bytes exceed the limit of 1000 given as second argument.
    EXPECT_THROW(ZlibInflate(QByteArray("\x78\x9c garbage")), EReadError);
    EXPECT_THROW(ZlibInflate(ZlibDeflate(source).left(20)), EReadError);
    EXPECT_THROW(ZlibInflate(ZlibDeflate(QByteArray(100000, 'x')), 1000), EReadError);
}

TEST(ZTFileStream, CreateReachesTheNameOnlyOnCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    writeAll(path, "older");
    {
        // Without Commit the five new bytes are dropped when the stream is destroyed, and the old
        // content stays under the name.
        TZTFileStream out(path, TZTFileMode::Create);
        out.WriteData("newer", 5, {}, 0);
    }
    EXPECT_EQ(readAll(path), QByteArray("older"));
    EXPECT_THROW(TZTFileStream(dir.filePath(QStringLiteral("missing")), TZTFileMode::ReadShared),
        EReadError);
}

TEST(ZTIniFile, PlainAndEncryptedFormsAreKept)
{
    QTemporaryDir dir;
    const QString plainPath = dir.filePath(QStringLiteral("plain.ini"));
    const QString cryptPath = dir.filePath(QStringLiteral("crypt.ini"));
    writeAll(plainPath,
        "[common]\r\nscale=2.5\r\ncomma=2,5\r\nempty=\r\nexp=1.5e2\r\ninf=inf\r\nnan=nan\r\n"
        "infinity=-Infinity\r\n");
    {
        TZTIniFile ini(plainPath);
        EXPECT_FALSE(ini.Encrypted);
        // The default of -1 marks a refused value: a decimal comma, an empty value, a missing key,
        // infinities and nan fall back to it, while 1.5e2 is read as 150.
        const struct {
            const char* key;
            double expected;
        } cases[] = {{"scale", 2.5}, {"comma", -1}, {"empty", -1}, {"missing", -1}, {"exp", 150},
            {"inf", -1}, {"nan", -1}, {"infinity", -1}};
        for (const auto& c : cases)
            EXPECT_EQ(
                ini.ReadFloat(QStringLiteral("common"), QString::fromLatin1(c.key), -1), c.expected)
                << c.key;
        ini.Encrypted = true;
        ini.setText(QStringLiteral("common"), QStringLiteral("added"), QStringLiteral("yes"));
        ini.UpdateFile();
        QFile::copy(plainPath, cryptPath);
    }
    const QByteArray stored = readAll(cryptPath);
    EXPECT_EQ(stored.left(4), QByteArray("CRYP"));
    EXPECT_FALSE(stored.contains("scale"));
    {
        // The encrypted form is recognised from the file itself, and names match regardless of
        // case: COMMON and Added find common and added. Saving again without touching Encrypted
        // keeps the form.
        TZTIniFile ini(cryptPath);
        EXPECT_TRUE(ini.Encrypted);
        EXPECT_EQ(
            ini.text(QStringLiteral("COMMON"), QStringLiteral("Added")), QStringLiteral("yes"));
        EXPECT_EQ(ini.ReadFloat(QStringLiteral("common"), QStringLiteral("scale"), 0), 2.5);
        ini.UpdateFile();
    }
    EXPECT_EQ(readAll(cryptPath).left(4), QByteArray("CRYP"));
    EXPECT_TRUE(TZTIniFile(cryptPath).Encrypted);

    // A flipped byte in the cipher text fails the code check: nothing of it is read as settings.
    QByteArray damaged = readAll(cryptPath);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
    writeAll(cryptPath, damaged);
    EXPECT_TRUE(TZTIniFile(cryptPath).isEmpty());

    // A file of three bytes, shorter than the CRYP mark, and a missing file both give an empty
    // object and no exception.
    writeAll(plainPath, "[a]");
    EXPECT_TRUE(TZTIniFile(plainPath).isEmpty());
    EXPECT_TRUE(TZTIniFile(dir.filePath(QStringLiteral("none.ini"))).isEmpty());
}

namespace {

// Builds a library of three entries whose order matters: abcdef comes before ABC, so a search for
// abc meets a prefix match ahead of the exact one. Each chunk is a four-byte id, a four-byte size
// and the payload.
QString makeLibrary(const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    TZTLibWriter writer(path);
    auto chunk = [](const char* id, const QByteArray& payload) {
        QByteArray bytes(id, 4);
        const qint32 size = qint32(payload.size());
        bytes.append(reinterpret_cast<const char*>(&size), 4);
        return bytes + payload;
    };
    writer.AddEntry("CLIP", QStringLiteral("abcdef"), chunk("THUM", "t1") + chunk("DATA", "first"));
    writer.AddEntry("CLIP", QStringLiteral("ABC"), chunk("DATA", "second"));
    writer.AddEntry("STY ", QStringLiteral("abc"), chunk("DATA", "style"));
    writer.Commit();
    return path;
}

} // namespace

TEST(ZTLibReader, FindEntryExactBeforePrefix)
{
    QTemporaryDir dir;
    const QString path = makeLibrary(dir.path(), QStringLiteral("lib.lib"));
    TZTLibReader reader(path);
    struct Case {
        const char* name;
        const char* kind;
        const char* chunk;
        bool found;
        const char* payload;
    };
    // A prefix match counts in one direction: abcd finds abcdef, but the 17-letter name does not.
    // The lookup of THUM for abc fails although abcdef has that chunk, because the exact name
    // settles the entry before the chunk is looked for.
    const Case cases[] = {
        {"abc", "CLIP", "DATA", true,
            "second"}, // the exact name wins over the earlier prefix match
        {"ABC", "CLIP", "DATA", true, "second"},
        {"abcd", "CLIP", "DATA", true, "first"}, // only a prefix match exists
        {"abc", "STY ", "DATA", true, "style"},
        {"abc", "CLIP", "THUM", false, nullptr}, // the matching entry lacks the chunk
        {"abcdef", "CLIP", "THUM", true, "t1"},
        {"abcdefghijklmnopq", "CLIP", "", false, nullptr},
        {"xyz", "CLIP", "", false, nullptr},
    };
    for (const Case& c : cases) {
        const bool found = reader.FindEntry(QString::fromLatin1(c.name), c.kind, c.chunk);
        EXPECT_EQ(found, c.found) << c.name << " " << c.chunk;
        if (found && c.payload) {
            // After a hit the stream stands at the payload and Header describes the chunk found,
            // so Size bytes from here are the payload.
            EXPECT_EQ(reader.ChunkMgr().Stream().read(reader.ChunkMgr().Header.Size),
                QByteArray(c.payload))
                << c.name;
        }
    }
}

TEST(ZTLibReader, HeadersEnumerationAndExtraction)
{
    QTemporaryDir dir;
    const QString path = makeLibrary(dir.path(), QStringLiteral("lib.lib"));
    QByteArray bytes = readAll(path);
    // Bytes 10 to 21 sit between the version at byte 8 and the first entry at byte 22. Filling
    // them shows that the reader ignores them.
    for (int i = 10; i < 22; ++i)
        bytes[i] = char(0xEE); // arbitrary reserved bytes of version 2
    writeAll(path, bytes);

    TZTLibReader reader(path);
    QStringList seen;
    reader.EnumEntries(QStringLiteral("ctx"), [&](TZTLibReader& r, const QString& text, bool&) {
        EXPECT_EQ(text, QStringLiteral("ctx"));
        seen.append(QString::fromLatin1(TZTLibReader::ReadEntryHeader(r.ChunkMgr()).Name));
    });
    EXPECT_EQ(seen,
        (QStringList{QStringLiteral("abcdef"), QStringLiteral("abc"), QStringLiteral("abc")}));
    TZTLibReader again(path);
    int calls = 0;
    again.EnumEntries({}, [&](TZTLibReader&, const QString&, bool& stop) {
        ++calls;
        stop = true;
    });
    EXPECT_EQ(calls, 1);

    const QString target = dir.filePath(QStringLiteral("one.clp"));
    ASSERT_TRUE(ExtractLibraryEntry(path, target, "STY ", QStringLiteral("abc")));
    const QByteArray entry = readAll(target);
    EXPECT_EQ(entry.left(4), QByteArray("STY "));
    EXPECT_TRUE(entry.endsWith("style"));
    EXPECT_FALSE(ExtractLibraryEntry(path, target, "CLIP", QStringLiteral("nothing")));

    // Version 1: shorter header, same entries; version 3 is refused.
    QByteArray v1 = bytes.left(10) + bytes.mid(22);
    // The line above drops the 12 reserved bytes, so the entries start at byte 10; the version
    // byte has to say so.
    v1[8] = 1;
    writeAll(dir.filePath(QStringLiteral("v1.lib")), v1);
    TZTLibReader old(dir.filePath(QStringLiteral("v1.lib")));
    EXPECT_TRUE(old.FindEntry(QStringLiteral("abc"), "STY ", "DATA"));
    EXPECT_TRUE(ExtractLibraryEntry(
        dir.filePath(QStringLiteral("v1.lib")), target, "CLIP", QStringLiteral("abcdef")));
    QByteArray v3 = bytes;
    v3[8] = 3;
    writeAll(dir.filePath(QStringLiteral("v3.lib")), v3);
    TZTLibReader refused(dir.filePath(QStringLiteral("v3.lib")));
    EXPECT_FALSE(refused.IsLibrary());
    EXPECT_FALSE(refused.FindEntry(QStringLiteral("abc"), "CLIP"));

    // An entry whose size runs past the end is an error, not a wild seek.
    QByteArray broken = bytes;
    // The first entry starts at byte 22 with its four-byte kind, so the changed byte belongs to
    // its size. Searching for a name that is absent forces the reader to step over the entry by
    // that size.
    broken[22 + 4] = char(0x7F);
    writeAll(dir.filePath(QStringLiteral("broken.lib")), broken);
    TZTLibReader bad(dir.filePath(QStringLiteral("broken.lib")));
    EXPECT_THROW(bad.FindEntry(QStringLiteral("zzz"), "CLIP"), EReadError);
    writeAll(dir.filePath(QStringLiteral("short.lib")), "LIB ");
    TZTLibReader shortLib(dir.filePath(QStringLiteral("short.lib")));
    EXPECT_THROW(shortLib.IsLibrary(), EReadError);
}

TEST(ZTHashList, TextFormAndValues)
{
    TZTHashList list;
    list.SetAsString(QStringLiteral("a=1|B=2"));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAsString(), QStringLiteral("a=1|b=2"));
    // GetValue compares the name as given and misses the stored lower-case b, whereas IndexOf
    // finds it.
    EXPECT_EQ(list.GetValue(QStringLiteral("B")), QString());
    EXPECT_EQ(list.IndexOf(QStringLiteral("B")), 1);

    // Pairs after an empty piece and values holding "=" survive.
    list.SetAsString(QStringLiteral("a=1||url=x=y|c"));
    // Each piece is split at its first equals sign, so url keeps x=y, and c without one gets an
    // empty value.
    EXPECT_EQ(list.GetAsString(), QStringLiteral("a=1|url=x=y|c="));

    TZTHashList values;
    values.SetValue(QStringLiteral("Flag"), QVariant(true));
    values.SetValue(QStringLiteral("count"), QVariant(-42));
    values.SetValue(QStringLiteral("single"), QVariant(0.1f));
    values.SetValue(QStringLiteral("double"), QVariant(2.5));
    values.SetValue(QStringLiteral("tiny"), QVariant(0.000001));
    values.SetValue(QStringLiteral("small"), QVariant(0.000025));
    values.SetValue(QStringLiteral("big"), QVariant(1e20));
    values.SetValue(QStringLiteral("text"), QVariant(QStringLiteral("a;b")));
    // True is stored as an empty value. The single 0.1f is widened to double and shows its
    // rounding in 15 digits, and exponents carry neither a plus sign nor leading zeros.
    EXPECT_EQ(values.GetAsString(),
        QStringLiteral(
            "flag=|count=-42|single=0.100000001490116|double=2.5|tiny=1E-6|small=2.5E-5|big=1E20|"
            "text=a;b"));
    THashElement element{QStringLiteral("keep"), QStringLiteral("me")};
    // An index past the end leaves the element untouched.
    values.GetElement(99, element);
    EXPECT_EQ(element.Name, QStringLiteral("keep"));

    TZTHashList copy;
    copy.Assign(values);
    EXPECT_EQ(copy.GetAsString(), values.GetAsString());
}

TEST(ZTHashList, IniSections)
{
    ini::IniFile file;
    file.parse("[obj]\r\nWidth=10\r\nurl=a=b\r\n=odd\r\n");
    TZTHashList list;
    list.LoadFromIni(file, QStringLiteral("OBJ"));
    EXPECT_EQ(list.GetValue(QStringLiteral("width")), QStringLiteral("10"));
    EXPECT_EQ(list.GetValue(QStringLiteral("url")), QStringLiteral("a=b"));
    // A name starting with a dollar sign lives in the list but is left out when saving, and it
    // does not disturb the plain width.
    list.SetValue(QStringLiteral("$width"), QStringLiteral("99"));
    ini::IniFile out;
    list.SaveToIni(out, QStringLiteral("saved"));
    EXPECT_EQ(out.text(QStringLiteral("saved"), QStringLiteral("width")), QStringLiteral("10"));
    EXPECT_FALSE(out.hasKey(QStringLiteral("saved"), QStringLiteral("$width")));
    EXPECT_EQ(out.text(QStringLiteral("saved"), QStringLiteral("url")), QStringLiteral("a=b"));
}

TEST(IntegerObjectList, SortCopyAndBounds)
{
    int a = 1, b = 2, c = 3;
    // The objects are addresses of local variables, so the list must not delete them.
    TIntegerObjectList<int> list;
    list.Add(3, &c);
    list.Add(1, &a);
    list.Add(2, &b);
    list.Sort();
    QList<int*> objects;
    list.CopyObjects(objects);
    EXPECT_EQ(objects, (QList<int*>{&a, &b, &c}));
    // The comparison returns a negative, zero or positive number; y.Key - x.Key puts larger keys
    // first, since for x = 3 and y = 1 it gives -2.
    list.Sort([](const auto& x, const auto& y) { return y.Key - x.Key; });
    EXPECT_EQ(list.GetItem(0).Key, 3);
    try {
        // With three items, index 3 is the first invalid one. FAIL is reached if nothing was
        // thrown, and it ends the test.
        list.GetItem(3);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "TZTIntegerList out of bounds: 3");
    }
    TIntegerObjectList<int> empty;
    empty.Sort();
    EXPECT_EQ(empty.GetCount(), 0);
}
