/*
 * Burns to a pseudo-drive, an image file in a temporary folder, so that writing and comparing can
 * be tested without a disc. The fixture starts the burner and registers the image as a drive. The
 * tests hand its address, "stdio:" plus the path, to WriteAndVerify, then look at the image with
 * xorriso or damage it through the before-compare hook. Pseudo-drives and the hook are state
 * outside the fixture, so TearDown clears both. The last test limits threads in a forked child,
 * which reports through its exit code.
 */
#include "platform/burn/DiscBurner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "NoMoreThreads.h"

using namespace albumen::disc;

namespace {

// The generator fills whole 32-bit words and repeats them for the same seed.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// Standard error is appended to standard output, so a caller can search for a text without knowing
// which stream carried it. A program that does not start gives an empty string.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

class DiscBurner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here also skips the test body, but TearDown still runs, so it must work without a
        // started burner.
        if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
            GTEST_SKIP() << "xorriso is not installed";
        ASSERT_TRUE(Start());
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath(QStringLiteral("disc.iso"));
        // Drives left by an earlier test would stay listed; the tests take drives.last() to be
        // this image.
        ClearPseudoDrives();
        AddPseudoDrive(image);
    }
    void TearDown() override
    {
        ClearPseudoDrives();
        // A hook may capture the fixture, so it has to go before the fixture does, also when a
        // failed assertion leaves the test early.
        SetBeforeCompareHook({});
    }

    // The size doubles as the seed. The QFile is closed on return, so the bytes are in the file
    // before the caller passes the path on.
    QString file(const QString& name, qsizetype size)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(randomBytes(size, quint32(size)));
        return path;
    }

    QTemporaryDir dir;
    QString image;
    // Raised from the progress callback while WriteAndVerify is still running with a reference to
    // it.
    std::atomic_bool abort{false};
};

TEST_F(DiscBurner, WritesTheFileAndReadsItBackThroughTheDrive)
{
    const QList<DriveInfo> drives = ScanWriters();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.last().Address, QStringLiteral("stdio:") + image);
    EXPECT_TRUE(drives.last().Pseudo);
    EXPECT_EQ(CheckDrive(drives.last().Address), Readiness::Ready);

    // The odd 17 bytes make the size no multiple of the 2048-byte sector: 3145745 = 1536 * 2048 +
    // 17, so the last sector is only partly filled by the file.
    const QString order = file(QStringLiteral("Order - Summer Trip.zto"), 3 * 1024 * 1024 + 17);
    WriteRequest request{drives.last().Address, order, QStringLiteral("Order - Summer Trip.zto"),
        VolumeIdFor(QStringLiteral("Albumen Photo Book Order of the Summer Trip 2026"))};
    EXPECT_EQ(request.VolumeId.size(), 32);
    QList<Phase> phases;
    qint64 compared = 0;
    QString error;
    EXPECT_EQ(WriteAndVerify(
                  request,
                  [&](Phase phase, qint64 done, qint64) {
                      // Progress comes many times within a phase. Adding a phase only when it
                      // changes leaves the order of phases, and a return to an earlier one would
                      // show as a third entry.
                      if (phases.isEmpty() || phases.last() != phase)
                          phases << phase;
                      if (phase == Phase::Comparing)
                          compared = done;
                  },
                  abort, error),
        WriteResult::Done)
        << error.toStdString();
    EXPECT_EQ(phases, (QList<Phase>{Phase::Writing, Phase::Comparing}));
    // The last progress of the comparison must reach the file's full size, or part of the file
    // went uncompared.
    EXPECT_EQ(compared, QFile(order).size());

    // The disc as other tools see it; the ISO 9660 volume id in d-characters, cut to 32.
    EXPECT_TRUE(run(QStringLiteral("xorriso"),
        {QStringLiteral("-indev"), image, QStringLiteral("-ls"), QStringLiteral("/")})
                    .contains(QStringLiteral("'Order - Summer Trip.zto'")));
    // Counted with the spaces turned to underscores: 8 + 6 + 5 + 6 + 3 + 4 = 32, so the cut falls
    // right after "the " and the id ends in an underscore.
    EXPECT_TRUE(run(
        QStringLiteral("xorriso"), {QStringLiteral("-indev"), image, QStringLiteral("-pvd_info")})
                    .contains(QStringLiteral("Volume Id    : ALBUMEN_PHOTO_BOOK_ORDER_OF_THE_\n")));
    const QString extracted = dir.filePath(QStringLiteral("extracted.zto"));
    // xorriso copies from the image to the disk only with -osirrox switched on.
    run(QStringLiteral("xorriso"),
        {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), image,
            QStringLiteral("-extract"), QStringLiteral("/Order - Summer Trip.zto"), extracted});
    QFile a(order), b(extracted);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Compared as a bool, so a mismatch does not print two files of 3 MB.
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST_F(DiscBurner, DamageBeforeTheComparisonIsAWriteErrorAndAbortCancels)
{
    const QString order = file(QStringLiteral("order.zto"), 1024 * 1024);
    const QString drive = QStringLiteral("stdio:") + image;
    SetBeforeCompareHook([this](const QString&) {
        QFile disc(image);
        ASSERT_TRUE(disc.open(QIODevice::ReadWrite));
        // Counted back from the end of the image, where the data of the 1 MiB file lies, so the
        // damage hits the file's contents and not the directory before them.
        const qint64 middle = disc.size() - 512 * 1024;
        disc.seek(middle);
        QByteArray block = disc.read(16);
        // Inverting the bits changes each of the 16 bytes whatever its value was. Writing a
        // constant could leave some as they were.
        for (char& c : block)
            c = char(~c);
        // The read moved the position on by 16, so it is set back to overwrite the same bytes.
        disc.seek(middle);
        disc.write(block);
    });
    QString error;
    EXPECT_EQ(WriteAndVerify({drive, order, QStringLiteral("order.zto"), QStringLiteral("T")}, {},
                  abort, error),
        WriteResult::CompareError);
    EXPECT_FALSE(error.isEmpty());
    // The next write must end through the abort flag alone.
    SetBeforeCompareHook({});

    const QString big = file(QStringLiteral("big.zto"), 24 * 1024 * 1024);
    abort = false;
    EXPECT_EQ(WriteAndVerify(
                  {drive, big, QStringLiteral("big.zto"), QStringLiteral("T")},
                  [this](Phase, qint64 done, qint64) {
                      // Waits for the first progress above zero, so the cancel arrives with
                      // writing under way and most of the 24 MiB still to come.
                      if (done > 0)
                          abort = true;
                  },
                  abort, error),
        WriteResult::Cancelled);
}

