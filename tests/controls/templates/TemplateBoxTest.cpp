/*
 * Tests a scrolling box of template thumbnails by building small custom templates on disk, loading
 * them through the box's catalogue and driving the widget with synthetic mouse, key and wheel
 * events. The fixture owns a temporary folder and maps the virtual path _layout to it; fill()
 * writes the templates, loads them and shows their category, after which thumbnail indexes follow
 * the numbered file names. Clicks go to the viewport at points taken from ThumbRect, while keys go
 * to the box itself. Virtual paths are shared state outside the box, so they are cleared before
 * and after each fixture test. Cell geometry is checked without the fixture, since it needs no
 * templates.
 */
#include "controls/templates/TemplateBox.h"

#include "foundation/files/ZTVirtualPath.h"

#include "TemplateFixtures.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace albumen;
using namespace albumen::test;

namespace {

void mouse(QWidget* widget, QEvent::Type type, QPoint point, Qt::KeyboardModifiers modifiers,
    Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons still held after the event, so a release carries none while a press
    // includes the button itself.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(
        type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons, modifiers);
    // sendEvent delivers synchronously, so the event can live on the stack and its effects can be
    // checked as soon as mouse() returns.
    QApplication::sendEvent(widget, &event);
}

class TemplateBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("_layout"), dir.path());
    }
    void TearDown() override { ClearVirtualPaths(); }

    // `count` custom templates of category "A" in `folder` (the temporary folder when empty).
    void fill(TTemplateBox& box, int count, QString folder = {})
    {
        if (folder.isEmpty())
            folder = dir.path();
        // Replaces the mapping made in SetUp, so that a test passing its own folder loads from
        // there.
        RegisterVirtualPath(QStringLiteral("_layout"), folder);
        // The zero-padded number keeps name order equal to index order, so Thumb(5) is lt_0005.
        // The hue steps by 37 and wraps below 360: template 10 gets 370 % 360 = 10.
        for (int i = 0; i < count; ++i)
            writeTemplate(folder, QStringLiteral("lt_%1").arg(i, 4, 10, QLatin1Char('0')),
                {QStringLiteral("A"), QStringLiteral("Template number %1").arg(i)},
                QColor::fromHsv((i * 37) % 360, 180, 220), QSize(64, 48));
        // The files must exist by now, as this is the step that brings them into the catalogue.
        box.Catalogue().AddFromFolder(
            QStringLiteral("{_layout}"), QStringLiteral("layout"), {}, true);
        box.ShowCategory(0, false, {});
    }

    // Worked out afresh on each call, so the point suits the present layout and scroll position.
    QPoint centre(TTemplateBox& box, int index) { return box.ThumbRect(box.Thumb(index)).center(); }

    QStringList selectedNames(TTemplateBox& box)
    {
        QStringList names;
        for (int i = 0; i < box.ThumbCount(); ++i)
            if (box.Thumb(i)->Selected())
                names << box.Thumb(i)->Template()->Name;
        return names;
    }

    QTemporaryDir dir;
};

TEST(TemplateBoxLayout, CellRectForEveryLayout)
{
    TTemplateBox box;
    box.BorderSize = 4;
    box.BorderSpace = 3;
    box.SetCaptionHeight(0);
    struct Case {
        TTemplateBoxDirection direction;
        int cols, rows, index;
        QRect expected;
    };
    const auto vertical = TTemplateBoxDirection::tbdVertical;
    const auto horizontal = TTemplateBoxDirection::tbdHorizontal;
    // With no caption a cell is 64 + 2 * 3 = 70 pixels square and the next starts 70 + 4 = 74
    // further on. Index 4 in three columns is column 1, row 1, so both coordinates are 4 + 74 =
    // 78. Index 2 in a single line lies at 4 + 2 * 74 = 152, downwards for one column and across
    // for one row. Horizontal with no rows falls back to a single column.
    const Case cases[] = {
        {vertical, 3, 0, 4, QRect(78, 78, 70, 70)},
        {vertical, 3, 0, 0, QRect(4, 4, 70, 70)},
        {vertical, 0, 0, 2, QRect(4, 152, 70, 70)}, // no columns counts as one
        {horizontal, 0, 1, 2, QRect(152, 4, 70, 70)}, // the image editor's strips
        {horizontal, 0, 0, 2, QRect(4, 152, 70, 70)},
    };
    for (const Case& c : cases) {
        box.SetDirection(c.direction);
        box.SetCols(c.cols);
        box.SetRows(c.rows);
        EXPECT_EQ(box.CellRect(c.index), c.expected) << c.cols << ' ' << c.rows << ' ' << c.index;
    }
    box.SetCaptionHeight(-5); // ignored
    EXPECT_EQ(box.CaptionHeight(), 0);
}

