// The palette, the colour button, the pipette and the colour dialog on a real X server.
// ColourUnderX.Scenarios starts this test program again under xvfb-run with the xcb
// platform and runs the ColourOnX suite there; xdotool plays the user. With
// ALBUMEN_SCREENSHOT_DIR set, screenshots of the palette and the dialog in English and
// German are saved there.

#include "controls/colour/ZTColorButton2.h"
#include "controls/colour/ZTColorPick.h"
#include "controls/colour/ZTColorPopup.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include "ColourTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace albumen;

TEST(ColourUnderX, Scenarios)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfbRun.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (Debian packages xvfb, xdotool)";
    // The child inherits the whole environment, so ALBUMEN_SCREENSHOT_DIR reaches it too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The ColourOnX fixture skips its tests unless this variable is set.
    environment.insert("ALBUMEN_COLOUR_ON_X", "1");
    // The filter leaves this test out of the child run; without it the child would start a further
    // child of its own.
    const test::ChildRun run = test::RunUnderXvfb(QCoreApplication::applicationFilePath(),
        {"--gtest_filter=ColourOnX.*"}, QStringLiteral("1024x768x24"), 60000, environment);
    const QString output = run.output + run.errors;
    const int exitCode = run.exitCode;
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    // An exit code of 0 does not prove that anything ran, since skipped tests also give 0. The
    // number has to follow the count of ColourOnX tests, so adding or removing one means changing
    // it here.
    EXPECT_TRUE(output.contains("[  PASSED  ] 5 tests")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

namespace {

constexpr TColor kSwatchColor = 0xC87B3A; // #3A7BC8

// A plain window filled with one colour that counts the presses it receives.
class Target : public QWidget {
public:
    Target(QRect geometry, TColor color) : m_color(color)
    {
        // Without a frame the painted area begins exactly at the given geometry, so fixed screen
        // positions can be worked out from it.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(geometry);
    }
    // Shows whether a click meant for the palette or the pipette also reached this window.
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), ColorToQColor(m_color));
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }

private:
    TColor m_color;
};

// Blocks until xdotool has exited. Our own event loop stands still meanwhile, so the effect of the
// input shows only after a later wait.
void xdotool(const QStringList& arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// --sync returns once the pointer has moved, and the short wait lets our windows handle that move
// before the press arrives.
void clickAt(QPoint global)
{
    xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    QTest::qWait(60);
    xdotool({"click", "1"});
}

QPoint centreOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Searches the top-level widgets by type, because ShowColorPopup creates the palette and hands no
// pointer to the caller. Gives null when none is visible.
TZTColorPopup* openPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TZTColorPopup*>(widget); popup && popup->isVisible())
            return popup;
    return nullptr;
}

// The palette once it is on the screen and holds the mouse and the keyboard.
TZTColorPopup* waitForPopup()
{
    // Polls for up to 20 seconds and looks the palette up afresh each time. A widget has no window
    // handle before its native window exists, hence the check before isExposed.
    if (!QTest::qWaitFor(
            [] {
                TZTColorPopup* popup = openPopup();
                return popup && popup->windowHandle() && popup->windowHandle()->isExposed();
            },
            20000))
        return nullptr;
    QTest::qWait(150);
    // Looked up again because the wait runs the event loop, in which the palette may have closed.
    return openPopup();
}

// The counterpart of waitForPopup for the modal dialog. The cast gives null while another kind of
// widget is the active modal one, so the polling goes on until the colour dialog itself is up.
TZTColorPick* waitForDialog()
{
    const auto dialog
        = [] { return qobject_cast<TZTColorPick*>(QApplication::activeModalWidget()); };
    if (!QTest::qWaitFor(
            [&] {
                return dialog() && dialog()->windowHandle()
                    && dialog()->windowHandle()->isExposed();
            },
            20000))
        return nullptr;
    QTest::qWait(150);
    return dialog();
}

