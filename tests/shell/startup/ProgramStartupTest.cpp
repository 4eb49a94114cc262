/*
 * Checks the order of the start-up steps, the time the splash is held and the treatment of
 * arguments, without opening a window. RecordedStart supplies the steps for RunProgramStartup:
 * they write to a journal, and creating the main window or processing events moves a made-up
 * clock, so order and times can be compared exactly. The other tests call HoldSplash and the
 * argument functions directly, partly on temporary files.
 */
#include "shell/startup/ProgramStartup.h"
#include "shell/startup/SplashHold.h"
#include "shell/startup/StartupArguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace albumen::test {
namespace {

// Steps that write what they do into a journal, on a clock the test moves.
struct RecordedStart {
    QStringList journal;
    // Milliseconds. Nothing but the steps and the test itself moves it, so no test waits in real
    // time.
    qint64 now = 0;
    TStartupOutcome checks{true, secNormal, TStartupStop::None};
    int updateResult = 0;
    bool updateWanted = true;
    bool splashWanted = true;
    bool splashWorks = true;
    qint64 mainWindowMilliseconds = 1200;
    bool mainWindowThrows = false;
    // -1 means that the step has not run.
    qint64 splashFreedAt = -1;
    qint64 loopStartedAt = -1;
    bool splashShownWhileLoop = false;

    // The steps capture this object, so it must outlive the run. They read the fields when they
    // are called, not when they are made.
    TProgramStartupSteps steps()
    {
        TProgramStartupSteps s;
        s.runChecks = [this] {
            journal << QStringLiteral("checks");
            return checks;
        };
        s.offerPendingReports = [this] { journal << QStringLiteral("pending"); };
        s.updateWanted = [this] { return updateWanted; };
        s.startupUpdate = [this] {
            journal << QStringLiteral("update");
            return updateResult;
        };
        s.clock = [this] { return now; };
        s.splashWanted = [this] { return splashWanted; };
        s.showSplash = [this] {
            journal << QStringLiteral("splash");
            return splashWorks;
        };
        s.createMainWindow = [this] {
            journal << QStringLiteral("main window");
            // The time passes before the exception too, as in a window that fails late in its
            // construction.
            now += mainWindowMilliseconds;
            if (mainWindowThrows)
                throw std::runtime_error("no room for the window");
        };
        s.processEvents = [this](int milliseconds) {
            // A wait of zero would leave this clock standing, and a loop that waits for the hold
            // to end would never finish.
            EXPECT_GT(milliseconds, 0);
            now += milliseconds;
        };
        s.freeSplash = [this] {
            journal << QStringLiteral("splash freed");
            splashFreedAt = now;
        };
        s.runLoop = [this] {
            journal << QStringLiteral("loop");
            loopStartedAt = now;
            // Taken inside the loop step, to catch a splash that still counts as shown when the
            // loop begins.
            splashShownWhileLoop = StartupSplashShown();
            return 0;
        };
        s.log = [this](const QString& line) { journal << QStringLiteral("log: ") + line; };
        return s;
    }
};

TEST(ProgramStartup, StepsRunInOrderAndTheSplashComesBetweenUpdateAndMainWindow)
{
    RecordedStart start;
    EXPECT_EQ(RunProgramStartup(start.steps()), 0);
    EXPECT_EQ(start.journal,
        (QStringList{
            "checks", "pending", "update", "splash", "main window", "splash freed", "loop"}));
    EXPECT_FALSE(start.splashShownWhileLoop);
}

TEST(ProgramStartup, AFailedCheckEndsWithItsCodeBeforeAnythingElse)
{
    // Two of these stops end with secNormal, the code of an ordinary end, so the exit code alone
    // cannot show that the start stopped. The journal with nothing but the checks does.
    const struct {
        TStartupStop stop;
        int code;
    } cases[] = {
        {TStartupStop::HandedOver, secNormal},
        {TStartupStop::DataIntegrity, secDataIntegrity},
        {TStartupStop::Environment, secEnvironment},
        {TStartupStop::ReferencePrinter, secReferencePrinter},
        {TStartupStop::SystemRequirements, secNormal},
    };
    for (const auto& c : cases) {
        RecordedStart start;
        start.checks = TStartupOutcome{false, c.code, c.stop};
        EXPECT_EQ(RunProgramStartup(start.steps()), c.code) << int(c.stop);
        EXPECT_EQ(start.journal, QStringList{"checks"}) << int(c.stop);
    }
}

TEST(ProgramStartup, UpdateWindowCancelEndsWithZeroAndNoMainWindow)
{
    RecordedStart start;
    start.updateResult = 2;
    EXPECT_EQ(RunProgramStartup(start.steps()), 0);
    EXPECT_EQ(start.journal, (QStringList{"checks", "pending", "update"}));

    // Of the results tried, 2 ends the start and 0, 1 and 6 go on to the main window. A fresh
    // record for each keeps the journals apart.
    for (int result : {0, 1, 6}) {
        RecordedStart other;
        other.updateResult = result;
        RunProgramStartup(other.steps());
        EXPECT_TRUE(other.journal.contains(QStringLiteral("main window"))) << result;
    }
}

TEST(ProgramStartup, AutostartSwitchesSkipUpdateWindowAndSplash)
{
    RecordedStart start;
    start.updateWanted = false;
    start.splashWanted = false;
    EXPECT_EQ(RunProgramStartup(start.steps()), 0);
    EXPECT_EQ(start.journal, (QStringList{"checks", "pending", "main window", "loop"}));
    // No splash, no wait: the loop starts as soon as the window is built.
    EXPECT_EQ(start.loopStartedAt, 1200);
}

TEST(ProgramStartup, SplashIsHeldForThreeSecondsFromItsRequest)
{
    // The hold runs alongside the building of the window. After 1200 milliseconds of building,
    // 1800 are still waited; after 4000 nothing is added and the splash goes at once.
    const struct {
        qint64 mainWindow;
        qint64 freedAt;
    } cases[] = {{1200, 3000}, {2999, 3000}, {3000, 3000}, {4000, 4000}};
    for (const auto& c : cases) {
        RecordedStart start;
        // A clock that does not begin at zero shows that the hold counts from the request: with a
        // window of 1200 the splash is freed at 3500.
        start.now = 500; // the start tick is taken just before the splash
        start.mainWindowMilliseconds = c.mainWindow;
        RunProgramStartup(start.steps());
        EXPECT_EQ(start.splashFreedAt - 500, c.freedAt) << c.mainWindow;
    }
    // A splash that could not be made is no splash: nothing to wait for, nothing to free.
    RecordedStart failed;
    failed.splashWorks = false;
    RunProgramStartup(failed.steps());
    EXPECT_EQ(failed.loopStartedAt, 1200);
    EXPECT_FALSE(failed.journal.contains(QStringLiteral("splash freed")));
}

TEST(ProgramStartup, SplashHoldSurvivesAClockBeyondThirtyTwoBits)
{
    // A tick counter of 32 bits wraps after 49.7 days; the monotonic clock does not.
    qint64 now = (qint64(1) << 32) - 1000;
    const qint64 start = now;
    int rounds = 0;
    HoldSplash([&] { return now - start; },
        [&](int milliseconds) {
            now += milliseconds;
            ++rounds;
        });
    EXPECT_EQ(now - start, kSplashHoldMilliseconds);
    // More than one round means that the wait is cut into slices, with events handled in between.
    EXPECT_GT(rounds, 1);
    // An elapsed time below zero counts as zero: the full hold remains, not 5 milliseconds more.
    EXPECT_EQ(SplashRemainingMilliseconds(-5), kSplashHoldMilliseconds);
}

TEST(ProgramStartup, AnExceptionOutOfTheMainWindowFreesTheSplashAndEndsNonZero)
{
    RecordedStart start;
    start.mainWindowThrows = true;
    EXPECT_EQ(RunProgramStartup(start.steps()), kExitStartupException);
    ASSERT_GE(start.journal.size(), 6);
    // Four entries come first: checks, pending, update and splash. The window and the freeing of
    // the splash are therefore entries 4 and 5, and the log line follows them.
    EXPECT_EQ(start.journal.mid(4, 2), (QStringList{"main window", "splash freed"}));
    EXPECT_TRUE(start.journal.last().startsWith(QStringLiteral("log: Startup")));
    EXPECT_TRUE(start.journal.last().contains(QStringLiteral("no room for the window")));
    EXPECT_FALSE(start.journal.contains(QStringLiteral("loop")));
    EXPECT_FALSE(StartupSplashShown());
}

TEST(StartupArguments, OnlyAZeroSwitchesAStepOff)
{
    // The value is compared as text, neither trimmed nor turned into a number, so "00" and " 0"
    // leave the step on, as does an empty value.
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"0", false}, {"00", true}, {"", true}, {"1", true}, {" 0", true}, {"no", true}};
    for (const auto& c : cases)
        EXPECT_EQ(AutostartStepOn(QString::fromLatin1(c.value)), c.on) << c.value;
}