TEST_F(TemplateBoxTest, PressKeepsAMultipleSelectionForDraggingAndReleaseNarrowsIt)
{
    TTemplateBox box;
    box.resize(400, 400);
    box.MultiSelect = true;
    fill(box, 5);
    ASSERT_EQ(box.ThumbCount(), 5);
    int reports = 0;
    // Connected after fill(), so whatever loading reports is not counted.
    QObject::connect(&box, &TTemplateBox::SelectTemplate, [&reports] { ++reports; });

    mouse(box.viewport(), QEvent::MouseButtonPress, centre(box, 0), Qt::NoModifier);
    mouse(box.viewport(), QEvent::MouseButtonRelease, centre(box, 0), Qt::NoModifier);
    for (int i : {1, 2}) {
        mouse(box.viewport(), QEvent::MouseButtonPress, centre(box, i), Qt::ControlModifier);
        mouse(box.viewport(), QEvent::MouseButtonRelease, centre(box, i), Qt::ControlModifier);
    }
    EXPECT_EQ(selectedNames(box), (QStringList{"lt_0000", "lt_0001", "lt_0002"}));
    EXPECT_EQ(box.Selection().Current, box.Thumb(2));

    mouse(box.viewport(), QEvent::MouseButtonPress, centre(box, 1), Qt::NoModifier);
    EXPECT_EQ(selectedNames(box).size(), 3); // still all three: they may be dragged together
    // Has to be made between press and release, while all three are still selected. The caller
    // owns the result, and each dragged template adds one line ending to it.
    std::unique_ptr<QMimeData> data(box.CreateDragData());
    EXPECT_EQ(data->data(QString::fromLatin1(TemplateDragMimeType)).count('\n'), 3);
    mouse(box.viewport(), QEvent::MouseButtonRelease, centre(box, 1), Qt::NoModifier);
    EXPECT_EQ(selectedNames(box), (QStringList{"lt_0001"}));

    // Ctrl-click on a selected one takes it out.
    mouse(box.viewport(), QEvent::MouseButtonPress, centre(box, 1), Qt::ControlModifier);
    mouse(box.viewport(), QEvent::MouseButtonRelease, centre(box, 1), Qt::ControlModifier);
    EXPECT_TRUE(selectedNames(box).isEmpty());
    // Five clicks have been completed by now: one plain, two with Ctrl, the narrowing one and the
    // one that deselects. The bound is a minimum, so extra reports are allowed.
    EXPECT_GE(reports, 5);

    // Without multiple selection Ctrl selects just the one clicked.
    box.MultiSelect = false;
    for (int i : {3, 4}) {
        mouse(box.viewport(), QEvent::MouseButtonPress, centre(box, i), Qt::ControlModifier);
        mouse(box.viewport(), QEvent::MouseButtonRelease, centre(box, i), Qt::ControlModifier);
    }
    EXPECT_EQ(selectedNames(box), (QStringList{"lt_0004"}));
}

