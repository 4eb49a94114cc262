/*
 * Drives a colour grid widget without showing it, through its setters, synthetic mouse events and
 * ini files, and checks cells, geometry, selection, callbacks and hints. Each test builds its own
 * grid, so no state passes from one to the next. The settings test writes a file by hand, loads
 * and saves it, then lets Python's configparser read the result, so a second implementation judges
 * the format. The auto-save test reads its file only after the grid has gone out of scope, because
 * the destructor does the writing.
 */
#include "controls/colour/ColorGrid.h"

#include "foundation/settings/IniRoutines.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include "ColourTestSupport.h"

#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Adds each comparison as 0 or 1. A cell counts as filled by its colour alone, so a name without a
// colour would not count.
int countFilled(const TColorGrid& grid)
{
    int filled = 0;
    for (int i = 0; i < grid.CellCount(); ++i)
        filled += grid.GetCell(i).Color != clNone;
    return filled;
}

} // namespace

TEST(ColorGrid, ColourSetsFillAsManyCellsAsTheGridHas)
{
    struct Case {
        TColorSet set;
        int columns, rows, filled;
    };
    // The expected count is the smaller of the cell count and the set size: 8 x 6 takes 48 of the
    // 122 extended colours, while 16 x 10 has 160 cells and leaves 38 of them empty.
    for (const Case& c : {Case{csExtended, 8, 6, 48}, Case{csExtended, 16, 10, 122},
             Case{csZentrill, 16, 10, 160}, Case{csZentrill, 16, 1, 16}, Case{csWindows, 4, 4, 16},
             Case{csWindows, 8, 4, 16}, Case{csNone, 4, 4, 0}}) {
        TColorGrid grid;
        // The size has to be set before the colour set, because the set fills only the cells that
        // exist and growing the grid afterwards empties them.
        grid.SetColCount(c.columns);
        grid.SetRowCount(c.rows);
        grid.SetColorSet(c.set);
        SCOPED_TRACE(testing::Message() << c.set << " on " << c.columns << "x" << c.rows);
        EXPECT_EQ(countFilled(grid), c.filled);
        // The filled cells are the set's first colours, in order, without names.
        for (int i = 0; i < c.filled; ++i)
            ASSERT_EQ(grid.GetCell(i), (TColorValue{ColorSetColor(c.set, i), QString()}));
    }
    EXPECT_EQ(ColorSetCount(csExtended), 122);
    EXPECT_EQ(ColorSetCount(csZentrill), 160);
    EXPECT_EQ(ColorSetColor(csWindows, 9), clRed);
    EXPECT_EQ(ColorSetColor(csWindows, 12), clBlue);
}

TEST(ColorGrid, LayoutAndGrowingEmptiesEveryCell)
{
    TColorGrid grid;
    grid.SetBlockSize(11);
    grid.SetColCount(16);
    grid.SetRowCount(1);
    grid.SetColorSet(csZentrill);
    ASSERT_EQ(countFilled(grid), 16);
    // 16 x 11 + border 2 + 15 grid lines.
    EXPECT_EQ(grid.size(), QSize(16 * 11 + 2 + 15, 11 + 2));
    // Growing drops the old contents as well, so all 32 cells are empty and not just the 16 new
    // ones.
    grid.SetRowCount(2);
    EXPECT_EQ(grid.CellCount(), 32);
    EXPECT_EQ(countFilled(grid), 0);
    grid.SetColorSet(csZentrill);
    grid.SetRowCount(1); // shrinking cuts and keeps the rest
    EXPECT_EQ(countFilled(grid), 16);

    // Without options the 15 grid lines go, and without a border its 2 pixels go, so the width
    // falls from 193 to 176.
    grid.SetOptions(0);
    grid.SetBorderStyle(TGridBorderStyle::None);
    EXPECT_EQ(grid.size(), QSize(16 * 11, 11));
    // With no columns there is nothing to measure, and the widget takes a fixed 32 x 32 instead of
    // a zero size.
    grid.SetColCount(0);
    EXPECT_EQ(grid.size(), QSize(32, 32));
}

