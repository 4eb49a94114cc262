/*
 * Hands exceptions and handled errors to CrashReporter and checks what comes out. An error becomes
 * a CrashRecord, the attached-files handler adds file names for it, and the notify handler then
 * gets the record with those names, while a log is written to the crash folder. Handlers and
 * folder are static settings of the reporter, so the tests that change them use a fixture that
 * resets them.
 */
#include "platform/crash/CrashReporter.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace albumen::crash;

namespace {

// Not derived from std::exception, so it has no what(): its record keeps the class name and an
// empty message.
struct PhotoError {
    int code;
};

class CrashDispatch : public ::testing::Test {
protected:
    // The handlers capture locals of the test by reference, and a later report would call into
    // variables that are gone.
    void TearDown() override
    {
        CrashReporter::SetAttachedFilesHandler({});
        CrashReporter::SetExceptionNotifyHandler({});
        CrashReporter::SetCrashFolder({});
    }
};

} // namespace

TEST(CrashRecord, ClassNameAndMessageOfTheException)
{
    CrashRecord record = CrashReporter::RecordFor(
        std::make_exception_ptr(std::out_of_range("index 7")), CrashKind::Exception);
    EXPECT_EQ(record.className, "std::out_of_range");
    EXPECT_EQ(record.message, "index 7");
    EXPECT_TRUE(record.mainThread);
    EXPECT_EQ(record.threadName, "main");
    EXPECT_TRUE(record.backtrace.startsWith("#0 "));

    record = CrashReporter::RecordFor(std::make_exception_ptr(PhotoError{3}), CrashKind::Exception);
    EXPECT_EQ(record.className, "(anonymous namespace)::PhotoError");
    EXPECT_TRUE(record.message.isEmpty());

    // A terminate without an exception has no class to name, so "std::terminate" takes its place.
    record = CrashReporter::RecordFor(nullptr, CrashKind::Terminate);
    EXPECT_EQ(record.className, "std::terminate");

    record.message = "text";
    const QString text = CrashReporter::LogText(record);
    EXPECT_TRUE(text.startsWith(
        "Albumen crash report\nKind: terminate\nClass: std::terminate\nMessage: text\n"));
    EXPECT_TRUE(text.contains("\nBacktrace:\n#0 "));
}

TEST_F(CrashDispatch, HandlersRunInOrderAndAFailingOneStopsNothing)
{
    QTemporaryDir folder;
    CrashReporter::SetCrashFolder(folder.path() + "/");
    // The slash at the end of the folder set above is dropped.
    EXPECT_EQ(CrashReporter::CrashFolder(), folder.path());
    QStringList calls;
    CrashReporter::SetAttachedFilesHandler([&](const CrashRecord& record, QStringList& files) {
        calls.append("files:" + record.message);
        files.append("a.log");
        // Thrown after the file was added: "a.log" must stay in the list and the notify handler
        // must still run.
        throw std::runtime_error("gathering failed");
    });
    CrashReporter::SetExceptionNotifyHandler(
        [&](const CrashRecord& record, const QStringList& files) {
            calls.append("notify:" + files.join(',') + ":" + QString::number(int(record.kind)));
        });
    CrashReporter::HandleException(std::make_exception_ptr(std::runtime_error("from a slot")));
    CrashReporter::ReportHandledError("handled");
    // The number at the end is the record's kind: 0 for the exception, 3 for the handled error. No
    // event loop runs before this check, so on the main thread the handlers are called directly.
    EXPECT_EQ(calls,
        QStringList({"files:from a slot", "notify:a.log:0", "files:handled", "notify:a.log:3"}));
    QFile log(folder.path() + "/eurekalog.elf");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        log.readAll().contains("Kind: handled error\nClass: general error\nMessage: handled\n"));
}

TEST_F(CrashDispatch, ExceptionsOfOtherThreadsAreGatheredOnTheMainThread)
{
    QThread* gatheringThread = nullptr;
    CrashRecord seen;
    CrashReporter::SetAttachedFilesHandler([&](const CrashRecord& record, QStringList&) {
        gatheringThread = QThread::currentThread();
        seen = record;
    });
    std::unique_ptr<QThread> worker(QThread::create([] {
        try {
            throw std::runtime_error("in the transfer thread");
        } catch (...) {
            CrashReporter::HandleException(std::current_exception());
        }
    }));
    // Set before the start, because QThread takes the thread's name from the object name as it
    // starts.
    worker->setObjectName("transfer");
    worker->start();
    // Blocks the main thread without running its events, so HandleException in the worker must
    // return without waiting for the handler.
    worker->wait();
    // Runs the event loop, which lets the main thread take up the worker's report.
    QTest::qWait(20);
    EXPECT_EQ(gatheringThread, QThread::currentThread());
    // The record describes the thread that threw, although the handler ran on the main one.
    EXPECT_FALSE(seen.mainThread);
    EXPECT_EQ(seen.threadName, "transfer");
    EXPECT_EQ(seen.message, "in the transfer thread");
}

TEST(CrashScreenshot, ProgramWindowsWhenTheScreenCannotBeRead)
{
    QLabel window("Screenshot");
    window.resize(120, 40);
    window.show();
    // Gives the window's show and paint events time to be handled before the picture is taken.
    QTest::qWait(20);
    QTemporaryDir folder;
    ASSERT_TRUE(CrashReporter::SaveScreenshot(folder.path() + "/screenshot.png"));
    const QImage image(folder.path() + "/screenshot.png");
    EXPECT_FALSE(image.isNull());
    // At least the window's width, since the picture may hold more than this window.
    EXPECT_GE(image.width(), 120);
}

TEST(CrashInstall, InstallAndUninstallAreIdempotent)
{
    CrashReporter::Install();
    // A second call in the same state must change nothing, and the test ends uninstalled so that
    // later tests run without the reporter.
    CrashReporter::Install();
    EXPECT_TRUE(CrashReporter::Installed());
    CrashReporter::Uninstall();
    CrashReporter::Uninstall();
    EXPECT_FALSE(CrashReporter::Installed());
}