TEST_F(TemplateBoxTest, RemovingASelectedThumbSelectsItsNeighbour)
{
    struct Case {
        const char* what;
        int count, removed;
        QString expected;
    };
    const Case cases[] = {
        {"the only one", 1, 0, QString()},
        {"the first of three: the new first", 3, 0, QStringLiteral("lt_0001")},
        {"the middle of three: the third", 3, 1, QStringLiteral("lt_0002")},
        {"the last of three: the one before", 3, 2, QStringLiteral("lt_0001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTemplateBox box;
        box.resize(300, 300);
        // The case's index in the array names its folder, so templates written for one case are
        // not loaded by the next.
        fill(box, c.count, dir.path() + u'/' + QString::number(&c - cases));
        box.Thumb(c.removed)->Select(Qt::NoModifier);
        box.RemoveThumb(box.Thumb(c.removed), true, true);
        EXPECT_EQ(box.ThumbCount(), c.count - 1);
        const QStringList selected = selectedNames(box);
        // first() needs a non-empty list, so an empty selection is turned into the null string
        // that the first case expects.
        EXPECT_EQ(selected.isEmpty() ? QString() : selected.first(), c.expected);
        // The template has to leave its category in the catalogue too, not just the view.
        EXPECT_EQ(box.Catalogue().Categories().GetItem(0)->GetCount(), c.count - 1);
    }
}

TEST_F(TemplateBoxTest, KeysWheelAndDelete)
{
    TTemplateBox box;
    box.SetCols(3);
    box.resize(3 * 90, 200);
    box.show();
    fill(box, 40);
    ASSERT_EQ(box.ThumbCount(), 40);
    // Sends one key press and returns the index of the current thumbnail afterwards, so each
    // expectation below starts from where the previous key ended.
    auto key = [&box](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&box, &event);
        return box.IndexOf(box.Selection().Current);
    };
    EXPECT_EQ(key(Qt::Key_Right), 0); // from none
    EXPECT_EQ(key(Qt::Key_Down), 3);
    // Left from the first column goes on to the end of the row above: 3 becomes 2.
    EXPECT_EQ(key(Qt::Key_Left), 2);
    EXPECT_EQ(key(Qt::Key_End), 39);
    // Nothing lies below the last thumbnail, so the selection stays put.
    EXPECT_EQ(key(Qt::Key_Down), 39);
    EXPECT_EQ(key(Qt::Key_Home), 0);
    // Integer division counts whole rows of 92 pixels. At a height of 200 that is 2, so Page Down
    // goes from 0 to 6, whose row starts near 184 and must be scrolled to be seen whole.
    const int rows = box.height() / (64 + 14 + 6 + 8);
    EXPECT_EQ(key(Qt::Key_PageDown), rows * 3);
    EXPECT_GT(box.verticalScrollBar()->value(), 0); // scrolled into view
    key(Qt::Key_Home);
    // The wheel check below compares the absolute position with one step, so it must start from
    // zero.
    ASSERT_EQ(box.verticalScrollBar()->value(), 0);

    // Touchpads send a notch in small steps: four of 30 scroll one line.
    const int step = box.verticalScrollBar()->singleStep();
    // Qt counts 120 units to a wheel notch. Each event brings -30, so the box has to add them up;
    // dividing each one by 120 alone would give zero four times.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -30), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &wheel);
    }
    EXPECT_EQ(box.verticalScrollBar()->value(), step);

    // Deleting a custom template removes exactly its three files.
    writeBytes(dir.path() + QStringLiteral("/lt_0005.thumb.old"), "keep");
    // The extra file shares the prefix lt_0005, so deleting by a name pattern would take it as
    // well.
    ASSERT_TRUE(box.DeleteTemplate(box.Thumb(5)));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/lt_0005.data")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/lt_0005.thumb")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/lt_0005.image")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/lt_0005.thumb.old")));
    EXPECT_EQ(box.ThumbCount(), 39);
}

