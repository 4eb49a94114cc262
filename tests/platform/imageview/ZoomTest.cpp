/*
 * Checks the zoom step arithmetic on its own, then a zoom layer driven by mouse events, then the
 * base tool layer's cursor and position. The events go into the ImageView and the results are
 * mostly read from the layer, so the passing on of events is tested too. ZoomFixture's OnZoom
 * handler only counts and sets no scale, so tests that need a known scale call SetScale first.
 */
#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ZoomLayer.h"
#include "platform/imageview/ZoomStepTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace albumen;

TEST(ZoomStepTable, StepArithmetic)
{
    const ZoomStepTable steps; // 25, 50, 100, 150, 200, 300, 500
    struct Case {
        // The zoom is in percent. Its index is whole on a step and n + 0.5 anywhere between steps
        // n and n + 1, however near to either: 499 lies between 300 and 500, steps 5 and 6, and
        // gives 5.5.
        float zoom, index;
        // Both stay inside the table: at index 0 the step below is 0 again, at 6 the step above is
        // 6 again.
        int below, above;
    };
    const Case cases[] = {
        {120, 2.5f, 2, 3}, // between 100 and 150: out goes to 100, in to 150
        {100, 2, 1, 3},
        {10, 0, 0, 1}, // limited to the first step
        {25, 0, 0, 1},
        {900, 6, 5, 6},
        {499, 5.5f, 5, 6},
        {26, 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const float index = steps.IndexOf(c.zoom);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(steps.StepBelow(index), c.below);
        EXPECT_EQ(steps.StepAbove(index), c.above);
    }
    // Between the first two steps, or the last two, there is still one step to go; only the ends
    // themselves refuse.
    EXPECT_FALSE(steps.CanZoomOut(0));
    EXPECT_TRUE(steps.CanZoomOut(0.5f));
    EXPECT_FALSE(steps.CanZoomIn(6));
    EXPECT_TRUE(steps.CanZoomIn(5.5f));

    EXPECT_EQ(ZoomStepTable::DragZoom(800, 600, 200, 100), 400.0f); // wider than high: by the width
    EXPECT_EQ(ZoomStepTable::DragZoom(800, 600, 100, 300), 200.0f); // higher: by the height
    // Higher by one pixel, so the height decides: 600 / 301 * 100 = 199.33.
    EXPECT_EQ(ZoomStepTable::DragZoom(800, 600, 300, 301), 199.3f); // rounded to one decimal
    EXPECT_EQ(ZoomStepTable::DragZoom(800, 600, 0.4, 50), std::nullopt); // rounds to no width
    EXPECT_EQ(ZoomStepTable::DragZoom(0, 600, 10, 10), std::nullopt);
    // The margin counts on both sides: 1000 - 64 = 936 and 800 - 64 = 736. 936 / 420 is smaller
    // than 736 / 297, so the width decides, and 222.86 is cut to 222.
    EXPECT_EQ(ZoomStepTable::FitZoom(1000, 800, 420, 297, 32),
        std::optional<float>(std::trunc(936.0f / 420 * 100)));
    EXPECT_EQ(ZoomStepTable::FitZoom(60, 800, 420, 297, 32), std::nullopt); // margins leave no room
    EXPECT_EQ(ZoomStepTable::FitZoom(1000, 800, 0, 297, 32), std::nullopt); // no bitmap
}

namespace {

struct ZoomFixture {
    ImageView view;
    TZoomLayer* zoom;
    int zooms = 0;
    ZoomFixture()
    {
        view.SetBitmapSize(400, 300);
        view.SetClientSize(QSize(800, 600));
        zoom = new TZoomLayer(&view.Layers());
        // The handler holds this, so a fixture must stay where it was built.
        zoom->OnZoom = [this](TToolLayer&) { ++zooms; };
    }
    // Presses and releases at one point, so no drag can start. The held button is part of the
    // shift state on the press but no longer on the release.
    void Click(MouseButton button, ShiftState shift, int x, int y)
    {
        const ShiftState held = button == MouseButton::Left ? Shift::Left : Shift::Right;
        view.MouseDown(button, shift | held, x, y);
        view.MouseUp(button, shift, x, y);
    }
};

} // namespace

TEST(ZoomLayer, ClicksStepThroughTheTableAroundThePointer)
{
    ZoomFixture f;
    // 120 is no step but is kept as it is; the click then goes to the neighbouring step.
    f.zoom->SetZoom(120);
    EXPECT_EQ(f.zoom->StepIndex(), 2.5f);
    EXPECT_EQ(f.zoom->ViewAnchor().x(), -1); // no point to keep
    f.Click(MouseButton::Left, Shift::None, 300, 200);
    EXPECT_EQ(f.zoom->Zoom(), 150);
    EXPECT_EQ(f.zoom->ViewAnchor(), QPoint(300, 200));
    EXPECT_EQ(f.zoom->BitmapCentre(), f.view.ControlToBitmapFixed(QPoint(300, 200)));
    f.zoom->SetZoom(120);
    f.Click(MouseButton::Left, Shift::Ctrl, 10, 10); // Ctrl-click zooms out at once
    EXPECT_EQ(f.zoom->Zoom(), 100);
    f.zoom->SetZoom(120);
    f.zoom->ZoomMode = 1;
    // In mode 1 the right button zooms out, from 120 to 100, which is index 2.
    f.Click(MouseButton::Right, Shift::None, 10, 10);
    EXPECT_EQ(f.zoom->StepIndex(), 2);
    f.zoom->ZoomMode = 0;
    f.Click(MouseButton::Right, Shift::None, 10, 10); // mode 0 ignores the right button
    EXPECT_EQ(f.zoom->StepIndex(), 2);
}

TEST(ZoomLayer, AtTheLimitsNothingChangesAndTheCursorSaysSo)
{
    ZoomFixture f;
    f.zoom->SetZoom(10);
    EXPECT_EQ(f.zoom->Zoom(), 25);
    EXPECT_EQ(f.zoom->StepIndex(), 0);
    EXPECT_FALSE(f.zoom->CanZoom(TZoomLayer::Direction::Out));
    // Taken after SetZoom, so that only calls caused by the click count.
    const int before = f.zooms;
    f.Click(MouseButton::Left, Shift::Ctrl, 10, 10);
    EXPECT_EQ(f.zooms, before);
    EXPECT_EQ(f.zoom->Cursor(), TZoomLayer::CursorNoZoom);
    // Without Ctrl mode 0 zooms in, which the lowest step still allows, so the cursor changes
    // back.
    f.view.MouseMove(Shift::None, 20, 20);
    EXPECT_EQ(f.view.Cursor(), TZoomLayer::CursorZoomIn);
    f.zoom->ZoomMode = 3;
    f.view.MouseMove(Shift::None, 21, 20);
    EXPECT_EQ(f.view.Cursor(), TZoomLayer::CursorNoZoom);
}

TEST(ZoomLayer, DraggedRectangleFillsTheView)
{
    ZoomFixture f;
    // At 100 % with the page centred, bitmap = view - (200, 150).
    f.view.SetScale(1.0);
    // (300, 250) is bitmap (100, 100), and the release at (500, 300) is bitmap (300, 150).
    f.view.MouseDown(MouseButton::Left, Shift::Left, 300, 250);
    f.view.MouseMove(Shift::Left, 400, 300);
    EXPECT_TRUE(f.zoom->Dragging());
    Bitmap32 buffer;
    f.view.Paint(buffer, QRegion(0, 0, 800, 600));
    // The dashed band: four black pixels, then four white, along its top edge.
    const QRect band = RoundedRect(f.zoom->GetAdjustedLocation());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer.pixel(band.left() + i, band.top()), i < 4 ? Color32Black : Color32White)
            << i;
    f.view.MouseMove(Shift::Left, 500, 300);
    f.view.MouseUp(MouseButton::Left, Shift::None, 500, 300);
    // 200 x 50 bitmap pixels, wider than high: 800 / 200 = 400 %.
    EXPECT_EQ(f.zoom->Zoom(), 400);
    // A drag anchors at the middle of the view, not at the pointer. The point kept there is the
    // rectangle's centre: (100 + 300) / 2 and (100 + 150) / 2.
    EXPECT_EQ(f.zoom->ViewAnchor(), QPoint(400, 300));
    EXPECT_EQ(f.zoom->BitmapCentre(), QPoint(200, 125));
    EXPECT_FALSE(f.zoom->Dragging());
    EXPECT_EQ(f.zoom->DragStart(), QPoint(TZoomLayer::Unset, TZoomLayer::Unset));
}

