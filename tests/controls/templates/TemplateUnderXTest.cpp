// The template box on a real X server. TemplateUnderX.Scenarios starts this test program
// again under xvfb-run with the xcb platform and runs the TemplateOnX suite there; xdotool
// plays the user: clicks with and without Ctrl, and the wheel.

#include "controls/templates/TemplateBox.h"

#include "foundation/files/ZTVirtualPath.h"

#include "TemplateFixtures.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace albumen;
using namespace albumen::test;

// The parent half of the test: it only starts the child and judges it by its exit code and its
// output.
TEST(TemplateUnderX, Scenarios)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfbRun.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (Debian packages xvfb, xdotool)";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The TemplateOnX fixture skips itself unless this variable is set.
    environment.insert("ALBUMEN_TEMPLATE_ON_X", "1");
    // The filter leaves this test out of the child's run, so the program does not start itself
    // again and again.
    const ChildRun run = RunUnderXvfb(QCoreApplication::applicationFilePath(),
        {"--gtest_filter=TemplateOnX.*"}, QStringLiteral("1024x768x24"), 60000, environment);
    const QString output = run.output + run.errors;
    const int exitCode = run.exitCode;
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    // An exit code of 0 is not enough, since a run that skips its test also returns 0. The count
    // must be raised when TemplateOnX gains a test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

namespace {

// Waits for xdotool to finish, so commands take effect in the order given. The box sees the input
// only once events are processed, as settle() does.
void runXdotool(const QStringList& arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// Processes events for the whole time and does not stop at the first empty queue, because X input
// arrives from another process with some delay.
void settle(int milliseconds = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Takes screen coordinates. "--sync" waits until the pointer has moved, so the click lands on the
// target, and Ctrl is released afterwards or it would still be held for the next click.
void clickTemplateAt(QPoint global, bool control = false)
{
    runXdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    if (control)
        runXdotool({"keydown", "ctrl"});
    runXdotool({"click", "1"});
    if (control)
        runXdotool({"keyup", "ctrl"});
    settle();
}

class TemplateOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both conditions are needed: on an ordinary X desktop the variable is missing, and the
        // test does not take over the user's pointer.
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariableIsEmpty("ALBUMEN_TEMPLATE_ON_X"))
            GTEST_SKIP() << "runs on the X server that TemplateUnderX.Scenarios starts";
        ASSERT_TRUE(dir.isValid());
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("_layout"), dir.path());
        // Zero-padded numbers make name order equal to index order, so index 1 is "lt_01". Thirty
        // templates in three columns fill ten rows, more than the window shows, which gives the
        // wheel something to scroll.
        for (int i = 0; i < 30; ++i)
            writeTemplate(dir.path(), QStringLiteral("lt_%1").arg(i, 2, 10, QLatin1Char('0')),
                {QStringLiteral("A"), QStringLiteral("Template %1").arg(i)},
                QColor::fromHsv(i * 12, 180, 220), QSize(64, 48));
        box.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        box.SetCols(3);
        box.MultiSelect = true;
        box.setGeometry(20, 20, 3 * 84 + 30, 300);
        box.Catalogue().AddFromFolder(
            QStringLiteral("{_layout}"), QStringLiteral("layout"), {}, true);
        // Category 0 exists only after the folder has been added, so the order of these calls
        // matters.
        box.ShowCategory(0, false, {});
        box.show();
        box.activateWindow();
        settle(300);
    }
    void TearDown() override { ClearVirtualPaths(); }

    // ThumbRect is relative to the viewport, while xdotool needs a position on the screen.
    QPoint globalCentre(int index)
    {
        return box.viewport()->mapToGlobal(box.ThumbRect(box.Thumb(index)).center());
    }

    QStringList selected()
    {
        QStringList names;
        for (int i = 0; i < box.ThumbCount(); ++i)
            if (box.Thumb(i)->Selected())
                names << box.Thumb(i)->Template()->Name;
        return names;
    }

    QTemporaryDir dir;
    TTemplateBox box;
};

TEST_F(TemplateOnX, ClicksCtrlClicksAndTheWheel)
{
    clickTemplateAt(globalCentre(0));
    clickTemplateAt(globalCentre(1), true);
    clickTemplateAt(globalCentre(2), true);
    EXPECT_EQ(selected(), (QStringList{"lt_00", "lt_01", "lt_02"}));
    // A click without Ctrl on a template that is already selected reduces the selection to that
    // one.
    clickTemplateAt(globalCentre(1));
    EXPECT_EQ(selected(), (QStringList{"lt_01"}));
    EXPECT_TRUE(box.hasFocus());

    ASSERT_EQ(box.verticalScrollBar()->value(), 0);
    // X reports a wheel notch down as button 5. The pointer still rests on template 1, so the
    // event reaches the box.
    runXdotool({"click", "5"}); // one notch down
    settle();
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->singleStep());
}

} // namespace