TEST(ColorGrid, CellAtPoint)
{
    TColorGrid grid; // 4 x 4 cells of 16 px with grid lines: a step of 17 px
    grid.SetCell(5, {clRed, "Red"});
    // `inside` is the result expected when empty cells count, `coloured` the one when only filled
    // cells do. `index` is compared for inside points only.
    struct Case {
        int x, y;
        bool inside, coloured;
        int index;
    };
    // With a step of 17, x = 33 is still column 1 and x = 34 is column 2, so (34, 17) is cell 1 *
    // 4 + 2 = 6. The first point outside is 4 * 17 = 68. Negative points need their own check,
    // since -1 / 17 truncates to 0 and would look like the first row or column.
    for (const Case& c : {Case{0, 0, true, false, 0}, Case{17, 17, true, true, 5},
             Case{33, 33, true, true, 5}, Case{34, 17, true, false, 6}, Case{67, 0, true, false, 3},
             Case{68, 0, false, false, -1}, Case{0, 68, false, false, -1},
             Case{-1, 20, false, false, -1}, Case{20, -1, false, false, -1},
             Case{-17, -17, false, false, -1}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Starts at a value no cell has, so an index that was never written shows up. It is read
        // after both calls, so a refusal because the cell is empty must still leave the right
        // index behind.
        int index = 99;
        EXPECT_EQ(grid.CellAtPoint(c.x, c.y, index, false), c.inside);
        EXPECT_EQ(grid.CellAtPoint(c.x, c.y, index, true), c.coloured);
        if (c.inside) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST(ColorGrid, SelectingWrapsAtBothEnds)
{
    TColorGrid grid;
    // The default grid has cells 0 to 15, so 16 is one past the end and -1 one before the start.
    grid.SetSelectedIndex(16);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    grid.SetSelectedIndex(-1);
    EXPECT_EQ(grid.SelectedIndex(), 15);
    grid.SetSelectedIndex(7);
    EXPECT_EQ(grid.SelectedIndex(), 7);
}

TEST(ColorGrid, ClicksSelectFillAndReport)
{
    TColorGrid grid;
    grid.SetCell(0, {clRed, "Red"});
    std::vector<std::pair<TColor, Qt::MouseButton>> selected;
    int mouseDowns = 0;
    grid.OnColorSelect = [&](TColorGrid*, const TColorValue& value, Qt::MouseButton button) {
        selected.emplace_back(value.Color, button);
    };
    grid.OnMouseDown = [&](TColorGrid*, Qt::MouseButton, QPoint) { ++mouseDowns; };

    // A right click without the right-pick option neither selects nor reports.
    grid.SetOptions(kAllColorGridOptions & ~cgoAllowRightPick);
    test::click(&grid, grid.CellRect(0).center(), Qt::RightButton);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(mouseDowns, 0);
    // A new grid has no selection, and -1 stands for that.
    EXPECT_EQ(grid.SelectedIndex(), -1);

    grid.SetOptions(kAllColorGridOptions);
    test::click(&grid, grid.CellRect(0).center(), Qt::RightButton);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], std::make_pair(clRed, Qt::RightButton));
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(mouseDowns, 1);

    // An empty cell asks for a colour; a cancelled request leaves it empty.
    bool cancel = true;
    // The handler fills in a colour in both runs and only the flag differs, so the first click
    // shows that the grid throws away the value of a cancelled request.
    grid.OnFillRequest = [&](TColorGrid*, TColorValue& value, bool& cancelled) {
        value = {clBlue, "Blue"};
        cancelled = cancel;
    };
    test::click(&grid, grid.CellRect(9).center());
    EXPECT_EQ(grid.GetCell(9).Color, clNone);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    cancel = false;
    test::click(&grid, grid.CellRect(9).center());
    EXPECT_EQ(grid.GetCell(9), (TColorValue{clBlue, "Blue"}));
    EXPECT_EQ(grid.SelectedIndex(), 9);
    // Still the one entry from the right click: filling an empty cell selects it but does not go
    // through OnColorSelect.
    EXPECT_EQ(selected.size(), 1u);

    // A double-click may change the cell.
    grid.OnColorDblClick = [](TColorGrid*, TColorValue& value, bool&) { value.Name = "Renamed"; };
    // The handler changes the value through its reference, and the grid has to write that back
    // into the cell for the new name to appear.
    test::sendMouse(&grid, QEvent::MouseButtonDblClick, grid.CellRect(9).center());
    EXPECT_EQ(grid.GetCell(9).Name, "Renamed");
}

TEST(ColorGrid, HoverReportsTheColourAndItsHint)
{
    TColorGrid grid;
    // A cell without a name falls back to its red, green and blue numbers as the hint.
    grid.SetCell(0, {clRed, QString()});
    grid.SetCell(1, {0x00FF00, "Lime"});
    std::vector<TColor> reported;
    grid.OnOverColorEvent = [&](TColorGrid*, TColor color) { reported.push_back(color); };
    test::sendMouse(&grid, QEvent::MouseMove, grid.CellRect(0).center());
    EXPECT_EQ(grid.CurrentHint(), "255 0 0");
    test::sendMouse(&grid, QEvent::MouseMove, grid.CellRect(0).topLeft()); // same colour
    test::sendMouse(&grid, QEvent::MouseMove, grid.CellRect(1).center());
    EXPECT_EQ(grid.CurrentHint(), "Lime");
    // With value names switched off, even the named cell 1 shows its numbers, "0 255 0", instead
    // of "Lime".
    grid.SetOptions(kAllColorGridOptions & ~cgoShowValueName);
    test::sendMouse(&grid, QEvent::MouseMove, grid.CellRect(2).center());
    EXPECT_EQ(grid.CurrentHint(), "");
    test::sendMouse(&grid, QEvent::MouseMove, grid.CellRect(1).center());
    EXPECT_EQ(grid.CurrentHint(), "0 255 0");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&grid, &leave);
    // Six events give five reports, because the second move stayed inside cell 0. The empty cell 2
    // and leaving the widget both report clNone.
    EXPECT_EQ(reported, (std::vector<TColor>{clRed, 0x00FF00, clNone, 0x00FF00, clNone}));
}