// Runs the steps one after another, each after its delay, while a palette or a dialog
// runs its own loop; a last step closes whatever is still open so a failure cannot hang.
// Steps not yet run when the returned guard goes are dropped.
[[nodiscard]] std::unique_ptr<QObject> script(
    std::vector<std::pair<int, std::function<void()>>> steps)
{
    // The guard is the context object of the timers, and Qt drops a single shot whose context has
    // been destroyed.
    auto guard = std::make_unique<QObject>();
    int at = 0;
    for (auto& [delay, action] : steps) {
        // Delays add up from the call of script(), so 0, 200 and 300 fire at 0, 200 and 500 ms. A
        // step that waits runs the event loop, and a later step can then fire inside it.
        at += delay;
        QTimer::singleShot(at, guard.get(), action);
    }
    // Also counted from the call of script(), so the time a step spends waiting comes out of these
    // five seconds.
    QTimer::singleShot(at + 5000, guard.get(), [] {
        if (auto* popup = openPopup())
            popup->hide();
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    return guard;
}

QImage screenshot(const QString& name)
{
    // Window 0 is the whole screen as the X server shows it, so other windows and anything
    // covering ours are in the picture, unlike with a grab of a single widget.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString folder = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        shot.save(folder + "/" + name + ".png");
    }
    return shot;
}

// Uses a global position directly as an image position. That holds while the primary screen starts
// at 0,0 and has a scale of 1.
TColor pixelAt(const QImage& shot, QPoint global)
{
    return Color32ToColor(shot.pixel(global));
}

class ColourOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both conditions matter: the platform is xcb on an ordinary X desktop as well, and there
        // xdotool would move the user's own pointer.
        if (QGuiApplication::platformName() != "xcb"
            || qEnvironmentVariableIsEmpty("ALBUMEN_COLOUR_ON_X"))
            GTEST_SKIP() << "runs on the X server that ColourUnderX.Scenarios starts";
        ASSERT_TRUE(dir.isValid());
        // The program file decides where the language file and its settings are found.
        SetProgramFile(dir.filePath("albumen"));
        ASSERT_TRUE(QFile::copy(
            test::sourceDir() + "/data/edition/albumen.lng", dir.filePath("albumen.lng")));
        iniFile = dir.filePath("albumen.ini");
        ASSERT_TRUE(QFile::copy(test::sourceDir() + "/data/edition/albumen.ini", iniFile));
        // QFile::copy takes over the permissions of the source, so a copy from a read-only source
        // tree could not be written.
        QFile::setPermissions(iniFile, QFile::ReadOwner | QFile::WriteOwner);
        // The virtual paths are global to the program, so entries left by another test are cleared
        // before the two needed here are registered.
        ClearVirtualPaths();
        RegisterVirtualPath("data", test::sourceDir() + "/data/edition/data");
        RegisterVirtualPath("_ini", iniFile);
        LoadCursors();

        form = std::make_unique<Target>(QRect(40, 40, 360, 240), clBtnFace);
        // The form is the parent and deletes the button; the member is only a pointer to it.
        button = new TZTColorButton2(form.get());
        button->setObjectName("btColor");
        button->setGeometry(20, 20, 40, 22);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Covers x 600 to 719 and y 300 to 419, well clear of the form, so the pipette tests can
        // aim at fixed screen points.
        swatch = std::make_unique<Target>(QRect(600, 300, 120, 120), kSwatchColor);
        swatch->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(swatch.get()));
        QTest::qWait(100);
    }

    void TearDown() override { ClearVirtualPaths(); }

    // Has to be called before a palette or dialog is opened, since the tests expect its texts in
    // the language written here.
    void setLanguage(const QString& language)
    {
        ASSERT_TRUE(IniWriteString(iniFile, "common", "language", language));
    }

    QByteArray iniBytes() const
    {
        QFile file(iniFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first and so destroyed last: the windows are gone before the folder with their
    // files is removed.
    QTemporaryDir dir;
    QString iniFile;
    std::unique_ptr<Target> form;
    TZTColorButton2* button = nullptr;
    std::unique_ptr<Target> swatch;
};

} // namespace

