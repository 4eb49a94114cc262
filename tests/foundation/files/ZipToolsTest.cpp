/*
 * Runs the archive helpers against real files on disk: the version read from an archive's comment,
 * testing and extracting with a password, comparing an archive with a project folder, and refusing
 * anything that is not a regular file. The archives come from the external `zip` program, started
 * through runZip, or from ZipArchiveWriter; tests that need the program are skipped where it is
 * not installed. Files live in a temporary folder made by the test itself. The state shared
 * between tests is the registry of virtual paths, which the fixture empties after a test.
 */
#include "foundation/files/ZipTools.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/zip/ZipArchiveWriter.h"

#include "StateWait.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace albumen;

namespace {

// Makes the parent folders first, because QFile::open does not, so nested names such as
// in/sub/first.txt work. A failed ASSERT_TRUE leaves just this helper: the test is marked as
// failed, but the caller runs on. The file is closed on return, so its bytes are on disk before
// another process reads them.
void writeZipTestFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Runs `zip` in `folder` with the comment (if any) fed through standard input, as
// `zip -z` reads it.
bool runZip(const QString& folder, const QStringList& arguments, const QByteArray& comment = {})
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), arguments);
    zip.write(comment);
    // Ends zip's standard input, which tells `-z` that the comment is complete; with the channel
    // left open zip would go on waiting for more text.
    zip.closeWriteChannel();
    zip.waitForFinished(30000);
    // The exit code means something only after a normal exit, so the exit status is asked first.
    return zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

// Takes wide text, so a character outside Latin-1, such as the check mark in the v3.bri row, can
// be part of a comment.
QByteArray encipheredComment(const QString& text)
{
    return PC1EncryptW(text, ArchiveCommentKey);
}

// Tests here register {home}; the registry is cleared whatever an assertion did.
class ZipTools : public ::testing::Test {
protected:
    void TearDown() override { ClearVirtualPaths(); }
};

} // namespace

