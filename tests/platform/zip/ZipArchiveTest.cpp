/*
 * Checks writing, reading, extracting and re-commenting ZIP archives on real files in a temporary
 * folder. Archives travel both ways: what ZipArchiveWriter makes is read back here and by unzip,
 * zipinfo, python and 7z, while archives made or patched by zip and python are given to
 * ZipArchiveReader. The free functions at the top run those programs and produce repeatable input,
 * and the fixture owns the folder the test files live in. Later cases also set a file size limit
 * or measure heap use and allocated disk space, since correct content alone would not show the
 * cost.
 */
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include "FileContents.h"
#include "HeapWatch.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace albumen::zip;
using albumen::test::readFile;

namespace {

struct ToolResult {
    // Stays at -1 when a run gave no result, so a check for 0 fails without a separate flag.
    int exitCode = -1;
    QString output;
};

ToolResult runTool(
    const QString& program, const QStringList& arguments, const QString& workingDir = {})
{
    QProcess process;
    // Error text joins the normal output, so the failing checks can print it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // False both for a program that could not start and for one still running after 60 seconds.
    // Leaving the function destroys the QProcess, which kills a child that is still running.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAll())};
}

bool haveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

void writeFile(const QString& path, const QByteArray& data)
{
    // Parent folders are made here, so callers can name nested paths such as src/sub/a.text.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE leaves this helper alone; the calling test goes on with the failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Compressible text and incompressible noise, so stored and deflated entries differ.
QByteArray sampleText()
{
    // One repeat is 21 bytes, so the text is 4,200 bytes long.
    return QByteArray("[common]\r\nversion=3\r\n").repeated(200);
}
QByteArray sampleNoise()
{
    QByteArray data(20000, 0);
    // The fixed seed makes separate calls return the same bytes, so a test can compare extracted
    // data with a fresh call.
    quint32 x = 12345;
    for (char& c : data) {
        // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus. The top byte
        // is used because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    data[0] = char(0xFF);
    data[1] = char(0xD8);
    return data;
}

// Builds an archive whose entry names python writes as given, for hostile-name cases.
QString makeArchiveWithPython(const QString& dir, const QString& script)
{
    const QString path = dir + QStringLiteral("/made.zip");
    // The script finds z open for writing, with entries stored by default, and the archive path in
    // sys.argv[1]. It may close and rebind z, but must leave an object that the final z.close()
    // can work on.
    const ToolResult r = runTool(QStringLiteral("python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n") + script
                + QStringLiteral("\nz.close()\n"),
            path});
    // An empty path reports failure, a missing python3 included; callers assert on it before
    // opening the archive.
    return r.exitCode == 0 ? path : QString();
}

class ZipArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }

    // Entry names are relative to src: project.dat, photo.JPG and sub/a.text. The output is always
    // out.bri, so a second call within a test replaces the first archive. The default password has
    // a non-ASCII letter to pin down how passwords become bytes.
    QString writeSampleArchive(
        const QByteArray& comment, const QString& password = QStringLiteral("pässword"))
    {
        writeFile(path("src/project.dat"), sampleText());
        writeFile(path("src/photo.JPG"), sampleNoise());
        writeFile(path("src/sub/a.text"), sampleText());
        ZipArchiveWriter writer(path("out.bri"));
        writer.setPassword(password);
        EXPECT_EQ(writer.addFolderTree(path("src")), 3);
        writer.setComment(comment);
        writer.close();
        return path("out.bri");
    }
};

} // namespace

