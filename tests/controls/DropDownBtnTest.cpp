/*
 * Checks a button split into a main part and an arrow part. The first two tests call the free
 * functions that find the part under a point, count the cells of a glyph strip and place glyph and
 * caption. The last one works on real buttons: it reads the pictures made for a state, clicks
 * grouped buttons to see which stay down, and clicks both parts to see which event fires.
 */
#include "controls/DropDownBtn.h"
#include "controls/ImageListLoading.h"

#include <QTest>

#include "TestSupport.h"

namespace albumen {
namespace {

TEST(DropDownBtn, PartsGlyphCellsAndArrow)
{
    // With an arrow 13 wide, the arrow part starts at 42 - 13 = 29, a column that still counts as
    // main.
    const QSize size(42, 25);
    EXPECT_TRUE(DropDownButtonHit({29, 5}, size, 13).inArrow);
    EXPECT_TRUE(DropDownButtonHit({29, 5}, size, 13).inMain); // the seam belongs to both
    EXPECT_FALSE(DropDownButtonHit({28, 5}, size, 13).inArrow);
    EXPECT_TRUE(DropDownButtonHit({28, 5}, size, 13).inMain);
    EXPECT_FALSE(DropDownButtonHit({10, 30}, size, 13).inMain);

    // A width that is a whole multiple of the height sets the count: 64 / 16 = 4. A multiple of 5
    // gives 1 instead. A width of 30 is no multiple and 0 holds no cell, so the count passed in
    // stays.
    EXPECT_EQ(GlyphCellCount({64, 16}, 1), 4);
    EXPECT_EQ(GlyphCellCount({80, 16}, 2), 1);
    EXPECT_EQ(GlyphCellCount({30, 16}, 2), 2);
    EXPECT_EQ(GlyphCellCount({0, 16}, 3), 3);

    // The default arrow: four lines of 7, 5, 3 and 1 pixels.
    QList<int> widths;
    for (const TArrowLine& line : DropDownArrowLines(27, 42, 13, 25))
        widths << line.right - line.left;
    EXPECT_EQ(widths, QList<int>({7, 5, 3, 1}));
}

TEST(DropDownBtn, LayoutMaths)
{
    const QRect area(0, 0, 100, 20);
    struct Case {
        TButtonLayout layout;
        int margin, spacing;
        int glyphX, captionX;
    };
    // A margin of -1 centres the pair: (100 - 16 - 4 - 40 + 1) / 2 = 20. With spacing -1 as well,
    // the free 44 pixels are split in three, which puts the glyph at 14. A fixed margin of 2 puts
    // the caption at 2 + 16 + 4 = 22.
    const Case cases[] = {
        {TButtonLayout::blGlyphLeft, -1, 4, (100 - 16 - 4 - 40 + 1) / 2, 0},
        {TButtonLayout::blGlyphLeft, 2, 4, 2, 22},
        {TButtonLayout::blGlyphLeft, -1, -1, (100 - 56) / 3, 0},
        {TButtonLayout::blGlyphLeft, 3, -1, 3, 0},
        {TButtonLayout::blGlyphRight, 2, 4, 100 - 2 - 16, 100 - 2 - 16 - 4 - 40},
    };
    for (const Case& c : cases) {
        const auto placed
            = LayoutGlyphAndCaption(area, {16, 16}, {40, 12}, c.layout, c.margin, c.spacing);
        EXPECT_EQ(placed.glyph.x(), c.glyphX) << c.margin << " " << c.spacing;
        // A captionX of 0 in the table means that the caption's place is not checked.
        if (c.captionX) {
            EXPECT_EQ(placed.caption.x(), c.captionX);
        }
        EXPECT_EQ(placed.glyph.y(), (20 - 16 + 1) / 2);
    }
    // No caption: the spacing counts as 0 and the glyph is centred.
    EXPECT_EQ(
        LayoutGlyphAndCaption(area, {16, 16}, {}, TButtonLayout::blGlyphLeft, -1, 4).glyph.x(),
        (100 - 16 + 1) / 2);
}

TEST(DropDownBtn, DisabledPictureGroupsAndGuards)
{
    TDropDownButton button;
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(QColor(128, 128, 0));
    glyph.setPixel(3, 3, qRgb(255, 0, 0));
    glyph.setPixel(8, 8, qRgb(0, 0, 0));
    button.SetGlyph(glyph);
    const QImage disabled = button.StatePicture(TDropDownButton::Disabled);
    EXPECT_GT(qAlpha(disabled.pixel(3, 3)), 0); // both pixels make the shape
    EXPECT_GT(qAlpha(disabled.pixel(8, 8)), 0);
    EXPECT_EQ(qAlpha(disabled.pixel(12, 12)), 0);
    // A glyph narrower than its cells yields nothing instead of dividing by zero.
    button.SetGlyph(QImage(3, 16, QImage::Format_RGB32));
    // Four cells in 3 pixels make a cell width of 3 / 4 = 0.
    button.SetNumGlyphs(4);
    EXPECT_TRUE(button.StatePicture(TDropDownButton::Up).isNull());
    button.SetNumGlyphs(9);
    // 9 is not taken over as a count; the 4 set above still stands.
    EXPECT_EQ(button.NumGlyphs(), 4);

    QWidget parent;
    auto* first = new TDropDownButton(&parent);
    auto* second = new TDropDownButton(&parent);
    // Moved aside so that the two siblings do not overlap.
    second->move(50, 0);
    first->SetGroupIndex(1);
    second->SetGroupIndex(1);
    parent.show();
    // The point (5, 5) lies in the main part, since a click on the arrow would not press the
    // button.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(first->Down());
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->Down());
    EXPECT_FALSE(first->Down());
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->Down()); // AllowAllUp off: stays down
    TDropDownButton alone;
    alone.SetDown(true);
    alone.SetDown(false);
    EXPECT_TRUE(alone.Down()); // cannot be undone without AllowAllUp

    // The arrow part fires OnDrop; the main part clicks.
    int drops = 0, clicks = 0;
    TDropDownButton arrowed;
    arrowed.OnDrop = [&](QObject*) { ++drops; };
    // Two clicks follow but clicked() may fire just once, so a press on the arrow must not count
    // as a click.
    QObject::connect(&arrowed, &QAbstractButton::clicked, [&] { ++clicks; });
    arrowed.show();
    QTest::mouseClick(&arrowed, Qt::LeftButton, {}, QPoint(36, 5));
    QTest::mouseClick(&arrowed, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 1);
    // After both clicks the button is up again, so opening the drop-down leaves nothing pressed.
    EXPECT_EQ(arrowed.ButtonState(), TDropDownButton::Up);

    // The glyph loader recognises the class: two cells from the strip.
    TDropDownButton loaded;
    AssignButtonGlyphs("ZT_IL_NAVI", {&loaded}, {0});
    EXPECT_EQ(loaded.NumGlyphs(), 2);
    EXPECT_FALSE(loaded.StatePicture(TDropDownButton::Up).isNull());
}

} // namespace
} // namespace albumen