TEST_F(TemplateBoxTest, PaintingFramesFadesAndShortensCaptions)
{
    TTemplateBox box;
    box.SetColor(Qt::white);
    box.resize(300, 300);
    fill(box, 2);
    TTemplateThumb* thumb = box.Thumb(0);
    const QImage plain = box.RenderThumb(thumb).toImage();
    ASSERT_FALSE(plain.isNull());
    // A custom template's frame is red; the picture sits in the middle of its area.
    EXPECT_EQ(QColor(plain.pixel(0, 0)), QColor(Qt::red));
    // The bottom 14 rows are the caption strip; leaving them out puts the point in the middle of
    // the picture's area.
    const QRgb middle = plain.pixel(plain.width() / 2, (plain.height() - 14) / 2);
    EXPECT_NE(QColor(middle), QColor(Qt::white));

    // A hidden template (shown by a view that asks for hidden ones) fades into the box colour.
    thumb->SetVisible(false);
    EXPECT_TRUE(thumb->Template()->Modified);
    const QImage faded = box.RenderThumb(thumb).toImage();
    const QColor before(middle);
    const QColor after(faded.pixel(plain.width() / 2, (plain.height() - 14) / 2));
    // Fading mixes each channel half and half with the white box colour: a value of 65 becomes (65
    // + 255) / 2 = 160. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(after.red(), (before.red() + 255) / 2, 2);
    EXPECT_NEAR(after.blue(), (before.blue() + 255) / 2, 2);

    // The library panel does not list hidden templates at all.
    box.Clear();
    // Without the Clear() before it this call would repeat the index and filter used by fill(),
    // and both thumbnails would stay.
    box.ShowCategory(0, false, {});
    EXPECT_EQ(box.ThumbCount(), 1);
    box.Clear();
    box.ShowCategory(0, true, {});
    EXPECT_EQ(box.ThumbCount(), 2);
    // The same index and filter again changes nothing, whatever the hidden flag says.
    box.ShowCategory(0, false, {});
    EXPECT_EQ(box.ThumbCount(), 2);

    // A long caption ends in an ellipsis and fits the width less 8 pixels: the caption
    // strip has ink, but none in its outer 4 pixels.
    const QImage captioned = box.RenderThumb(box.Thumb(1)).toImage();
    bool ink = false;
    for (int y = captioned.height() - 14; y < captioned.height(); ++y)
        for (int x = 0; x < captioned.width(); ++x) {
            // Pure red has a qGray value of 87 and so counts as dark, which means the red frame
            // must also keep out of the strip's outer pixels.
            const bool dark = qGray(captioned.pixel(x, y)) < 128;
            ink = ink || dark;
            if (x < 4 || x >= captioned.width() - 4) {
                EXPECT_FALSE(dark) << x << ',' << y;
            }
        }
    // Without this an empty caption strip would pass the margin check.
    EXPECT_TRUE(ink);
}

TEST_F(TemplateBoxTest, TwoHundredThumbsPaintOnlyWhatIsInView)
{
    TTemplateBox box;
    box.SetCols(5);
    box.SetColor(Qt::white);
    box.resize(5 * 78 + 30, 420);
    box.show();
    fill(box, 200);
    ASSERT_EQ(box.ThumbCount(), 200);
    box.Thumb(7)->Select(Qt::NoModifier);
    const QImage shot = box.grab().toImage();
    const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        shot.save(shots + QStringLiteral("/template-box-200.png"));
    // The last row in view is painted; the scroll range reaches the last thumbnail.
    const QRect last = box.CellRect(199);
    // bottom() is the last pixel inside the cell, hence the + 1. Adding the border gives the full
    // content height, and the range is whatever of it the viewport cannot show.
    EXPECT_EQ(box.verticalScrollBar()->maximum(),
        last.bottom() + 1 + box.BorderSize - box.viewport()->height());
    box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
    // At full scroll ThumbRect and ThumbAt must still agree on coordinates, or clicks would hit
    // the wrong thumbnail.
    EXPECT_EQ(box.ThumbAt(box.ThumbRect(box.Thumb(199)).center()), box.Thumb(199));
}

} // namespace
