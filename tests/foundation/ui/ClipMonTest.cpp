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

using namespace albumen;

TEST(ClipboardMonitor, EveryMonitorHearsEveryChange)
{
    TClipboardMonitor first;
    TClipboardMonitor second;
    int firstNotices = 0;
    int secondNotices = 0;
    QObject* sender = nullptr;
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
    first.SetEnabled(true);
    first.SetEnabled(false);
    first.SetEnabled(true);
    QTest::qWait(20);
    EXPECT_EQ(firstNotices, 4);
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
    crash::CrashReporter::SetExceptionNotifyHandler({});
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(otherNotices, 3);
}

TEST(ClipboardMonitor, ChangeByAnotherProgramUnderARealXServer)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    const QString xclip = QStandardPaths::findExecutable("xclip");
    if (xvfbRun.isEmpty() || xclip.isEmpty())
        GTEST_SKIP() << "xvfb-run or xclip is not installed (Debian packages xvfb, xclip)";
    const QString text = QStringLiteral("Albumen clipboard %1 – Grüße").arg(::getpid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QString output;
    QString errors;
    int exitCode = -1;
    // Parallel starts may race for a free display number; another attempt takes the next one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(xvfbRun,
            {"-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", FOUNDATION_CHILD, "clipboard",
                text});
        ASSERT_TRUE(child.waitForStarted(10000));
        if (!child.waitForFinished(30000))
            child.kill(), child.waitForFinished(2000);
        output = QString::fromUtf8(child.readAllStandardOutput());
        errors = QString::fromUtf8(child.readAllStandardError());
        exitCode = child.exitCode();
        if (!errors.contains("Xvfb failed to start"))
            break;
    }
    EXPECT_EQ(exitCode, 0) << output.toStdString() << errors.toStdString();
    EXPECT_TRUE(output.contains("change:" + text)) << output.toStdString();
}
