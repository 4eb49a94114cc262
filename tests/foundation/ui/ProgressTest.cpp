/*
 * Drives the progress window through its modal runners, its modeless calls and its layout, and
 * checks what callbacks see and what callers get back. RunWithProgress hands a step its values by
 * reference: the position a step leaves moves the bar and comes back in the next call, and a
 * nonzero `done` ends the run. ProgressWindow() names the current window and is shared by the
 * whole process, so tests that open windows through the runners must leave it null. The Hebrew
 * tests use a fixture that sets the language, because the layout is mirrored there.
 */
#include "foundation/ui/Progress.h"

#include "HebrewEdition.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace albumen;

namespace {

// Filled by the step callback and read after the run, when the window no longer exists to be
// asked.
struct StepRun {
    int calls = 0;
    QList<int> iterations;
    // The position each call was handed, taken before the step changes it.
    QList<int> barBefore;
    int finalBar = -1; // where the bar stood when the window closed
};

} // namespace

// Each row scripts one run. The third row answers `done` on iteration 2 after asking for 0, 10 and
// 20, so it makes three calls and leaves the bar at 20.
TEST(ProgressRunner, StepProtocolTable)
{
    struct Row {
        const char* name;
        // Iterations count from 0, so a run that ends here has made doneAt + 1 calls.
        int doneAt; // iteration that answers `done`
        int done; // 1 failure, 2 success
        int throwAt; // iteration that throws, or -1
        int positionStep; // the bar position each call asks for: iteration * step
        bool expected;
        int expectedCalls;
        int finalBar;
    } rows[] = {
        {"done on the first call", 0, 2, -1, 0, true, 1, 0},
        {"failure on the third call", 2, 1, -1, 10, false, 3, 20},
        {"success after five calls", 4, 2, -1, 25, true, 5, 100},
        {"an exception on iteration 3", 9, 2, 3, 10, false, 4, 20},
        {"any other done value is success", 1, 7, -1, 0, true, 2, 0},
        {"positions beyond the range are clamped", 2, 2, -1, 80, true, 3, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StepRun run;
        // Only its address matters: the step must receive the same pointer that was passed to the
        // runner.
        int data = 42;
        const bool result = RunWithProgress(
            "Caption", "Working", QImage(), &data,
            [&](TProgressWindow* window, void* stepData, int& done, int& sleep, int& position,
                int& iteration) {
                EXPECT_EQ(window, ProgressWindow());
                EXPECT_EQ(stepData, &data);
                // `done` and `sleep` must arrive reset on every call, while `position` carries
                // over from the call before.
                EXPECT_EQ(done, 0);
                EXPECT_EQ(sleep, -1);
                ++run.calls;
                // The bar is followed by signal because it is gone once the runner returns.
                // Reading it first covers the rows that never move it, as an unchanged value emits
                // nothing. The bar is also the context object, so the connection ends with it.
                if (iteration == 0) {
                    run.finalBar = window->Position();
                    QObject::connect(window->ProgressBar, &QProgressBar::valueChanged,
                        window->ProgressBar, [&run](int value) { run.finalBar = value; });
                }
                run.iterations.append(iteration);
                run.barBefore.append(position);
                // Thrown after the call is recorded but before it asks for a position: the row
                // that throws on iteration 3 counts four calls, and its bar stays at the 20 that
                // iteration 2 asked for.
                if (iteration == row.throwAt)
                    throw std::runtime_error("step failed");
                position = iteration * row.positionStep;
                if (iteration == row.doneAt)
                    done = row.done;
            },
            {}, TCancelButton::Hidden);
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(run.calls, row.expectedCalls);
        for (int i = 0; i < run.iterations.size(); ++i)
            EXPECT_EQ(run.iterations[i], i);
        // Each call starts from the bar the previous one left.
        for (int i = 1; i < run.barBefore.size(); ++i)
            EXPECT_EQ(run.barBefore[i], std::clamp((i - 1) * row.positionStep, 0, 100));
        // The last row shows the clamping here: its iterations ask for 0, 80 and 160, and the bar
        // ends at 100.
        EXPECT_EQ(run.finalBar, row.finalBar);
        EXPECT_EQ(ProgressWindow(), nullptr);
    }
}

// Two ways to move the bar with different rules: SetProgress refuses to go below the present
// value, while the position a step returns is taken as it is.
TEST(ProgressRunner, StepsMayMoveTheBarBackButSetProgressDoesNot)
{
    QList<int> seen;
    RunWithProgress(
        "Caption", "Working", QImage(), nullptr,
        [&](TProgressWindow* window, void*, int& done, int&, int& position, int& iteration) {
            seen.append(position);
            if (iteration == 0) {
                position = 60;
            } else if (iteration == 1) {
                window->SetProgress(30, -1); // refused: below the bar
                seen.append(window->Position());
                window->SetProgress(70, 0);
                seen.append(window->Position());
                // Set after SetProgress has put the bar at 70, and still wins, because the step's
                // own position is applied once the step returns.
                position = 10; // a step may move it back
            } else {
                done = 2;
            }
        },
        {}, TCancelButton::Hidden);
    // In order: the bar at the start, the 60 from the first step, 60 again after 30 was refused,
    // 70 from the second SetProgress, and the 10 the step moved it back to.
    EXPECT_EQ(seen, QList<int>({0, 60, 60, 70, 10}));
}

TEST(ProgressRunner, StartRunsOnceBeforeTheSteps)
{
    QStringList order;
    const bool result = RunWithProgress(
        "Caption", "Working", QImage(), nullptr,
        [&](TProgressWindow*, void*, int& done, int&, int&, int& iteration) {
            order.append(QStringLiteral("step %1").arg(iteration));
            // Zero asks for another call, so the order of start and steps is seen over two
            // iterations.
            done = iteration == 1 ? 2 : 0;
        },
        [&](TProgressWindow* window) {
            order.append("start");
            window->SetStatus("Started");
            EXPECT_EQ(window->labStatus->text(), "Started");
        },
        TCancelButton::Shown);
    EXPECT_TRUE(result);
    EXPECT_EQ(order, QStringList({"start", "step 0", "step 1"}));
}

// An exception in a step only makes RunWithProgress return false. One from the start callback or
// from a polling tick must reach the caller instead, with the window already gone.
TEST(ProgressRunner, ExceptionsOutsideTheStepLeaveTheModalLoopAndPassOn)
{
    // The step would end the run with success, so the only source of an exception is the start
    // callback.
    EXPECT_THROW(RunWithProgress(
                     "Caption", "Working", QImage(), nullptr,
                     [](TProgressWindow*, void*, int& done, int&, int&, int&) { done = 2; },
                     [](TProgressWindow*) { throw std::logic_error("start failed"); },
                     TCancelButton::Hidden),
        std::logic_error);
    EXPECT_EQ(ProgressWindow(), nullptr);

    int ticks = 0;
    EXPECT_THROW(RunWithProgressEvents(
                     "Caption", "Working", QImage(),
                     [&](TProgressWindow*, int&) {
                         // Throwing on the second tick proves that the loop was already running.
                         // The count of 2 below shows that no tick followed the exception.
                         if (++ticks == 2)
                             throw std::runtime_error("poll failed");
                     },
                     {}, {}, TCancelButton::Hidden),
        std::runtime_error);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

// A task runs once and reports through `failed`; an exception counts as a failure and does not
// pass to the caller.
TEST(ProgressRunner, TaskResults)
{
    struct Row {
        const char* name;
        bool fail;
        bool raise;
        bool expected;
    } rows[] = {
        {"success", false, false, true},
        {"failure", true, false, false},
        {"exception", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int calls = 0;
        const bool result = RunTaskWithProgress(
            "Caption", "Task", QImage(),
            [&](TProgressWindow*, bool& failed) {
                ++calls;
                if (row.raise)
                    throw std::runtime_error("task failed");
                failed = row.fail;
            },
            TCancelButton::Hidden);
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(calls, 1);
    }
}

// A step may run a whole second progress window. The inner one is current while it lasts, and the
// outer one becomes current again after it.
TEST(ProgressRunner, NestedWindowsStackAndUnwind)
{
    TProgressWindow* outer = nullptr;
    TProgressWindow* inner = nullptr;
    bool innerResult = false;
    const bool outerResult = RunWithProgress(
        "Outer", "Outer work", QImage(), nullptr,
        [&](TProgressWindow* window, void*, int& done, int&, int&, int& iteration) {
            outer = window;
            if (iteration == 0) {
                innerResult = RunWithProgress(
                    "Inner", "Inner work", QImage(), nullptr,
                    [&](TProgressWindow* nested, void*, int& innerDone, int&, int&, int&) {
                        inner = nested;
                        EXPECT_EQ(ProgressWindow(), nested);
                        innerDone = 2;
                    },
                    {}, TCancelButton::Hidden);
                // The inner window is gone; the outer one is current again.
                EXPECT_EQ(ProgressWindow(), window);
                // `done` is still 0 here, so the outer run goes on to iteration 1 and ends there.
                // This shows that its loop survived the nested one.
                return;
            }
            done = 2;
        },
        {}, TCancelButton::Hidden);
    EXPECT_TRUE(outerResult);
    EXPECT_TRUE(innerResult);
    // Both windows are gone by now and only the addresses are compared. They must differ because
    // the outer window was still alive when the inner one was made.
    EXPECT_NE(outer, inner);
    EXPECT_EQ(ProgressWindow(), nullptr);

    // Modeless windows freed out of order leave the newest remaining one current.
    TProgressWindow* first = ShowProgressWindow("First", "One", QImage(), TCancelButton::Shown);
    TProgressWindow* second = ShowWaitMessage("Second", "Two");
    EXPECT_EQ(ProgressWindow(), second);
    // Deletes the older window while the newer one is current, which must not change the current
    // one. FreeProgressWindow then removes the one that is left.
    delete first;
    EXPECT_EQ(ProgressWindow(), second);
    FreeProgressWindow();
    EXPECT_EQ(ProgressWindow(), nullptr);
}

// Without Cancel, both keys are ignored and the run lasts until Finish on the third tick. With
// Cancel, the first tick is also the last.
TEST(ProgressRunner, EscapeCancelsOnlyWhenCancelIsShown)
{
    for (TCancelButton button : {TCancelButton::Hidden, TCancelButton::Shown}) {
        int cancels = 0;
        int ticks = 0;
        const int result = RunWithProgressEvents(
            "Caption", "Polling", QImage(),
            [&](TProgressWindow* window, int& position) {
                position += 10;
                if (++ticks == 1) {
                    // Both keys go to the window within one tick, yet with Cancel shown the two
                    // together must count as a single cancel.
                    QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
                    QTest::keyClick(window, Qt::Key_Escape);
                } else if (ticks == 3) {
                    window->Finish();
                }
            },
            {}, [&](TProgressWindow*) { ++cancels; }, button);
        if (button == TCancelButton::Shown) {
            EXPECT_EQ(result, prCancel);
            EXPECT_EQ(cancels, 1);
            EXPECT_EQ(ticks, 1);
        } else {
            EXPECT_EQ(result, prOk);
            EXPECT_EQ(cancels, 0);
            EXPECT_EQ(ticks, 3);
        }
    }
}

// The click does not interrupt the step: the same call goes on, finds the cancel in ModalResult
// and answers with failure itself. Hence two calls, iterations 0 and 1.
TEST(ProgressRunner, StepsSeeACancelThroughTheModalResult)
{
    int calls = 0;
    const bool result = RunWithProgress(
        "Caption", "Working", QImage(), nullptr,
        [&](TProgressWindow* window, void*, int& done, int&, int&, int& iteration) {
            ++calls;
            if (iteration == 1)
                window->btCancel->click();
            if (window->ModalResult() == prCancel)
                done = 1;
        },
        {}, TCancelButton::Shown);
    EXPECT_FALSE(result);
    EXPECT_EQ(calls, 2);
}

TEST(ProgressWindowLayout, StatusTextWidensTheBarAndTheWindow)
{
    TProgressWindow shortText("Caption", "Short", QImage(), TCancelButton::Shown);
    EXPECT_EQ(shortText.ProgressBar->width(), 198);
    // This makes 361 pixels, which puts the 75 wide Cancel button at x = 274 with 12 pixels free
    // to its right.
    EXPECT_EQ(shortText.width(), 198 + 60 + 75 + 28);
    EXPECT_EQ(shortText.btCancel->x(), shortText.width() - 75 - 12);

    const QString longText(120, QLatin1Char('W'));
    TProgressWindow longWindow("Caption", longText, QImage(), TCancelButton::Hidden);
    EXPECT_GT(longWindow.ProgressBar->width(), 198);
    // Without Cancel, the button and the gap before it fall away, and just the margin of 12 stays
    // to the right of the bar.
    EXPECT_EQ(longWindow.width(), longWindow.ProgressBar->width() + 60 + 12);
    // The window is never shown, so isVisible would be false for every child. isVisibleTo tells
    // whether the button would appear along with the window.
    EXPECT_FALSE(longWindow.btCancel->isVisibleTo(&longWindow));

    // The built-in animation is a strip of fifteen frames that the window steps through.
    EXPECT_EQ(shortText.FrameCount(), 15);
    // Frames are as wide as the strip is high: 96 / 32 gives the three frames expected below.
    QImage strip(96, 32, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    TProgressWindow own("Caption", "Own", strip, TCancelButton::Hidden);
    EXPECT_EQ(own.FrameCount(), 3);
}

namespace {

// A window opened without Cancel that offers it later (a save that found it must wait) looks
// as one made with Cancel and that text: wider, Cancel shown at its side, nothing mirrored
// twice.
void expectOfferedCancelAsIfMadeWithIt(const QString& before, const QString& waiting)
{
    TProgressWindow offered("Caption", before, QImage(), TCancelButton::Hidden);
    offered.OfferCancel(waiting);
    // The reference: the same final text, with Cancel from the beginning. Any difference in size
    // or geometry comes from the later change alone.
    const TProgressWindow made("Caption", waiting, QImage(), TCancelButton::Shown);
    EXPECT_EQ(offered.labStatus->text(), waiting);
    EXPECT_EQ(offered.size(), made.size());
    EXPECT_TRUE(offered.btCancel->isVisibleTo(&offered));
    EXPECT_TRUE(offered.btCancel->isEnabled());
    EXPECT_EQ(offered.cursor().shape(), Qt::ArrowCursor) << "still the wait cursor";
    // The children are found by object name, so these names must match the ones the window gives
    // them.
    for (const char* name : {"AnimatedImage", "labStatus", "ProgressBar", "btCancel"}) {
        const auto* own = offered.findChild<QWidget*>(QLatin1String(name));
        const auto* other = made.findChild<QWidget*>(QLatin1String(name));
        EXPECT_EQ(own->geometry(), other->geometry()) << name;
    }
}

} // namespace

// The second text is much longer than the first, so the offer has to widen the bar and the window
// as well as show the button.
TEST(ProgressWindowLayout, OfferedCancelIsLaidOutAsIfMadeWithIt)
{
    expectOfferedCancelAsIfMadeWithIt(QStringLiteral("Saving the photo book..."),
        QStringLiteral("Another program or user is saving this book right now. The save waits "
                       "until that save has finished."));
}

namespace {
using HebrewProgressWindow = albumen::test::HebrewEdition;
} // namespace

TEST_F(HebrewProgressWindow, OfferedCancelIsLaidOutAsIfMadeWithIt)
{
    expectOfferedCancelAsIfMadeWithIt(QString::fromUtf8("שומר את ספר התמונות..."),
        QString::fromUtf8("תוכנית או משתמש אחר שומרים את הספר הזה כרגע. השמירה ממתינה עד "
                          "שהשמירה ההיא תסתיים."));
}

// Checks the mirrored order from right to left: animation, bar, then Cancel if it is shown.
TEST_F(HebrewProgressWindow, IsMirroredOnceItIsLaidOut)
{
    for (const TCancelButton cancel : {TCancelButton::Shown, TCancelButton::Hidden}) {
        const bool shown = cancel == TCancelButton::Shown;
        SCOPED_TRACE(shown ? "with Cancel" : "without Cancel");
        TProgressWindow window("Caption", QString::fromUtf8("מתחבר לשרת..."), QImage(), cancel);
        EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
        const int width = window.width();
        // Everything on the window, the animation at the right.
        for (const QWidget* w : std::initializer_list<const QWidget*>{
                 window.AnimatedImage, window.labStatus, window.ProgressBar, window.btCancel})
            if (w->isVisibleTo(&window)) {
                EXPECT_GE(w->x(), 0) << w->objectName().toStdString();
                EXPECT_LE(w->geometry().right(), width - 1) << w->objectName().toStdString();
            }
        // QRect::right() is x + width - 1, so the last column inside the window is width - 1, and
        // 12 less leaves the same margin that Cancel has on the other side.
        EXPECT_EQ(window.AnimatedImage->geometry().right(), width - 1 - 12);
        EXPECT_LT(window.ProgressBar->geometry().right(), window.AnimatedImage->x());
        if (shown) {
            EXPECT_EQ(window.btCancel->x(), 12) << "Cancel at the left";
            EXPECT_GT(window.ProgressBar->x(), window.btCancel->geometry().right());
            EXPECT_EQ(window.btCancel->text(), QString::fromUtf8("ביטול"));
        }
    }
}

// Right to left the status label keeps a margin inside both edges: a label as wide as its
// text alone wrapped the update check's text onto a second line that its one line of
// height could not show.
TEST_F(HebrewProgressWindow, TheStatusTextHasTheRoomItsLinesNeed)
{
    const QString oneLine = QString::fromUtf8("מחפש גרסה חדשה ומחירונים חדשים...");
    const QString lines = QString::fromUtf8("שורה ראשונה\nשורה שנייה");
    // Three ways to fill the label: one line that must not wrap, a break in the text itself, and
    // 150 letters without a blank to break at.
    for (const QString& text : {oneLine, lines, QString(150, QChar(0x05D0))}) {
        // The window is modeless and stays open until it is deleted. The pointer closes it at the
        // end of each round, also when an assertion leaves the test early.
        std::unique_ptr<TProgressWindow> wait(ShowWaitMessage(QStringLiteral("Caption"), text));
        const QLabel* label = wait->labStatus;
        // Saves a picture of the screen only when the variable names a folder. The length of the
        // text is in the file name, which keeps the three pictures apart.
        if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
                + QStringLiteral("/wait-%1.png").arg(text.size()));
        SCOPED_TRACE(text.toStdString());
        ASSERT_GT(label->contentsMargins().left(), 0) << "the margin this is about";
        // The height the text needs at the label's real width, margins included, must not exceed
        // the height it was given.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_LE(label->geometry().bottom(), wait->height());
        if (text == oneLine) {
            // Fitting is not enough for the short text, since a label two lines high would pass as
            // well. The needed height must be exactly one line plus the margins, which shows that
            // the text did not wrap.
            EXPECT_EQ(label->heightForWidth(label->width()),
                label->fontMetrics().height() + label->contentsMargins().top()
                    + label->contentsMargins().bottom());
        }
    }
}
