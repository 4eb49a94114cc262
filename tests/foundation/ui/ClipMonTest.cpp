/*
 * Checks that clipboard monitors report changes through their OnChange callbacks, with notices
 * arriving while the event loop runs. The first two tests change the clipboard in this process and
 * count notices after a short wait that lets the loop deliver them. The last starts a child
 * program under a virtual X server and judges it by its exit code and printed output.
 */
#include "foundation/ui/ClipMon.h"
#include "platform/crash/CrashReporter.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

#include "TestSupport.h"

using namespace albumen;

TEST(ClipboardMonitor, EveryMonitorHearsEveryChange)
{
    TClipboardMonitor first;
    TClipboardMonitor second;
    int firstNotices = 0;
    int secondNotices = 0;
    QObject* sender = nullptr;
    // Set after construction, yet the joining notice still reaches it, because that notice is
    // delivered during the wait below.
    first.OnChange = [&](QObject* from) {
        sender = from;
        ++firstNotices;
    };
    second.OnChange = [&](QObject*) { ++secondNotices; };
    // Joining reports once at once.
    QTest::qWait(20);
    EXPECT_EQ(firstNotices, 1);
    EXPECT_EQ(secondNotices, 1);
    EXPECT_EQ(sender, &first);

    QGuiApplication::clipboard()->setText("first text");
    QGuiApplication::clipboard()->setText("second text");
    QTest::qWait(20);
    EXPECT_EQ(firstNotices, 3);
    EXPECT_EQ(secondNotices, 3);

    // Off: nothing; on again: one notice at once, then every change again.
    first.SetEnabled(false);
    QGuiApplication::clipboard()->setText("unseen");
    QTest::qWait(20);
    EXPECT_EQ(firstNotices, 3);
    EXPECT_EQ(secondNotices, 4);
    // Three switches with no event loop turn between them must add a single notice, taking the
    // count from 3 to 4.
    first.SetEnabled(true);
    first.SetEnabled(false);
    first.SetEnabled(true);
    QTest::qWait(20);
    EXPECT_EQ(firstNotices, 4);
    // Emptying the clipboard counts as a change too, so both monitors reach 5.
    QGuiApplication::clipboard()->clear();
    QTest::qWait(20);
    EXPECT_EQ(firstNotices, 5);
    EXPECT_EQ(secondNotices, 5);
}

TEST(ClipboardMonitor, AHandlerThatRaisesBreaksNothing)
{
    int reported = 0;
    crash::CrashReporter::SetExceptionNotifyHandler(
        [&](const crash::CrashRecord& record, const QStringList&) {
            EXPECT_EQ(record.message, "paste state failed");
            ++reported;
        });
    TClipboardMonitor raising;
    TClipboardMonitor other;
    int otherNotices = 0;
    raising.OnChange = [](QObject*) { throw std::runtime_error("paste state failed"); };
    other.OnChange = [&](QObject*) { ++otherNotices; };
    QTest::qWait(20);
    QGuiApplication::clipboard()->setText("raise");
    QGuiApplication::clipboard()->setText("again");
    QTest::qWait(20);
    // The handler holds the local count by reference, so it must be removed before this test
    // returns.
    crash::CrashReporter::SetExceptionNotifyHandler({});
    // One notice for joining plus two text changes makes 3, for the raising monitor and its
    // neighbour alike.
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(otherNotices, 3);
}

TEST(ClipboardMonitor, ChangeByAnotherProgramUnderARealXServer)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    const QString xclip = QStandardPaths::findExecutable("xclip");
    if (xvfbRun.isEmpty() || xclip.isEmpty())
        GTEST_SKIP() << "xvfb-run or xclip is not installed (Debian packages xvfb, xclip)";
    // The process id makes the text differ between runs, and the dash and umlaut show that
    // non-ASCII characters survive the trip.
    const QString text = QStringLiteral("Albumen clipboard %1 – Grüße").arg(::getpid());
    const test::ChildRun run = test::RunUnderXvfb(
        FOUNDATION_CHILD, {"clipboard", text}, QStringLiteral("1024x768x24"), 30000);
    const QString& output = run.output;
    const QString& errors = run.errors;
    const int exitCode = run.exitCode;
    EXPECT_EQ(exitCode, 0) << output.toStdString() << errors.toStdString();
    EXPECT_TRUE(output.contains("change:" + text)) << output.toStdString();
}