TEST(StartupArguments, FirstArgumentKinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The capital letters show that the ending is matched without regard to case. An ini file must
    // also exist to count as autostart, while Trip.BRI is a project by its name alone, since it is
    // never created.
    const QString upper = dir.filePath(QStringLiteral("START.INI"));
    QFile file(upper);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[autostart]\r\nsplash=0\r\n");
    file.close();
    EXPECT_EQ(ClassifyStartArgument(QString()), TStartArgument::None);
    EXPECT_EQ(ClassifyStartArgument(upper), TStartArgument::Autostart);
    EXPECT_EQ(
        ClassifyStartArgument(dir.filePath(QStringLiteral("missing.ini"))), TStartArgument::Other);
    EXPECT_EQ(
        ClassifyStartArgument(dir.filePath(QStringLiteral("Trip.BRI"))), TStartArgument::Project);
    EXPECT_EQ(
        ClassifyStartArgument(dir.filePath(QStringLiteral("photo.jpg"))), TStartArgument::Other);
}

TEST(StartupArguments, HandedOverFilesBecomeAbsolute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Ferien Åland – Ελλάδα.bri")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString before = QDir::currentPath();
    // Relative names are resolved against the current folder, so both calls must happen before it
    // is set back. The folder belongs to the whole process, and dir is removed at the end of the
    // test.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList handed
        = HandOverArguments({QStringLiteral("Ferien Åland – Ελλάδα.bri"), QStringLiteral("x")});
    const QStringList missing = HandOverArguments({QStringLiteral("nothing.bri")});
    QDir::setCurrent(before);
    // An existing file becomes an absolute path, which stays valid in an instance with another
    // current folder. Names without a file behind them pass through unchanged.
    EXPECT_EQ(handed.value(0), file.fileName());
    EXPECT_EQ(handed.value(1), QStringLiteral("x"));
    EXPECT_EQ(missing.value(0), QStringLiteral("nothing.bri"));
}

} // namespace
} // namespace albumen::test
