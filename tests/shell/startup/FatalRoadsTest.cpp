/*
 * Kills small programs by a null write and by std::terminate, then plays the next start over the
 * reports they left behind. Each test calls crashTwice, whose death tests run the fault in a child
 * process; parent and child share a temporary folder whose path travels in an environment
 * variable. The first test reads and packs a report. The others give OfferPendingCrashReports a
 * hook with scripted answers and a replaced sender, and check that no report stays pending.
 */
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/crash/CrashReporter.h"
#include "shell/startup/CrashHook.h"
#include "shell/startup/CrashReports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <exception>

#include "LoopbackServers.h"

namespace albumen::test {
namespace {

// A death test's child inherits the environment, so this variable carries the parent's folder into
// it.
constexpr const char* kFolderVariable = "ALBUMEN_FATAL_ROAD_FOLDER";

void dereferenceNull()
{
    // Through a volatile pointer: the compiler must not turn the store into a trap of its own.
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

void callTerminate()
{
    std::terminate();
}

// A program of its own: the debug folder, the hook and the reporter as the program sets
// them up, then the fault.
void runFaultingProgram(void (*fault)())
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    // The paths come first, because the log and the reports are expected beneath them: the log
    // side under wtmp/debug, the waiting reports under app/crashreports.
    ClearVirtualPaths();
    RegisterVirtualPath(
        QStringLiteral("wtmp"), folder + QStringLiteral("/wtmp"), VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("_application"), folder + QStringLiteral("/app"), VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("_ini"), folder + QStringLiteral("/user.ini"));
    DebugLogInit();
    // The first test looks for this text in the report's debug.log, which shows that the log
    // travels with the report.
    DebugLog(QStringLiteral("before the fault"));
    InstallCrashHook();
    crash::CrashReporter::Install();
    // Neither fault comes back. If one did, EXPECT_EXIT would fail because the statement had not
    // ended the process.
    fault();
}

QString readText(const QString& name)
{
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
    // contains check in the caller.
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class FatalRoads : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary again for each death test, so this code runs in
    // the child too. There the variable is already set, ownsVariable stays false, and the child's
    // own temporary folder goes unused.
    void SetUp() override
    {
        ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
        // The death test's child runs this again and must find the parent's folder.
        if (qEnvironmentVariableIsEmpty(kFolderVariable)) {
            ASSERT_TRUE(temp.isValid());
            // Written in the local 8-bit encoding because qEnvironmentVariable decodes it that
            // way.
            qputenv(kFolderVariable, temp.path().toLocal8Bit());
            ownsVariable = true;
        }
        folder = qEnvironmentVariable(kFolderVariable);
        pendingRoot = folder + QStringLiteral("/app/crashreports");
    }
    void TearDown() override
    {
        // Left set, the variable would send the next test in this process to a folder that has
        // been deleted along with its QTemporaryDir.
        if (ownsVariable)
            qunsetenv(kFolderVariable);
        // The senders capture locals of their test by reference, so none may stay registered for
        // the next test.
        SetCrashReportSender({});
    }

    // Both fatal roads, one after the other: two reports wait.
    void crashTwice()
    {
        // The order matters: the first test reads report 0 as the signal's and report 1 as the
        // terminate's. The empty pattern accepts whatever the child prints.
        EXPECT_EXIT(runFaultingProgram(dereferenceNull), ::testing::KilledBySignal(SIGSEGV), "");
        EXPECT_EXIT(runFaultingProgram(callTerminate), ::testing::KilledBySignal(SIGABRT), "");
        ASSERT_EQ(PendingReports(pendingRoot).size(), 2);
    }

    QTemporaryDir temp;
    bool ownsVariable = false;
    QString folder;
    QString pendingRoot;
};

TEST_F(FatalRoads, ASignalAndATerminateLeaveTheirReportsForTheNextStart)
{
    crashTwice();
    const QStringList reports = PendingReports(pendingRoot);
    const QString signalLog = readText(reports[0] + QStringLiteral("/eurekalog.elf"));
    const QString terminateLog = readText(reports[1] + QStringLiteral("/eurekalog.elf"));
    EXPECT_TRUE(signalLog.contains(QStringLiteral("Class: SIGSEGV"))) << signalLog.toStdString();
    EXPECT_TRUE(terminateLog.contains(QStringLiteral("Kind: terminate")))
        << terminateLog.toStdString();
    EXPECT_TRUE(readText(reports[0] + QStringLiteral("/debug.log"))
                    .contains(QStringLiteral("before the fault")));
    EXPECT_EQ(PendingReportEvent(reports[0]).className, QStringLiteral("SIGSEGV"));
    // Moved, not left behind in the debug folder that the next start empties.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/wtmp/debug/eurekalog.elf")));

    const QString zipFile = folder + QStringLiteral("/packed.zip");
    QStringList files;
    for (const QFileInfo& info : QDir(reports[0]).entryInfoList(QDir::Files))
        files << info.absoluteFilePath();
    ASSERT_TRUE(PackCrashReport(files, zipFile));
    // An outside tool reads the archive, so the packing code is not checked by itself. If unzip
    // cannot be started, the wait returns false and the test ends there.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zipFile});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(QStringLiteral("eurekalog.elf"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("debug.log"))) << listing.toStdString();
}

// The next start's question, answered by the test.
struct Answers {
    int asked = 0;
    // The mask handed back by the send question: 1 lets the report go out, 0 declines it.
    int ticked = 1;
    // The functions capture this object, so it must outlive every use of the hook they are given
    // to. Fields may still change after the call, since they are read when a question is asked.
    TCrashHookDialogs dialogs()
    {
        TCrashHookDialogs d = DefaultCrashHookDialogs();
        d.text = [](const QString& key) { return key; };
        d.title = [] { return QStringLiteral("Albumen"); };
        d.askSend = [this](const QString&, const QString&, int& mask) {
            ++asked;
            mask = ticked;
            // The answer is OK even with nothing ticked, so the mask alone decides about sending.
            return int(mrOk);
        };
        d.showWait = [](const QString&, const QString&) {};
        d.closeWait = [] {};
        d.isUpdateAvailable = [] {
            ADD_FAILURE() << "no update question on the next start";
            return false;
        };
        return d;
    }
};

TEST_F(FatalRoads, TheNextStartAsksOnceAndSendsTheReportToTheServer)
{
    ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
    crashTwice();
    LoopbackServers servers;
    ASSERT_EQ(servers.start(), QString());
    TFtpServiceSettings service;
    service.Server = QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort());
    service.User = QString::fromLatin1(LoopbackServers::kUser);
    service.Password = QString::fromLatin1(LoopbackServers::kPassword);
    QStringList copies;
    // Copies the archive before uploading it, so that the test has bytes of its own to compare,
    // whatever becomes of the original.
    SetCrashReportSender([&](const QString& zipFile) {
        const QString copy = servers.scratch() + QLatin1Char('/') + QFileInfo(zipFile).fileName();
        QFile::copy(zipFile, copy);
        copies << copy;
        return UploadCrashReport(zipFile, service);
    });
    Answers answers;
    TCrashHook hook;
    hook.Dialogs = answers.dialogs();
    OfferPendingCrashReports(hook, pendingRoot);
    EXPECT_EQ(answers.asked, 2);
    ASSERT_EQ(copies.size(), 2);
    for (const QString& copy : copies) {
        QProcess cmp;
        // The exit code of cmp is 0 just when both files are equal byte for byte. The upload is
        // expected under the archive's own file name.
        cmp.start(QStringLiteral("cmp"),
            {copy, servers.root() + QLatin1Char('/') + QFileInfo(copy).fileName()});
        ASSERT_TRUE(cmp.waitForFinished(10000));
        EXPECT_EQ(cmp.exitCode(), 0) << copy.toStdString();
    }
    EXPECT_TRUE(PendingReports(pendingRoot).isEmpty());
    OfferPendingCrashReports(hook, pendingRoot);
    EXPECT_EQ(answers.asked, 2) << "each report is offered once";
}

TEST_F(FatalRoads, UntickedNothingIsSentAndNothingStaysPending)
{
    crashTwice();
    int sent = 0;
    SetCrashReportSender([&](const QString&) {
        ++sent;
        return true;
    });
    Answers answers;
    // Declining must still clear the waiting reports, or the same question would return at each
    // start.
    answers.ticked = 0;
    TCrashHook hook;
    hook.Dialogs = answers.dialogs();
    OfferPendingCrashReports(hook, pendingRoot);
    EXPECT_EQ(answers.asked, 2);
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(PendingReports(pendingRoot).isEmpty());
}

TEST_F(FatalRoads, WithoutAServerTheReportIsDroppedWithoutHanging)
{
    crashTwice();
    TFtpServiceSettings service;
    // A port with no listener makes the connection fail, and the failed report must be dropped as
    // well.
    service.Server = QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort());
    service.User = QStringLiteral("nobody");
    SetCrashReportSender(
        [&](const QString& zipFile) { return UploadCrashReport(zipFile, service); });
    Answers answers;
    TCrashHook hook;
    hook.Dialogs = answers.dialogs();
    QElapsedTimer timer;
    timer.start();
    OfferPendingCrashReports(hook, pendingRoot);
    EXPECT_EQ(answers.asked, 2);
    // Two reports may each use up one connect timeout; the 10000 milliseconds on top allow for
    // packing and a slow machine.
    EXPECT_LT(timer.elapsed(), 2 * kCrashReportConnectTimeout + 10000);
    EXPECT_TRUE(PendingReports(pendingRoot).isEmpty());
}

} // namespace
} // namespace albumen::test