TEST(ZoomLayer, ShortDragCountsAsClick)
{
    ZoomFixture f;
    f.view.SetScale(1.0);
    f.view.MouseDown(MouseButton::Left, Shift::Left, 300, 250);
    f.view.MouseMove(Shift::Left, 308, 400); // far down, but only 8 pixels across
    EXPECT_FALSE(f.zoom->Dragging());
    f.view.MouseUp(MouseButton::Left, Shift::None, 308, 400);
    EXPECT_EQ(f.zoom->Zoom(), 150);
    // The anchor is where the button was released, not where it was pressed.
    EXPECT_EQ(f.zoom->ViewAnchor(), QPoint(308, 400));
}

TEST(ZoomLayer, ZoomToFitAndDegenerateViews)
{
    ZoomFixture f;
    f.zoom->SetZoomSteps({25, 50, 75, 100, 150, 200, 300, 400, 500, 600, 700, 800});
    f.zoom->ZoomToFit(32);
    // The height decides: 536 / 300 gives 178 after cutting, which is kept though it is no step.
    EXPECT_EQ(f.zoom->Zoom(), std::trunc(std::min(736.0 / 400, 536.0 / 300) * 100));
    const float fitted = f.zoom->Zoom();
    f.view.SetClientSize(QSize(40, 40)); // margins larger than the view: left alone
    f.zoom->ZoomToFit(32);
    EXPECT_EQ(f.zoom->Zoom(), fitted);
    f.view.SetBitmapSize(0, 0);
    f.view.SetClientSize(QSize(800, 600));
    f.zoom->ZoomToFit(32);
    EXPECT_EQ(f.zoom->Zoom(), fitted);

    // Far in, a drag past the threshold can still span no whole bitmap pixel.
    f.view.SetBitmapSize(400, 300);
    f.view.SetScale(20);
    const int before = f.zooms;
    // Nine view pixels at scale 20 are 0.45 of a bitmap pixel. Nine each way is enough for a drag,
    // where the eight across in ShortDragCountsAsClick are not.
    f.view.MouseDown(MouseButton::Left, Shift::Left, 21, 21);
    f.view.MouseMove(Shift::Left, 30, 30);
    ASSERT_TRUE(f.zoom->Dragging());
    f.view.MouseUp(MouseButton::Left, Shift::None, 30, 30);
    // Such a drag is dropped altogether and does not fall back to a click.
    EXPECT_EQ(f.zooms, before);
    EXPECT_EQ(f.zoom->Zoom(), fitted);
    EXPECT_FALSE(f.zoom->Dragging());
}

TEST(ToolLayer, ActiveStateKeepsTheCursorAndPositionsArePoints)
{
    ImageView view;
    view.SetBitmapSize(100, 100);
    view.SetClientSize(QSize(100, 100));
    TToolLayer tool(&view.Layers());
    QRect reported;
    tool.OnPosition = [&](TToolLayer& t) { reported = t.PositionRect(); };
    tool.SetCursor(316);
    // An inactive tool shows the default cursor and keeps its own in SavedCursor until it is
    // active again.
    tool.SetActive(false);
    EXPECT_EQ(tool.Cursor(), CursorId::Default);
    EXPECT_EQ(tool.SavedCursor(), 316);
    tool.SetActive(true);
    EXPECT_EQ(tool.Cursor(), 316);
    // A point sets only left and top; NoEdge in right and bottom tells it from a rectangle.
    tool.SetPositionPoint(QPoint(7, 9));
    EXPECT_EQ(reported.left(), 7);
    EXPECT_EQ(reported.right(), TToolLayer::NoEdge);
    EXPECT_EQ(reported.bottom(), TToolLayer::NoEdge);
    // The tool is hit everywhere, even far outside the 100 x 100 view.
    EXPECT_TRUE(tool.HitTest(-500, 9000));
}
