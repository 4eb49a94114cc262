// Scenarios on a real X server: xvfb-run starts one for the child program, which drives
// itself with xdotool and prints what happened.

#include <QProcess>
#include <QStandardPaths>

#include "TestSupport.h"

namespace albumen {
namespace {

struct ChildRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the child under a fresh X server, or skips saying what is missing.
ChildRun runUnderXvfb(const QStringList& arguments)
{
    ChildRun run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Parallel starts may race for a free display number; another attempt takes the next.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStandardPaths::findExecutable("xvfb-run"),
            QStringList{"-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", CONTROLS_CHILD}
                + arguments);
        if (!child.waitForStarted(10000))
            continue;
        if (!child.waitForFinished(40000))
            child.kill(), child.waitForFinished(2000);
        run.output = QString::fromUtf8(child.readAllStandardOutput());
        run.errors = QString::fromUtf8(child.readAllStandardError());
        run.exitCode = child.exitCode();
        if (!run.errors.contains("Xvfb failed to start"))
            break;
    }
    return run;
}

#define REQUIRE_XVFB_AND_XDOTOOL()                                                                 \
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()                                       \
        || QStandardPaths::findExecutable("xdotool").isEmpty())                                    \
    GTEST_SKIP() << "xvfb-run or xdotool is not installed (Debian packages xvfb, xdotool)"

TEST(DropDownUnderX, AClickOutsideCancelsAndDoesNotReachTheWindowBelow)
{
    REQUIRE_XVFB_AND_XDOTOOL();
    const ChildRun run = runUnderXvfb({"dropdown-outside"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains("result:2 clicks:0")) << run.output.toStdString();
}

TEST(DropDownUnderX, ADragFromInsideReleasedOutsideKeepsItOpen)
{
    REQUIRE_XVFB_AND_XDOTOOL();
    const ChildRun run = runUnderXvfb({"dropdown-drag"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains("open-after-drag:1")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("result:1 clicks:0")) << run.output.toStdString();
}

} // namespace
} // namespace albumen