TEST_F(ZipArchiveTest, WrittenArchivePassesOtherReaders)
{
    // A comment that is not UTF-8 must come back byte for byte.
    const QByteArray comment("enciphered \xE4\xF6\xFC comment");
    const QString archive = writeSampleArchive(comment);
    // The fallback "?" differs from the comment, so a missing result cannot pass.
    EXPECT_EQ(readArchiveComment(archive).value_or("?"), comment);

    // The password below is built by the shell's printf because QProcess encodes arguments by
    // locale, and UTF-8 would turn the ä into two bytes. Octal 344 is the single byte E4.
    if (!haveTool("unzip") || !haveTool("zipinfo") || !haveTool("python3"))
        GTEST_SKIP() << "unzip, zipinfo or python3 missing";
    // unzip takes the password as bytes: hand it the Latin-1 form.
    const ToolResult test = runTool(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("unzip -P \"$(printf 'p\\344ssword')\" -t '%1'").arg(archive)});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_TRUE(test.output.contains(QStringLiteral("No errors detected")))
        << test.output.toStdString();

    const ToolResult info = runTool(QStringLiteral("zipinfo"), {archive});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    // zipinfo prints stor for a stored entry and defN, defX or similar for a deflated one, hence "
    // def" without a closing space.
    for (const QString& line : info.output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1String("photo.JPG"))) {
            EXPECT_TRUE(line.contains(QLatin1String(" stor "))) << line.toStdString();
        }
        if (line.endsWith(QLatin1String("project.dat")) || line.endsWith(QLatin1String("a.text"))) {
            EXPECT_TRUE(line.contains(QLatin1String(" def"))) << line.toStdString();
        }
    }

    // testzip() reads the entries through and compares their CRCs, so the assert covers password,
    // decryption and inflating together. A failed assert ends python with a nonzero exit code.
    const ToolResult py = runTool(QStringLiteral("python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import "
                           "zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nz.setpassword('pässword'."
                           "encode('latin-1'))\n"
                           "assert z.testzip() is "
                           "None\nprint(sorted(z.namelist()))\nprint(z.comment.hex())\nprint(len(z."
                           "read('sub/a.text')))"),
            archive});
    ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
    EXPECT_TRUE(py.output.contains(QStringLiteral("['photo.JPG', 'project.dat', 'sub/a.text']")))
        << py.output.toStdString();
    // Compared as hex, because the raw bytes are not valid UTF-8 and could be lost when the tool's
    // output is decoded.
    EXPECT_TRUE(py.output.contains(QString::fromLatin1(comment.toHex())))
        << py.output.toStdString();
    EXPECT_TRUE(py.output.contains(QString::number(sampleText().size())));

    if (haveTool("7z")) {
        // 7z turns a non-ASCII password into bytes its own way; test it with a plain one.
        const QString plain = writeSampleArchive(comment, QStringLiteral("Pass-word_7"));
        const ToolResult seven = runTool(
            QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pPass-word_7"), plain});
        EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    }
}

TEST_F(ZipArchiveTest, ReadsAndExtractsArchiveMadeByZip)
{
    if (!haveTool("zip"))
        GTEST_SKIP() << "zip missing";
    writeFile(path("in/project.dat"), sampleText());
    writeFile(path("in/deep/b.image"), sampleNoise());
    // zip runs inside the "in" folder on ".", so names start at project.dat instead of carrying
    // the temporary path. With -r it also records deep/ as an entry of its own, which extractAll
    // has to accept.
    const ToolResult made = runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"), QStringLiteral("secret"),
            path("made.zip"), QStringLiteral(".")},
        path("in"));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    ZipArchiveReader reader(path("made.zip"));
    EXPECT_GE(reader.indexOf(QStringLiteral("PROJECT.DAT"), Qt::CaseInsensitive), 0);
    EXPECT_LT(reader.indexOf(QStringLiteral("PROJECT.DAT"), Qt::CaseSensitive), 0);

    reader.setPassword(QStringLiteral("wrong"));
    try {
        reader.testAll();
        FAIL() << "a wrong password passed the test";
    } catch (const ZipError& e) {
        // Traditional ZIP encryption tests a password against very few bits, so about one wrong
        // password in 256 gets past that check. The garbage then fails while inflating or on the
        // CRC, which is why Read is accepted too.
        EXPECT_TRUE(e.kind() == ZipError::Kind::WrongPassword || e.kind() == ZipError::Kind::Read);
    }

    // The same reader goes on in use, so a failed run must leave nothing behind that spoils the
    // next one.
    reader.setPassword(QStringLiteral("secret"));
    reader.testAll();
    reader.extractAll(path("out"));
    EXPECT_EQ(readFile(path("out/project.dat")), sampleText());
    EXPECT_EQ(readFile(path("out/deep/b.image")), sampleNoise());
}