// Builds one archive per row and asks it three things: its version, whether it is accepted when
// orders are refused, and whether it is accepted when they are allowed. The checks after the loop
// cover a file too short to be a zip, a missing file, and a comment that is replaced later.
TEST_F(ZipTools, VersionTableOverArchivesMadeByZip)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
        GTEST_SKIP() << "zip missing";
    QTemporaryDir dir;
    writeZipTestFile(dir.filePath(QStringLiteral("in/PROJECT.DAT")), "[common]\r\nversion=3\r\n");
    writeZipTestFile(dir.filePath(QStringLiteral("in/other.txt")), "x");
    // One byte, shorter than the four-byte signature a zip file starts with.
    writeZipTestFile(dir.filePath(QStringLiteral("tiny.bri")), "P");

    struct Case {
        const char* name;
        const char* entry;
        QByteArray comment;
        int version;
        // The answer expected from IsProjectFileAccepted with true as second argument. The answer
        // with false follows from the version, as everything but ArchiveNone then passes, so it
        // needs no column.
        bool acceptedRefusingOrders;
    };
    // The rows fix what wins. A version under [common] beats one under [order]: both.bri has order
    // 2 and common 3 and answers 3. Without a comment the entry names decide, so PROJECT.DAT gives
    // ArchiveOldProject and other.txt gives ArchiveNone. A comment of bare line ends counts like
    // none, which is why crlf-only.bri is still an old project.
    const Case cases[] = {
        {"no-comment.bri", "PROJECT.DAT", {}, ArchiveOldProject, true},
        {"no-project.bri", "other.txt", {}, ArchiveNone, false},
        {"crlf-only.bri", "PROJECT.DAT", "\r\n\r\n", ArchiveOldProject, true},
        {"v2.bri", "other.txt",
            encipheredComment(QStringLiteral("[common]\r\nversion=2\r\nproduct=1")), 2, true},
        {"v3.bri", "other.txt",
            encipheredComment(QStringLiteral("[common]\r\nversion=3\r\ncomment=Ferien ✓")), 3,
            true},
        {"v5.bri", "other.txt", encipheredComment(QStringLiteral("[common]\r\nversion=5")), 5,
            true},
        {"order2.zto", "other.txt",
            encipheredComment(QStringLiteral("[order]\r\nversion=2\r\nid=7")), ArchiveOrder2,
            false},
        {"order3.zto", "other.txt", encipheredComment(QStringLiteral("[order]\r\nversion=3")),
            ArchiveOrder3, false},
        {"both.bri", "other.txt",
            encipheredComment(QStringLiteral("[order]\r\nversion=2\r\n[common]\r\nversion=3")), 3,
            true},
        {"plain.zto", "other.txt", "just a comment", ArchiveOldOrder, false},
    };
    for (const Case& c : cases) {
        // Three paths follow from this flag. For plain.zto it is true and zip writes the comment;
        // for crlf-only.bri it is false and SetZipComment writes it once the archive exists; for
        // no-comment.bri it is false too, but the comment is empty and neither step runs.
        const QString archive = dir.filePath(QString::fromLatin1(c.name));
        // zip -z rewrites line ends, so CR LF comments are set afterwards.
        const bool viaZip = !c.comment.isEmpty() && !c.comment.contains('\r');
        // Encrypted entries, as the program's archives have: the test reads names and the comment
        // only.
        QStringList args{QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw")};
        if (viaZip)
            args << QStringLiteral("-z");
        args << archive << QString::fromLatin1(c.entry);
        // zip stores an entry under the name it was given, so it runs inside `in` to get the bare
        // name PROJECT.DAT without a folder before it.
        ASSERT_TRUE(
            runZip(dir.filePath(QStringLiteral("in")), args, viaZip ? c.comment : QByteArray()))
            << c.name;
        if (!viaZip && !c.comment.isEmpty()) {
            // fromLatin1 maps a byte to the character of the same number, so enciphered bytes pass
            // through the QString without loss.
            ASSERT_TRUE(SetZipComment(archive, QString::fromLatin1(c.comment))) << c.name;
        }
        EXPECT_EQ(GetProjectFileVersion(archive), c.version) << c.name;
        EXPECT_EQ(IsProjectFileAccepted(archive, true), c.acceptedRefusingOrders) << c.name;
        EXPECT_EQ(IsProjectFileAccepted(archive, false), c.version != ArchiveNone) << c.name;
    }
    EXPECT_EQ(GetProjectFileVersion(dir.filePath(QStringLiteral("tiny.bri"))), ArchiveNone);
    EXPECT_FALSE(IsZipFile(dir.filePath(QStringLiteral("tiny.bri"))));
    EXPECT_FALSE(IsProjectFileAccepted(dir.filePath(QStringLiteral("missing.bri")), false));
    // The entry was stored as PROJECT.DAT, so this also proves that names are compared without
    // regard to case.
    EXPECT_TRUE(ZipContainsFile(
        dir.filePath(QStringLiteral("no-comment.bri")), QStringLiteral("project.dat")));

    // This archive answered 2 inside the loop. Reading ArchiveOrder3 now shows that SetZipComment
    // replaces the old comment instead of adding to it.
    const QString v2 = dir.filePath(QStringLiteral("v2.bri"));
    ASSERT_TRUE(SetZipComment(
        v2, QString::fromLatin1(encipheredComment(QStringLiteral("[order]\r\nversion=3")))));
    EXPECT_EQ(GetProjectFileVersion(v2), ArchiveOrder3);
    // The two texts differ in length but both begin with [order], and their enciphered forms begin
    // alike. Eight characters are enough to show that GetZipComment returns the stored, still
    // enciphered text.
    EXPECT_TRUE(GetZipComment(v2).startsWith(
        QString::fromLatin1(encipheredComment(QStringLiteral("[order]")).left(8))));
}

