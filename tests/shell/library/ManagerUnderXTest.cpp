// The template manager and the download page on a real X server. ManagerUnderX.Scenarios
// starts this test program again under xvfb-run with the xcb platform and runs the
// ManagerOnX suite there; xdotool plays the user: a drag of three thumbnails onto another
// category, and a click on a package link of the sample service's page, answered in the
// real message dialogs. Screenshots are taken with ImageMagick's import while it happens
// and kept in the build folder, each test's in a folder of its own
// (tests/shell/manager-x/<suite>.<test>/).

#include "SampleServiceFixture.h"
#include "TestSupport.h"
#include "WebViewSupport.h"

#include "controls/templates/TemplateBox.h"
#include "ordering/web/Browser.h"
#include "shell/library/TemplateManager.h"
#include "shell/panels/FmLibrary.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>

namespace albumen::test {
namespace {

// The outer half of the suite: it starts this same binary again with a filter and judges the child
// by its exit code and printed summary. In an ordinary run the ManagerOnX tests skip themselves,
// so their checks count only through this test.
TEST(ManagerUnderX, Scenarios)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfbRun.isEmpty() || xdotool.isEmpty()
        || QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // ManagerOnX::SetUp asks for this variable as well as for the xcb platform; without it both
    // tests would skip in the child.
    environment.insert("ALBUMEN_MANAGER_ON_X", "1");
    const ChildRun run = RunUnderXvfb(QCoreApplication::applicationFilePath(),
        {"--gtest_filter=ManagerOnX.*"}, QStringLiteral("1280x1024x24"), 120000, environment);
    const QString output = run.output + run.errors;
    const int exitCode = run.exitCode;
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    // Skipped tests, or a filter that matches nothing, also end with exit code 0, so the summary
    // is read too. The number has to follow the count of ManagerOnX tests.
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

void runProgram(const QString& program, const QStringList& arguments)
{
    // This blocks until the program ends, and no events are handled here meanwhile. Input sent by
    // xdotool therefore takes effect only after the calling step has returned to an event loop.
    QProcess::execute(program, arguments);
}

void pointerTo(QPoint global)
{
    runProgram(QStringLiteral("xdotool"),
        {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

// The running test's own folder of screenshots (ManagerOnX's set-up makes it).
QString& shotFolder()
{
    static QString folder;
    return folder;
}

// The picture is read back from the file, so a null image tells the caller that nothing usable was
// written. The root window is captured, which takes in dialogs and the drag as well as the main
// window.
QImage screenshot(const QString& name)
{
    const QString file = shotFolder() + u'/' + name;
    runProgram(QStringLiteral("import"), {"-window", "root", file});
    return QImage(file);
}

// Steps run one after another from a timer, so they also run inside the drag's and the
// dialogs' own event loops; each step answers true when it is done.
class Script : public QObject {
public:
    // Fill this before start(). The tests' steps capture locals by reference, so those locals must
    // live as long as the timer can fire.
    std::vector<std::function<bool()>> steps;
    void start()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A step that asks the web page runs the event loop, and with it this timer.
            if (m_running || m_next >= steps.size())
                return;
            m_running = true;
            // A step that answers false is run again at the next tick, without a limit on the
            // tries. The callers set the limit: settleUntil in the drag test, the watchdog in the
            // download test.
            const bool done = steps[m_next]();
            m_running = false;
            if (done)
                ++m_next;
        });
        // The pause lets the events caused by one step be handled before the next step runs. The
        // six steps of the drag thus need at least 6 * 150 = 900 ms.
        m_timer.start(150);
    }
    bool finished() const { return m_next >= steps.size(); }
    // The zero-based index of the step still waiting, for failure messages: 2 means that the third
    // step never answered true.
    size_t reached() const { return m_next; }

private:
    QTimer m_timer;
    size_t m_next = 0;
    bool m_running = false;
};

// Running out of time is not reported, so callers check the outcome themselves. A condition that
// is always false makes this a plain wait that keeps events flowing.
void settleUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

class ManagerOnX : public SampleService {
protected:
    // Set in the constructor because SampleService::prepareSettings reads the flag during set-up
    // to decide whether to install the hook that answers messages.
    ManagerOnX() { realMessages = true; }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariableIsEmpty("ALBUMEN_MANAGER_ON_X"))
            GTEST_SKIP() << "runs on the X server that ManagerUnderX.Scenarios starts";
        shotFolder() = OwnTestFolder(QStringLiteral("manager-x"));
        SampleService::SetUp();
    }
};