TEST_F(ColourOnX, EscAndAClickOutsideDismissThePalette)
{
    TColor color = clRed;
    // The steps are queued before the call because ShowColorPopup returns only when the palette
    // has closed; its own loop fires the timers.
    auto steps = script({{0, [] {
                              ASSERT_NE(waitForPopup(), nullptr);
                              xdotool({"key", "Escape"});
                          }}});
    EXPECT_FALSE(ShowColorPopup(button, color, 0));
    EXPECT_EQ(color, clRed);

    // The click outside lands on another window of ours, which never sees it.
    steps = script({{0, [&] {
                         ASSERT_NE(waitForPopup(), nullptr);
                         clickAt(centreOf(swatch.get()));
                     }}});
    EXPECT_FALSE(ShowColorPopup(button, color, ztcpoNoColor));
    EXPECT_EQ(color, clRed);
    // Gives a press that leaked through time to arrive, otherwise the count of 0 would prove
    // nothing.
    QTest::qWait(200);
    EXPECT_EQ(swatch->presses, 0);

    // The palette opens under the button, and a click on a cell chooses its colour.
    int selects = 0;
    button->OnColorSelect = [&](QObject*) { ++selects; };
    TColor shown = clNone;
    // Assigning a new guard destroys the old one together with its pending closing step, which
    // might otherwise hide this palette.
    steps = script({{0, [&] {
                         TZTColorPopup* popup = waitForPopup();
                         ASSERT_NE(popup, nullptr);
                         // The palette's top left corner belongs at the button's bottom left
                         // corner, in screen coordinates.
                         EXPECT_EQ(popup->pos(), button->mapToGlobal(QPoint(0, button->height())));
                         auto* grid = popup->ColorGridDefault();
                         // The grid is 16 cells wide, so index 16 * 4 + 10 = 74 is column 10 of
                         // row 4, counted from 0.
                         const QPoint cell
                             = grid->mapToGlobal(grid->CellRect(16 * 4 + 10).center());
                         // The pixel is read before the click, as choosing a cell closes the
                         // palette.
                         shown = pixelAt(screenshot("palette-cell"), cell);
                         clickAt(cell);
                     }}});
    button->DropDown();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(shown, ColorSetColor(csZentrill, 16 * 4 + 10));
    EXPECT_EQ(button->ColorWin(), ColorSetColor(csZentrill, 16 * 4 + 10));
    // The swatch of the button shows the new colour.
    QTest::qWait(200);
    EXPECT_EQ(
        pixelAt(screenshot("button"), centreOf(button)), ColorSetColor(csZentrill, 16 * 4 + 10));
}

TEST_F(ColourOnX, TheNoColourButtonGivesNoColour)
{
    TColor color = clRed;
    auto steps = script({{0, [] {
                              TZTColorPopup* popup = waitForPopup();
                              ASSERT_NE(popup, nullptr);
                              clickAt(centreOf(popup->findChild<QToolButton*>("sbtNoColor")));
                          }}});
    // "No colour" is a choice and gives true with kNoColor, while Esc gives false and leaves the
    // variable alone.
    EXPECT_TRUE(ShowColorPopup(button, color, ztcpoNoColor));
    EXPECT_EQ(color, kNoColor);
}

TEST_F(ColourOnX, ThePipettePicksAColourFromAnotherWindow)
{
    // The palette: the pipette button is left in the strip when the dialog button is hidden.
    TColor color = clRed;
    QRect pickGeometry;
    int popupHeight = 0;
    auto steps = script(
        {{0, [&] {
              TZTColorPopup* popup = waitForPopup();
              ASSERT_NE(popup, nullptr);
              auto* pick = popup->findChild<QToolButton*>("sbtColorPick");
              // Stays null when the button is hidden, which the check after the call turns into a
              // failure.
              pickGeometry = pick->isVisible() ? pick->geometry() : QRect();
              popupHeight = popup->height();
              clickAt(centreOf(pick));
              // The pointer may move only once the pipette is running, as an earlier move would
              // not be followed.
              EXPECT_TRUE(QTest::qWaitFor([&] { return popup->PipetteRunning(); }, 20000));
              xdotool({"mousemove", "--sync", "660", "360"});
              // The click comes after the palette has taken up the colour under the pointer;
              // clicking sooner could pick the previous one.
              EXPECT_TRUE(QTest::qWaitFor([&] { return popup->Color() == kSwatchColor; }, 20000));
              xdotool({"click", "1"});
          }}});
    EXPECT_TRUE(ShowColorPopup(button, color, ztcpoNoColorWheel));
    EXPECT_EQ(color, kSwatchColor);
    ASSERT_FALSE(pickGeometry.isNull());
    // Keeps at least one row of pixels below the button: in a palette 200 high the rows are 0 to
    // 199, and the button may reach 198 at most.
    EXPECT_LE(pickGeometry.bottom(), popupHeight - 2);
    QTest::qWait(200);
    EXPECT_EQ(swatch->presses, 0);

    // The dialog's pipette follows the pointer; OK keeps what it picked.
    const THSLValue hsl = RGBtoHSL(kSwatchColor);
    // The dialog's colour has been through HSL, so the expected value makes the same round trip
    // instead of being compared with kSwatchColor itself.
    const TColor picked = HSLtoRGB(hsl.H, hsl.S, hsl.L);
    steps = script(
        {{0, [&] {
              TZTColorPick* dialog = waitForDialog();
              ASSERT_NE(dialog, nullptr);
              clickAt(centreOf(dialog->findChild<QToolButton*>("sbtColorPick")));
              EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->PipetteRunning(); }, 20000));
              xdotool({"mousemove", "--sync", "650", "350"});
              EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->Color() == picked; }, 20000));
              xdotool({"click", "1"});
              // While the pipette runs, a click counts as a pick, so the click on OK must wait
              // until it has stopped.
              EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->PipetteRunning(); }, 20000));
              clickAt(centreOf(dialog->findChild<QPushButton*>("btOK")));
          }}});
    color = clRed;
    EXPECT_TRUE(ExecuteColorPick(color, form.get()));
    EXPECT_EQ(color, picked);
}

