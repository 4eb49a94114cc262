// Scenarios on a real X server: xvfb-run starts one for the child program, which drives
// itself with xdotool and prints what happened.

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "TestSupport.h"

namespace albumen {
namespace {

using test::ChildRun;

// Runs the child under a fresh X server, or skips saying what is missing.
ChildRun runUnderXvfb(const QStringList& arguments)
{
    return test::RunUnderXvfb(CONTROLS_CHILD, arguments, QStringLiteral("1024x768x24"), 40000);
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

// "name a b c [d]" lines of the child's output.
QMap<QString, QList<int>> numbersOf(const QString& output)
{
    QMap<QString, QList<int>> values;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        QList<int> numbers;
        for (qsizetype i = 1; i < fields.size(); ++i)
            numbers << fields[i].toInt();
        values.insert(fields.value(0), numbers);
    }
    return values;
}

QColor colourOf(const QList<int>& rgb)
{
    return QColor(rgb.value(0), rgb.value(1), rgb.value(2));
}

void checkMenuScreenshot(bool rightToLeft)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath("menu.png");
    QStringList arguments{"menu", shot};
    if (rightToLeft)
        arguments << "rtl";
    const ChildRun run = runUnderXvfb(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const auto values = numbersOf(run.output);
    ASSERT_EQ(values.value("saved"), QList<int>({1})) << run.output.toStdString();
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    const auto pixel = [&](int x, int y) { return QColor(screen.pixel(x, y)); };
    const QList<int> popup = values.value("popup");
    const QList<int> disabled = values.value("disabled");
    const QList<int> recent = values.value("recent");
    const QList<int> tab = values.value("bartab");
    // The disabled row: no selection box, the plain background beyond its text and the
    // tinted glyph column at the reading side.
    const int rowEnd = rightToLeft ? disabled[0] + 3 : disabled[0] + disabled[2] - 4;
    const int column = rightToLeft ? disabled[0] + disabled[2] - 2 : disabled[0] + 1;
    EXPECT_EQ(pixel(rowEnd, disabled[1] + 2), colourOf(values.value("background")));
    EXPECT_EQ(pixel(column, disabled[1] + 1), colourOf(values.value("glyphcolumn")));
    // The row under the mouse that opened the sub-menu: tinted box in a highlight frame.
    const int inside = rightToLeft ? recent[0] + 30 : recent[0] + recent[2] - 30;
    EXPECT_EQ(pixel(inside, recent[1] + 3), colourOf(values.value("selection")));
    EXPECT_EQ(pixel(inside, recent[1] + 1), colourOf(values.value("frame")));
    EXPECT_EQ(values.value("submenu").value(2) > 0, true) << "the sub-menu did not open";
    // The open menu-bar item is a tinted tab with a highlight outline.
    EXPECT_EQ(pixel(tab[0] + 2, tab[1] + 3), colourOf(values.value("selection")));
    EXPECT_EQ(pixel(tab[0], tab[1] + 3), colourOf(values.value("frame")));
    EXPECT_GT(popup[3], 100);
}

TEST(MenusUnderX, PopupWithDisabledItemSubMenuAndBarTab)
{
    REQUIRE_XVFB_AND_XDOTOOL();
    checkMenuScreenshot(false);
}

TEST(MenusUnderX, RightToLeftMirrorsTheGlyphColumn)
{
    REQUIRE_XVFB_AND_XDOTOOL();
    checkMenuScreenshot(true);
}

TEST(ToolBarUnderX, LeftToRightAndRightToLeft)
{
    REQUIRE_XVFB_AND_XDOTOOL();
    for (const bool rightToLeft : {false, true}) {
        QTemporaryDir dir;
        QStringList arguments{"toolbar", dir.filePath("bar.png")};
        if (rightToLeft)
            arguments << "rtl";
        const ChildRun run = runUnderXvfb(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const auto values = numbersOf(run.output);
        // The tool bar lays itself out the same way in both directions.
        EXPECT_EQ(values.value("first"), QList<int>({1, 2, 33, 32}));
        EXPECT_EQ(values.value("help"), QList<int>({386, 2, 33, 32}));
        const QImage screen(dir.filePath("bar.png"));
        ASSERT_FALSE(screen.isNull());
        // The top edge is etched: a shadow line over a highlight line.
        EXPECT_LT(
            QColor(screen.pixel(200, 0)).lightness(), QColor(screen.pixel(200, 1)).lightness());
        // The held-down "open" button shows its dither: two neighbours differ.
        EXPECT_NE(screen.pixel(1 + 33 + 3, 2 + 3), screen.pixel(1 + 33 + 4, 2 + 3));
    }
}

} // namespace
} // namespace albumen