// ExtractZip answers with the path of the first entry in the archive, or with an empty string on
// failure. The test covers the right and the wrong password, a missing archive, and an entry name
// with Windows separators.
TEST_F(ZipTools, ExtractAndTestWithThePassword)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
        GTEST_SKIP() << "zip missing";
    QTemporaryDir dir;
    writeZipTestFile(dir.filePath(QStringLiteral("in/sub/first.txt")), "first");
    writeZipTestFile(dir.filePath(QStringLiteral("in/second.txt")), "second");
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    // The order of the names matters: sub/first.txt goes in first and is therefore the path
    // expected from ExtractZip below.
    ASSERT_TRUE(runZip(dir.filePath(QStringLiteral("in")),
        {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), archive,
            QStringLiteral("sub/first.txt"), QStringLiteral("second.txt")}));
    EXPECT_TRUE(TestZip(archive, QStringLiteral("pw")));
    EXPECT_FALSE(TestZip(archive, QStringLiteral("nope")));
    EXPECT_FALSE(TestZip(dir.filePath(QStringLiteral("none.zip")), QStringLiteral("pw")));

    // This folder does not exist yet; ExtractZip makes it together with the subfolder `sub`.
    const QString out = dir.filePath(QStringLiteral("out"));
    EXPECT_EQ(
        ExtractZip(archive, out, QStringLiteral("pw")), out + QStringLiteral("/sub/first.txt"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/second.txt")));
    EXPECT_TRUE(ExtractZip(archive, dir.filePath(QStringLiteral("out2")), QStringLiteral("nope"))
                    .isEmpty());

    // A name written on Windows, separators doubled: the answer is the file's native path.
    const QString windows = dir.filePath(QStringLiteral("windows.zip"));
    {
        albumen::zip::ZipArchiveWriter writer(windows);
        writer.addData(
            "text", QStringLiteral("docs\\\\read me.txt"), albumen::zip::EntryCompression::Deflate);
        // A zip's directory is written at its end, so the archive has to be closed before
        // ExtractZip can read it.
        writer.close();
    }
    const QString out3 = dir.filePath(QStringLiteral("out3"));
    // The literal above holds two backslashes in a row, and they become a single slash in the path
    // on disk. An empty password fits an archive written without one. Both sides are compared as
    // std::string so that a failure prints readable paths.
    EXPECT_EQ(ExtractZip(windows, out3, QString()).toStdString(),
        (out3 + QStringLiteral("/docs/read me.txt")).toStdString());
}

TEST_F(ZipTools, CheckArchiveContentsComparesRelativeNames)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    // Registered before the project is read, because the first section names its picture through
    // {home}.
    RegisterVirtualPath(QStringLiteral("home"), work);
    writeZipTestFile(work + QStringLiteral("/project.dat"),
        "[common]\r\nversion=3\r\n"
        "[0;img;a1]\r\ndata={home}\\photo.jpg\r\nposition=10;20;100.5;50;0\r\n"
        "[1;txt;t1]\r\ndata=x\r\nposition=1;2;30;40;0\r\n"
        "[1;bgd;b1]\r\ndata=y\r\n"
        "[1;img;empty]\r\ndata=\r\n");
    writeZipTestFile(work + QStringLiteral("/a1.image"), QByteArray(500, 'i'));
    writeZipTestFile(work + QStringLiteral("/t1.text"), "text");

    const TZTOFileArray files = ReadProjectFileList(work + QStringLiteral("/project.dat"), work);
    // Four sections go in and two come back: the `bgd` section and the picture with empty data are
    // not in the list. The size is that of the part's own file, 500 bytes for a1.image, while
    // width and height are the third and fourth fields of `position`, here 100.5 and 40.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].Kind, 0);
    EXPECT_EQ(files[0].Size, 500);
    EXPECT_FLOAT_EQ(files[0].Width, 100.5f);
    EXPECT_FLOAT_EQ(files[1].Height, 40.f);
    EXPECT_FALSE(files[1].Missing);

    // The archive is written beside `work`, not inside it, so adding the tree cannot pick up the
    // archive itself.
    auto writeArchive = [&](const QString& path, const QString& password) {
        albumen::zip::ZipArchiveWriter writer(path);
        writer.setPassword(password);
        writer.addFolderTree(work);
        writer.close();
    };
    const QString good = dir.filePath(QStringLiteral("good.bri"));
    writeArchive(good, ArchivePassword());
    EXPECT_TRUE(CheckArchiveContents(work, good));

    const QString wrongPassword = dir.filePath(QStringLiteral("wrong.bri"));
    writeArchive(wrongPassword, QStringLiteral("other"));
    // CheckArchiveContents is given no password: it expects the one from ArchivePassword, so an
    // archive with equal contents under another password fails.
    EXPECT_FALSE(CheckArchiveContents(work, wrongPassword));

    // A part that changed size after the archive was written no longer matches.
    writeZipTestFile(work + QStringLiteral("/t1.text"), "longer text");
    // t1.text grew from 4 bytes to 11, while good.bri still holds the 4.
    EXPECT_FALSE(CheckArchiveContents(work, good));
    // A part the book names but does not have is left out: the book saves without it.
    QFile::remove(work + QStringLiteral("/t1.text"));
    // good.bri still contains t1.text, so an entry the folder no longer has does not make the
    // check fail.
    EXPECT_TRUE(CheckArchiveContents(work, good));
}