TEST_F(ColourOnX, CancelLeavesTheUserSettingsAsTheyWere)
{
    const QByteArray before = iniBytes();
    TColor color = clRed;
    auto steps = script(
        {{0, [] {
              TZTColorPick* dialog = waitForDialog();
              ASSERT_NE(dialog, nullptr);
              clickAt(centreOf(dialog->findChild<QPushButton*>("btAdd")));
              // Seeing the colour arrive in the user grid proves there was a change to discard.
              // Without that, an unchanged file would say nothing about Cancel.
              EXPECT_TRUE(QTest::qWaitFor(
                  [&] { return dialog->ColorGridUser()->GetCell(0).Color == clRed; }, 20000));
              clickAt(centreOf(dialog->findChild<QPushButton*>("btCancel")));
          }}});
    EXPECT_FALSE(ExecuteColorPick(color, form.get()));
    // Compares bytes and not values, so a rewrite with the same content in another layout would
    // fail too.
    EXPECT_EQ(iniBytes(), before);
    EXPECT_EQ(color, clRed);
}

TEST_F(ColourOnX, ScreenshotsInEnglishAndGerman)
{
    for (const QString language : {"English", "German"}) {
        setLanguage(language);
        const QString suffix = language.toLower();
        TColor color = 0x2060C0;
        QString noColourText;
        TColor sampledCell = clNone;
        auto steps = script({{0, [&] {
                                  TZTColorPopup* popup = waitForPopup();
                                  ASSERT_NE(popup, nullptr);
                                  noColourText
                                      = popup->findChild<QToolButton*>("sbtNoColor")->text();
                                  auto* grid = popup->ColorGridDefault();
                                  // Index 16 * 6 + 3 = 99 is column 3 of row 6.
                                  sampledCell = pixelAt(screenshot("palette-" + suffix),
                                      grid->mapToGlobal(grid->CellRect(16 * 6 + 3).center()));
                                  xdotool({"key", "Escape"});
                              }}});
        EXPECT_FALSE(ShowColorPopup(button, color, ztcpoNoColor));
        EXPECT_EQ(noColourText, language == "German" ? "Keine Farbe" : "No colour");
        EXPECT_EQ(sampledCell, ColorSetColor(csZentrill, 16 * 6 + 3));

        QString title;
        TColor newSwatch = clNone;
        TColor sourceCell = clNone;
        // Filled in by the step while the dialog is open, because the dialog and its grid are out
        // of reach once ExecuteColorPick returns.
        TColor expectedSource = clNone;
        steps = script(
            {{0, [&] {
                  TZTColorPick* dialog = waitForDialog();
                  ASSERT_NE(dialog, nullptr);
                  title = dialog->windowTitle();
                  // One picture serves both samples, so they show the same moment.
                  const QImage shot = screenshot("dialog-" + suffix);
                  newSwatch = pixelAt(shot, centreOf(dialog->findChild<QWidget*>("XShapeNew")));
                  auto* grid = dialog->ColorGridSource();
                  sourceCell = pixelAt(shot, grid->mapToGlobal(grid->CellRect(20).center()));
                  expectedSource = grid->GetCell(20).Color;
                  dialog->reject();
              }}});
        EXPECT_FALSE(ExecuteColorPick(color, form.get()));
        EXPECT_EQ(title, language == "German" ? "Farbe" : "Colour");
        const THSLValue hsl = RGBtoHSL(0x2060C0);
        // The new swatch shows the start colour after its trip through HSL, so the expected value
        // is converted there and back as well.
        EXPECT_EQ(newSwatch, HSLtoRGB(hsl.H, hsl.S, hsl.L));
        EXPECT_EQ(sourceCell, expectedSource);
    }
}