TEST_F(ZipArchiveTest, HostileArchivesWriteNothing)
{
    if (!haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    struct Case {
        const char* what;
        const char* script;
    };
    // ok.txt comes first in each script, so a reader that judged names while extracting would have
    // written it before meeting the bad entry. In the link case the upper 16 bits of external_attr
    // hold the Unix mode, where 0120777 marks a symbolic link.
    const Case cases[] = {
        {"parent step", "z.writestr('ok.txt','fine')\nz.writestr('../escaped.txt','bad')"},
        {"nested parent step",
            "z.writestr('ok.txt','fine')\nz.writestr('a/../../escaped.txt','bad')"},
        {"backslash parent step",
            "z.writestr('ok.txt','fine')\nz.writestr('..\\\\escaped.txt','bad')"},
        {"absolute name", "z.writestr('ok.txt','fine')\nz.writestr('/tmp/escaped.txt','bad')"},
        {"drive letter", "z.writestr('ok.txt','fine')\nz.writestr('C:/escaped.txt','bad')"},
        {"symbolic link",
            "z.writestr('ok.txt','fine')\ni=zipfile.ZipInfo('link')\ni.create_system=3\ni.external_"
            "attr=(0o120777<<16)\nz.writestr(i,'/etc')"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString archive = makeArchiveWithPython(dir.path(), QString::fromLatin1(c.script));
        ASSERT_FALSE(archive.isEmpty()) << c.what;
        // Two levels deep, so that a step upwards lands where the test can see it: from
        // target/inner, both ../escaped.txt and a/../../escaped.txt lead to target/escaped.txt.
        const QString target = dir.filePath(QStringLiteral("target/inner"));
        try {
            // Opening is inside the try as well, so the refusal may come from the constructor or
            // from extractAll.
            ZipArchiveReader reader(archive);
            reader.extractAll(target);
            // Unlike FAIL, this does not leave the test, so the file checks below and the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": extraction succeeded";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind(), ZipError::Kind::UnsafeEntry) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/ok.txt"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("target/escaped.txt"))))
            << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped.txt")))) << c.what;
    }
}

TEST_F(ZipArchiveTest, DamagedInputFailsCleanly)
{
    const QString archive = writeSampleArchive("comment");
    const QByteArray whole = readFile(archive);

    // A ZIP file is found through the record at its end, which the first half no longer has. The
    // reader throws for this, while readArchiveComment returns an empty optional.
    writeFile(path("truncated.zip"), whole.left(whole.size() / 2));
    EXPECT_THROW(ZipArchiveReader(path("truncated.zip")), ZipError);
    EXPECT_FALSE(readArchiveComment(path("truncated.zip")).has_value());

    writeFile(path("tiny.zip"), "P");
    EXPECT_THROW(ZipArchiveReader(path("tiny.zip")), ZipError);
    EXPECT_THROW(ZipArchiveReader(path("missing.zip")), ZipError);

    // An entry flagged for strong encryption is refused with a clear error.
    if (haveTool("python3")) {
        // The flag word is at offset 6 of a local header and 8 of a central one. OR with 0x41 sets
        // bit 0, encrypted, and bit 6, strong encryption, in both so that they agree.
        const ToolResult made = runTool(QStringLiteral("python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import "
                               "zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('h.txt'"
                               ",'hello')\nz.close()\n"
                               "d=bytearray(open(sys.argv[1],'rb').read())\n"
                               "for sig,off in ((b'PK\\x03\\x04',6),(b'PK\\x01\\x02',8)):\n "
                               "i=d.find(sig)\n d[i+off]|=0x41\n"
                               "open(sys.argv[1],'wb').write(d)"),
                path("strong.zip")});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        // Opening has to succeed here; the refusal is expected once entry data is asked for.
        ZipArchiveReader strong(path("strong.zip"));
        strong.setPassword(QStringLiteral("x"));
        EXPECT_THROW(strong.testAll(), ZipError);
        EXPECT_THROW(strong.extractAll(path("strong-out")), ZipError);
    }

    // Flip bytes inside the deflated data: the CRC or the inflater must catch it.
    QByteArray damaged = whole;
    const int at = int(damaged.indexOf("project.dat")) + 200;
    for (int i = at; i < at + 40 && i < damaged.size(); ++i)
        damaged[i] = char(damaged[i] ^ 0x5A);
    writeFile(path("damaged.zip"), damaged);
    EXPECT_THROW(
        {
            ZipArchiveReader reader(path("damaged.zip"));
            reader.setPassword(QStringLiteral("pässword"));
            reader.testAll();
        },
        ZipError);
}

TEST_F(ZipArchiveTest, CommentReplacedInPlaceKeepsEntries)
{
    const QString archive = writeSampleArchive("first");
    // 300 is 0x012C, so the length fills both bytes of the 16-bit field in the end record.
    const QByteArray longer(300, '\x9C');
    ASSERT_TRUE(replaceArchiveComment(archive, longer));
    EXPECT_EQ(readArchiveComment(archive).value_or(""), longer);
    ASSERT_TRUE(replaceArchiveComment(archive, QByteArray()));
    // An empty comment is still a value; "?" would appear if the function returned none.
    EXPECT_EQ(readArchiveComment(archive).value_or("?"), QByteArray());
    ZipArchiveReader reader(archive);
    reader.setPassword(QStringLiteral("pässword"));
    reader.testAll();
    EXPECT_EQ(reader.readEntry(reader.indexOf(QStringLiteral("sub/a.text"), Qt::CaseSensitive)),
        sampleText());
}

TEST_F(ZipArchiveTest, FailedWriteLeavesOlderFile)
{
    writeFile(path("big/a.dat"), sampleNoise().repeated(50));
    const struct {
        const char* name;
        QByteArray comment; // empty: none
        ZipProgress progress;
    } cases[] = {
        {"cancelled", {}, [](double) { return false; }},
        // A raw comment longer than the end record can hold fails after the entries are
        // written, when only the comment is missing.
        {"comment too long", QByteArray(70000, '\x9C'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("target.zip"), "older file");
        ZipArchiveWriter writer(path("target.zip"));
        writer.addFolderTree(path("big"));
        // setComment stands outside the EXPECT_THROW: 70,000 bytes exceed the 65,535 a 16-bit
        // length can express, but the error is expected from close().
        if (!c.comment.isEmpty())
            writer.setComment(c.comment);
        EXPECT_THROW(writer.close(c.progress), ZipError);
        EXPECT_EQ(readFile(path("target.zip")), QByteArray("older file"));
        // The writer is still alive here, so any partial file must be gone once close() has
        // thrown, not only after the destructor.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"target.zip"});
    }
}

// An entry that declares 1,000 bytes and inflates to 64 MiB is refused at the first byte
// too many, by every way of reading it: with files limited to 8 MiB, writing it out whole
// would fail on the limit instead.
TEST_F(ZipArchiveTest, EntriesStopAtTheirDeclaredSize)
{
    if (!haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    // The uncompressed size is at offset 22 of a local header and 24 of a central one. The 80-byte
    // window keeps the headers of small.txt from matching: its local header, name and data take 43
    // bytes, so the next name would span bytes 73 to 83 and does not fit.
    const QString archive = makeArchiveWithPython(tmp.path(),
        QStringLiteral("z.writestr('small.txt', b'fine')\n"
                       "z.writestr('bomb.image', bytes(64 * 1024 * 1024), zipfile.ZIP_DEFLATED)\n"
                       "z.close()\n"
                       "import struct\n"
                       "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                       "for sig, at in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                       "    p = d.find(sig)\n"
                       "    while p >= 0:\n"
                       "        if d.find(b'bomb.image', p, p + 80) > 0:\n"
                       "            d[p + at:p + at + 4] = struct.pack('<I', 1000)\n"
                       "        p = d.find(sig, p + 4)\n"
                       "open(sys.argv[1], 'wb').write(d)\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'a')"));
    ASSERT_FALSE(archive.isEmpty());

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error the test can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering the soft limit alone lets an unprivileged process raise it again afterwards.
    limited.rlim_cur = 8 * 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Needs both the Read kind and the message text, so an error caused by the file size limit is
    // not mistaken for the expected refusal.
    const auto refusedAsTooLong = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const ZipError& e) {
            return e.kind() == ZipError::Kind::Read
                && QString::fromUtf8(e.what()).contains(QStringLiteral("longer than recorded"));
        }
        return false;
    };
    ZipArchiveReader reader(archive);
    const int bomb = reader.indexOf(QStringLiteral("bomb.image"), Qt::CaseSensitive);
    ASSERT_GE(bomb, 0);
    EXPECT_EQ(reader.entries()[bomb].size, 1000);
    EXPECT_TRUE(refusedAsTooLong([&] { reader.extractAll(path("synced")); })) << "extract";
    EXPECT_TRUE(refusedAsTooLong([&] {
        reader.extractAll(path("scratch"), {}, ExtractDurability::Scratch);
    })) << "extract into a scratch folder";
    EXPECT_TRUE(refusedAsTooLong([&] { reader.testAll(); })) << "test";
    EXPECT_TRUE(refusedAsTooLong([&] { reader.readEntry(bomb); })) << "read";
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler belong to the whole process, so both are put back for the tests that
    // follow.
    std::signal(SIGXFSZ, previousHandler);
    for (const char* folder : {"synced", "scratch"})
        EXPECT_FALSE(QFileInfo::exists(path(folder) + QStringLiteral("/bomb.image"))) << folder;
}

// Each entry costs what its bytes cost: extracting an archive of many empty entries (a
// hostile project archive of 65,000 took over a minute to open under the sanitizers) asks
// for no copy buffer per entry.
TEST_F(ZipArchiveTest, EmptyEntriesCostNoCopyBufferEach)
{
    constexpr int count = 5000;
    const QString archive = makeArchiveWithPython(tmp.path(),
        QStringLiteral("for n in range(") + QString::number(count)
            + QStringLiteral("): z.writestr('e%05d.bin' % n, b'')\n"
                             "z.writestr('last.txt', b'x' * 100000)"));
    ASSERT_FALSE(archive.isEmpty());
    ZipArchiveReader reader(archive);
    ASSERT_EQ(reader.entries().size(), count + 1);
    // Average heap bytes per entry, rounded down. A 64 KiB buffer for each would give at least
    // 65,536, far above the 4,096 allowed, while 100,000 bytes for last.txt add just 20.
    const auto perEntry = [&](const std::function<void()>& work) {
        const albumen::test::HeapWatch heap;
        work();
        return heap.bytes() / count;
    };
    const QString folder = path(QStringLiteral("out"));
    EXPECT_LT(perEntry([&] { reader.extractAll(folder, {}, ExtractDurability::Scratch); }), 4096u);
    // size() is 0 for a missing file too; the file count below shows that the empty entries were
    // really created.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/e04999.bin")).size(), 0);
    EXPECT_EQ(readFile(folder + QStringLiteral("/last.txt")), QByteArray(100000, 'x'));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), count + 1);
}