namespace {

// The section as python's configparser reads it, as one JSON object.
QJsonObject readWithConfigParser(const QString& fileName, const QString& section, bool& ok)
{
    // optionxform = str keeps the case of the keys, which configparser would otherwise lower, and
    // interpolation=None keeps percent signs literal. The bytes are read as UTF-16 when they start
    // with its byte order mark and as cp1252 otherwise.
    const QString script = QStringLiteral(
        "import configparser, json, sys\n"
        "p = configparser.ConfigParser(interpolation=None, strict=False)\n"
        "p.optionxform = str\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "text = raw[2:].decode('utf-16-le') if raw[:2] == b'\\xff\\xfe' else raw.decode('cp1252')\n"
        "p.read_string(text)\n"
        "print(json.dumps(dict(p[sys.argv[2]])))\n");
    const QString output = test::runPython(script, ok, {fileName, section});
    // On failure the output is Python's error text, so it is not parsed and an empty object is
    // returned.
    return ok ? QJsonDocument::fromJson(output.toUtf8()).object() : QJsonObject();
}

} // namespace

TEST(ColorGrid, UserColoursRoundTripThroughTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("albumen.ini");
    // Item 1 does not begin with a seven-character colour: the old saving kept "its eighth
    // character on" and wrote "#00FF00d;Fern" here.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[common]\r\nversion=1\r\n[colors]\r\ncount=3\r\n0=#FF0000;Red\r\n"
              "1=#0F0;Fern\r\n2=#0000FF\r\n[after]\r\nkey=value\r\n");
    out.close();

    TColorGrid grid;
    grid.SetColCount(8);
    grid.SetRowCount(2);
    grid.LoadFromIni(file, "colors", 0);
    EXPECT_EQ(grid.GetCell(0), (TColorValue{clRed, "Red"}));
    EXPECT_EQ(grid.GetCell(2), (TColorValue{clBlue, QString()}));
    // The section holds three items, so cells from 3 on stay empty.
    EXPECT_EQ(grid.GetCell(3).Color, clNone);
    grid.LoadFromIni(file, "colors", -1); // the user grid names a cell by its colour text
    EXPECT_EQ(grid.GetCell(0).Name, "#FF0000");

    // No name is given here, yet "Fern" is expected in the file: saving replaces the colour part
    // of an item and keeps the text stored behind it.
    grid.SetCell(1, {0x00FF00, QString()});
    grid.SetCell(4, {0x563412, QString()});
    // Fewer stored items than cells: every cell is written, the list grows to 16.
    ASSERT_TRUE(grid.SaveToIni(file, "colors"));
    bool ok = false;
    const QJsonObject saved = readWithConfigParser(file, "colors", ok);
    if (!ok)
        GTEST_SKIP() << "python3 with configparser is not available";
    EXPECT_EQ(saved.value("count").toString(), "16");
    EXPECT_EQ(saved.value("0").toString(), "#FF0000;Red");
    EXPECT_EQ(saved.value("1").toString(), "#00FF00;Fern");
    EXPECT_EQ(saved.value("2").toString(), "#0000FF");
    EXPECT_EQ(saved.value("3").toString(), "#FFFFFF"); // an empty cell is stored as white
    // TColor has red in its low byte, so 0x563412 is written in the order 12, 34, 56.
    EXPECT_EQ(saved.value("4").toString(), "#123456");
    EXPECT_EQ(saved.value("15").toString(), "#FFFFFF");
    // Sixteen items and the count key.
    EXPECT_EQ(saved.size(), 17);
    EXPECT_EQ(readWithConfigParser(file, "after", ok).value("key").toString(), "value");

    // Loaded again, the grid is what was saved; an unchanged grid saves the same bytes.
    TColorGrid again;
    again.SetColCount(8);
    again.SetRowCount(2);
    again.LoadFromIni(file, "colors", -1);
    EXPECT_EQ(again.GetCell(4).Color, 0x563412u);
    // An empty cell does not survive the trip as empty: it was stored as white and comes back as
    // white.
    EXPECT_EQ(again.GetCell(3).Color, clWhite);
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    ASSERT_TRUE(again.SaveToIni(file, "colors"));
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);

    // An empty file name or section name is refused with false.
    EXPECT_FALSE(grid.SaveToIni(QString(), "colors"));
    EXPECT_FALSE(grid.SaveToIni(file, QString()));
}

TEST(ColorGrid, AutoSaveWritesWhenTheGridGoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("auto.ini");
    {
        // The inner scope ends the grid's life before the file is read. SaveToIni is not called
        // here, so whatever the file holds came from the destructor.
        TColorGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(1);
        grid.SetCell(0, {0x0A0B0C, QString()});
        grid.SetIniFile(file);
        grid.SetIniSection("colors");
        grid.SetAutoSave(true);
    }
    EXPECT_EQ(IniReadString(file, "colors", "0"), "#0C0B0A");
    // The second cell was never set but is counted, as the list covers the whole grid.
    EXPECT_EQ(IniReadString(file, "colors", "count"), "2");
}