// Outside the fixture, so it needs no xorriso and calls Start itself. A real writer in the machine
// passes too: the loop only refuses pseudo-drives.
TEST(DiscBurnerDrives, WithoutPseudoDrivesThisMachineHasNoWriter)
{
    ClearPseudoDrives();
    if (!Start())
        GTEST_SKIP() << "libburn does not start here";
    for (const DriveInfo& drive : ScanWriters())
        EXPECT_FALSE(drive.Pseudo);
    // A short id keeps its lower case here; the capitals seen above are in the volume id read from
    // the image.
    EXPECT_EQ(VolumeIdFor(QStringLiteral("short")), QStringLiteral("short"));
}

} // namespace

// Where libburn cannot make the thread its scan runs in (a thread or address-space limit),
// its scan never reports done: the wait for it ends all the same, the scan said unfinished
// and the pseudo-drives listed.
TEST_F(DiscBurner, AScanThatCannotRunEndsWhenItsWaitIsOver)
{
    // The limit is set in a child so that the test process can still make threads. The child
    // leaves through _exit, which skips the destructors of its copy of the fixture and so keeps
    // the parent's temporary folder.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        if (!albumen::test::NoMoreThreadsForThisUser())
            ::_exit(90);
        // Starts as true, so that reading false afterwards proves the scan set it.
        bool complete = true;
        const auto started = std::chrono::steady_clock::now();
        const QList<DriveInfo> drives = ScanWriters(std::chrono::milliseconds(500), &complete);
        const auto waited = std::chrono::steady_clock::now() - started;
        if (complete)
            ::_exit(91);
        if (drives.isEmpty() || !drives.last().Pseudo)
            ::_exit(92);
        ::_exit(waited < std::chrono::seconds(5) ? 0 : 93);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that hangs is ended by its 30-second alarm, which shows here as a signal instead of
    // an exit code. Codes 90 to 93 name the step that failed.
    ASSERT_TRUE(WIFEXITED(status)) << "the scan never ended (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