TEST_F(ManagerOnX, ThumbnailsDraggedOntoACategory)
{
    newBook();
    const QString folder = ExpandToNativePath(QStringLiteral("{_background}"));
    // Three templates to drag and one already in the target category, written before LoadGroups so
    // that it can find them. After the drop B must show 1 + 3 = 4.
    for (const char* stem : {"bg_a1", "bg_a2", "bg_a3"})
        WriteTemplate(folder, QLatin1String(stem), QStringLiteral("A"));
    WriteTemplate(folder, QStringLiteral("bg_b1"), QStringLiteral("B"));
    TfrmTemplateManager manager(*window->Document());
    manager.move(40, 40);
    manager.show();
    manager.LoadGroups(1);
    manager.activateWindow();
    settleUntil([&] { return manager.isActiveWindow(); }, 3000);
    QTreeWidgetItem* group = manager.GroupItem(1);
    QTreeWidgetItem* a = nullptr;
    QTreeWidgetItem* b = nullptr;
    for (int i = 0; i < group->childCount(); ++i) {
        const QString id = group->child(i)->data(0, Qt::UserRole).toString();
        if (id == QLatin1String("A"))
            a = group->child(i);
        else if (id == QLatin1String("B"))
            b = group->child(i);
    }
    ASSERT_TRUE(a && b);
    manager.TaskBand->setCurrentItem(a);
    TTemplateBox* box = manager.TemplateBox;
    ASSERT_EQ(box->ThumbCount(), 3);
    box->Selection().SelectAll();
    manager.UpdateButtons();
    settleUntil([] { return false; }, 300);

    // xdotool works in screen coordinates, so both points are mapped from their viewports. The
    // press lands on one thumbnail of the selection, and all three are expected to move with it.
    const QPoint from = box->viewport()->mapToGlobal(box->ThumbRect(box->Thumb(1)).center());
    const QPoint to
        = manager.TaskBand->viewport()->mapToGlobal(manager.TaskBand->visualItemRect(b).center());
    QImage during;
    Script script;
    script.steps = {
        [&] {
            pointerTo(from);
            runProgram(QStringLiteral("xdotool"), {"mousedown", "1"});
            return true;
        },
        [&] {
            // This is 12 + 4 = 16 pixels from the press, beyond Qt's default drag start distance
            // of 10.
            pointerTo(from + QPoint(-12, 4));
            return true;
        },
        [&] {
            pointerTo((from + to) / 2);
            return true;
        },
        [&] {
            // Stopping two pixels short makes the next step a real movement too, so the target
            // sees another move before the drop.
            pointerTo(to + QPoint(2, 0));
            return true;
        },
        [&] {
            pointerTo(to);
            return true;
        },
        [&] {
            // Taken while the button is still held, as the release ends the drag.
            during = screenshot(QStringLiteral("manager-drag.png"));
            runProgram(QStringLiteral("xdotool"), {"mouseup", "1"});
            return true;
        },
    };
    script.start();
    // The last step only sends the release, so a finished script does not yet mean a handled drop;
    // the emptied box shows that.
    settleUntil([&] { return script.finished() && box->ThumbCount() == 0; }, 30000);
    EXPECT_TRUE(script.finished()) << script.reached();
    EXPECT_FALSE(during.isNull());
    EXPECT_EQ(box->ThumbCount(), 0);
    manager.TaskBand->setCurrentItem(b);
    EXPECT_EQ(box->ThumbCount(), 4);
    settleUntil([] { return false; }, 300);
    EXPECT_FALSE(screenshot(QStringLiteral("manager-after-drop.png")).isNull());
}

TEST_F(ManagerOnX, ALinkOfTheDownloadPageClickedAndAnswered)
{
    newBook();
    window->resize(1200, 900);
    window->show();
    window->Document()->Navigate(1, false);
    auto* panel = window->findChild<TfmLibrary*>(QStringLiteral("Lib"));
    ASSERT_NE(panel, nullptr);
    panel->UpdateTabs();
    ASSERT_TRUE(panel->tbDownload->isVisible());
    settleUntil([] { return false; }, 500);

    // Answers false until the active modal window is a message form with that button visible, so
    // the script keeps trying while the dialog is on its way.
    auto clickButton = [](const char* name) {
        auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!form)
            return false;
        auto* button = form->findChild<QPushButton*>(QLatin1String(name));
        if (!button || !button->isVisible())
            return false;
        pointerTo(button->mapToGlobal(button->rect().center()));
        runProgram(QStringLiteral("xdotool"), {"click", "1"});
        return true;
    };
    QImage page, success;
    Script script;
    script.steps = {
        [&] {
            auto* browser = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
            if (!browser || browser->Loading())
                return false;
            if (!browser->View())
                return false;
            const QPoint point
                = LinkPoint(browser->View(), QStringLiteral("ztdownload:travel.zip"));
            if (point.isNull())
                return false;
            page = screenshot(QStringLiteral("download-page.png"));
            pointerTo(browser->View()->Widget()->mapToGlobal(point));
            runProgram(QStringLiteral("xdotool"), {"click", "1"});
            return true;
        },
        [&] { return clickButton("Yes"); },
        [&] {
            auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
            return form && form->isVisible();
        },
        [&] { return true; }, // one more tick: the message is painted
        [&] {
            success = screenshot(QStringLiteral("download-success.png"));
            return true;
        },
        [&] { return clickButton("OK"); },
        [&] {
            // Waits until the browser is the active modal window again; sent earlier, Escape could
            // reach the success message instead.
            if (!qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget()))
                return false;
            runProgram(QStringLiteral("xdotool"), {"key", "Escape"});
            return true;
        },
    };
    // Started before the trigger below, which returns only when the download page has closed; the
    // steps run inside the dialogs' event loops.
    script.start();
    QObject watchdogScope; // a later test's dialog is not this watchdog's to close
    // Without this, a step that never succeeds would leave the dialog open and the test waiting
    // inside trigger().
    QTimer::singleShot(60000, &watchdogScope, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    panel->tbDownload->trigger();
    EXPECT_TRUE(script.finished()) << script.reached();
    EXPECT_FALSE(page.isNull());
    EXPECT_FALSE(success.isNull());
    EXPECT_NE(panel->Tab(1).Combo->findData(QStringLiteral("travel")), -1);
}

} // namespace
} // namespace albumen::test