// A pipe or a device named like a project is no project: nothing opens it to wait for a
// writer (File > Open and the support file's preparation froze on such a file).
TEST_F(ZipTools, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.bri"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("device.bri"));
    // A link to a device that delivers zeros without end: code that reads until the end of the
    // file would never finish, and the link has to be followed to see that its target is no
    // regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = dir.filePath(QStringLiteral("folder.bri"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString password = ArchivePassword();
    const struct {
        const char* name;
        // Wraps a call so that true means it refused the file, whatever form its own answer has:
        // false, ArchiveNone or an empty string.
        std::function<bool(const QString&)> answersNo;
    } calls[] = {
        {"IsZipFile", [](const QString& f) { return !IsZipFile(f); }},
        {"GetProjectFileVersion",
            [](const QString& f) { return GetProjectFileVersion(f) == ArchiveNone; }},
        {"IsProjectFileAccepted",
            [](const QString& f) { return !IsProjectFileAccepted(f, false); }},
        {"GetZipComment", [](const QString& f) { return GetZipComment(f).isEmpty(); }},
        {"ZipContainsFile",
            [](const QString& f) { return !ZipContainsFile(f, QStringLiteral("project.dat")); }},
        {"TestZip", [&](const QString& f) { return !TestZip(f, password); }},
        {"ExtractZip",
            [&](const QString& f) {
                return ExtractZip(f, dir.filePath(QStringLiteral("out")), password).isEmpty();
            }},
        {"SetZipComment", [](const QString& f) { return !SetZipComment(f, QStringLiteral("x")); }},
    };
    for (const QString& file : {fifo, device, folder}) {
        for (const auto& call : calls) {
            SCOPED_TRACE(
                QStringLiteral("%1 on %2").arg(QLatin1String(call.name), file).toStdString());
            // The call runs in a thread of its own, so one that blocks shows up as a failure and
            // does not hang the whole test program.
            std::packaged_task<bool()> task([&] { return call.answersNo(file); });
            std::future<bool> answer = task.get_future();
            std::thread worker(std::move(task));
            // Noted before the rescue loop below, which would otherwise let a blocked call finish
            // and look as if it had been in time.
            const bool inTime = answer.wait_for(std::chrono::milliseconds(test::kStateWaitMs))
                == std::future_status::ready;
            // a call caught waiting on the pipe is set free by a writer that closes at once
            while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                // With O_NONBLOCK, opening a pipe for writing fails at once when nobody reads it,
                // so this cannot block in turn. When a reader waits, the open succeeds and the
                // close gives it end of file. The loop repeats because a call may open the pipe
                // more than once.
                const int writer
                    = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
            // The task refers to `call` and `file` of this round, so the thread must end before
            // the loop moves on; destroying a thread that was not joined would also end the
            // program.
            worker.join();
            EXPECT_TRUE(inTime) << "blocked";
            EXPECT_TRUE(answer.get());
        }
    }
}