// Entries that are mostly zeros (a picture followed by a long run of them) take the disk
// their data needs once extracted, and read back byte for byte: holes at the start, in the
// middle at places no block starts, and at the end, where only the file's size gives them.
TEST_F(ZipArchiveTest, RunsOfZerosAreExtractedAsHoles)
{
    if (!haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    constexpr qint64 MiB = 1024 * 1024;
    // (data bytes, zero bytes) in turn; the data is 1 + i % 255 from each piece's start
    struct Piece {
        bool data;
        qint64 count;
    };
    // In between.image the first hole runs from offset 10,001 to 8,398,732, and the single data
    // byte at 16,791,437 ends the second one.
    const struct {
        const char* name;
        std::vector<Piece> pieces;
    } shapes[] = {
        {"tail.image", {{true, 5000}, {false, 64 * MiB}}},
        {"head.image", {{false, 64 * MiB}, {true, 3000}}},
        {"between.image",
            {{true, 10001}, {false, 8 * MiB + 123}, {true, 4097}, {false, 8 * MiB}, {true, 1}}},
        {"zeros.image", {{false, 32 * MiB}}},
        {"short.image", {{false, 4095}}},
    };
    QString script;
    for (const auto& shape : shapes) {
        script += QStringLiteral("with z.open('%1', 'w') as f:\n").arg(QLatin1String(shape.name));
        for (const Piece& piece : shape.pieces)
            script += QStringLiteral("    put(f, %1, %2)\n").arg(piece.data).arg(piece.count);
    }
    // The archive is reopened to deflate its entries. A unit is 255 * 4112 = 1,048,560 bytes, a
    // whole number of pattern cycles, so the pattern continues unbroken from one write to the
    // next. The last slice is shorter, and count then falls to zero or below.
    const QString archive = makeArchiveWithPython(tmp.path(),
        QStringLiteral("z.close()\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                       "def put(f, data, count):\n"
                       "    unit = bytes(range(1, 256)) * 4112 if data else bytes(255 * 4112)\n"
                       "    while count > 0:\n"
                       "        f.write(unit[:count])\n"
                       "        count -= len(unit)\n")
            + script);
    ASSERT_FALSE(archive.isEmpty());

    const QString folder = path(QStringLiteral("out"));
    ZipArchiveReader(archive).extractAll(folder, {}, ExtractDurability::Scratch);
    // Keeping holes is a property of the file system, so the folder extracted into is the one
    // asked.
    const bool holes = albumen::test::keepsHoles(folder);
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        QCryptographicHash expected(QCryptographicHash::Sha1);
        qint64 size = 0;
        for (const Piece& piece : shape.pieces) {
            QByteArray bytes(piece.count, '\0');
            // Values run from 1 to 255, so no data byte looks like part of a hole. The count
            // restarts with each piece, as in put().
            if (piece.data)
                for (qint64 i = 0; i < piece.count; ++i)
                    bytes[i] = char(1 + i % 255);
            expected.addData(bytes);
            size += piece.count;
        }
        const QString file = folder + QLatin1Char('/') + QLatin1String(shape.name);
        EXPECT_EQ(QFileInfo(file).size(), size);
        EXPECT_EQ(albumen::test::streamedSha1(file).toHex(), expected.result().toHex());
        // a file system without holes holds the same bytes in the whole space
        if (holes) {
            // No shape has more than 14,099 data bytes, so 1 MiB leaves room for partly filled
            // blocks, yet one run of 8 MiB written out would exceed it.
            EXPECT_LT(albumen::test::allocatedBytes(file), MiB);
        }
    }
}
