/*
 * Packs small payload files into a library with the packer program and reads the result in two
 * ways: by a Python script that knows just the byte layout, and by TZTLibReader. A second test
 * hands the packer faulty entries and checks the exit code and that no library file appears. The
 * payloads come from chunk(), so their bytes and sizes are known exactly.
 */
#include "foundation/files/ZTLibReader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../foundation/ContainerTestSupport.h"
#include "../foundation/FileTestHelpers.h"

using namespace albumen;

namespace {

// Gives the exit code, or -1 when the packer could not start, crashed or took over 60 seconds. On
// a timeout `errors` is left as it was.
int runPacker(const QStringList& arguments, QByteArray* errors = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(ALBUMEN_LIBPACK), arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Lays out four id bytes, the payload size as a 32-bit integer in the machine's byte order, then
// the payload: "DATA" with "first" takes 4 + 4 + 5 = 13 bytes. The id must have four characters,
// as four bytes are copied without looking for its end.
QByteArray chunk(const char* id, const QByteArray& payload)
{
    const qint32 size = qint32(payload.size());
    return QByteArray(id, 4) + QByteArray(reinterpret_cast<const char*>(&size), 4) + payload;
}

} // namespace

TEST(LibPack, LibraryReadByPythonAndByTheReader)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.bin");
    const QString second = dir.filePath("second.bin");
    test::writeFile(first, chunk("THUM", "t1") + chunk("DATA", "first"));
    test::writeFile(second, chunk("DATA", "second"));
    const QString library = dir.filePath("clips.lib");
    QByteArray errors;
    // An entry is written kind:name=file, and the kind "STY " needs its trailing space to make
    // four characters. The second name has 15 characters, the most that leaves a closing zero in
    // the 16-byte field.
    ASSERT_EQ(
        runPacker({library, "CLIP:Sunset=" + first, "STY :Frame-Fifteen15=" + second}, &errors), 0)
        << errors.toStdString();

    // The layout as the format describes it, read without our code: 22-byte version 2
    // header holding the file length, then 26-byte entry headers with lower-case names.
    QString error;
    // The walk starts at 22, reaches the second entry at 22 + 26 + 23 = 71 and must end exactly at
    // 71 + 26 + 14 = 111, the file length.
    const QByteArray out
        = test::runPython("import struct,sys\nd=open(sys.argv[1],'rb').read()\n"
                          "tag,length,version=struct.unpack_from('<4sih',d,0)\nassert tag==b'LIB ' "
                          "and length==len(d) and version==2\n"
                          "p=22\nwhile p<len(d):\n"
                          " kind,size,v,name=struct.unpack_from('<4sih16s',d,p)\n"
                          " print(kind.decode(),size,name.rstrip(b'\\0').decode(),d[p+26:p+26+size]"
                          ".hex())\n p+=26+size\n"
                          "assert p==len(d)",
            {library}, &error);
    if (out.isNull() && error == QLatin1String("python3 missing"))
        GTEST_SKIP() << "python3 missing";
    const QByteArray firstHex = (chunk("THUM", "t1") + chunk("DATA", "first")).toHex();
    const QByteArray secondHex = chunk("DATA", "second").toHex();
    EXPECT_EQ(out, "CLIP 23 sunset " + firstHex + "\nSTY  14 frame-fifteen15 " + secondHex + "\n")
        << error.toStdString();

    TZTLibReader reader(library);
    // The name is stored in lower case, so finding "SUNSET" shows that case does not matter. The
    // call also places the reader on the DATA chunk behind THUM, which the next line reads from.
    ASSERT_TRUE(reader.FindEntry("SUNSET", "CLIP", "DATA"));
    EXPECT_EQ(reader.ChunkMgr().Stream().read(reader.ChunkMgr().Header.Size), QByteArray("first"));
    EXPECT_TRUE(reader.FindEntry("frame-fifteen15", "STY ", "DATA"));
}

TEST(LibPack, RefusesBadEntriesWithoutWriting)
{
    QTemporaryDir dir;
    const QString payload = dir.filePath("p.bin");
    test::writeFile(payload, chunk("DATA", "x"));
    const QString library = dir.filePath("bad.lib");
    // Malformed entries end with 2, a well-formed entry whose payload file is missing with 1.
    const struct {
        const char* what;
        QString spec;
        int exitCode;
    } cases[] = {
        {"kind of three characters", "CLI:name=" + payload, 2},
        {"no file", "CLIP:name", 2},
        {"empty name", "CLIP:=" + payload, 2},
        {"name of 16 characters", "CLIP:abcdefghijklmnop=" + payload, 2},
        {"missing payload", "CLIP:name=" + dir.filePath("none.bin"), 1},
    };
    for (const auto& c : cases) {
        // A good entry comes first in each run, so a packer that wrote entries as it went would
        // leave a library behind.
        EXPECT_EQ(runPacker({library, "CLIP:good=" + payload, c.spec}), c.exitCode) << c.what;
        EXPECT_FALSE(QFile::exists(library)) << c.what;
    }
}
