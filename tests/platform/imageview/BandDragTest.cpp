/*
 * Sends synthetic mouse and wheel input to image views and compares the geometry, scroll positions
 * or pixels that result. BandWidget builds a shown widget with a transformation band on it and
 * passes presses, moves and releases to the viewport. A drag is a Press, one or more Moves and a
 * Release, after which the state of the band is read. The rubber band and GridLayer tests drive a
 * bare ImageView or the layer directly, while the widget tests at the end need an exposed window
 * so that scroll bars and layout take part.
 */
#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/imageview/RubberBandLayer.h"
#include "platform/imageview/TransformationLayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

// A band on an offscreen widget whose view maps bitmap pixels one to one.
struct BandWidget {
    ImageViewWidget widget;
    TransformationLayer* band;
    // Counts the OnChange calls of the band, so a test can show that a gesture changed nothing.
    int changes = 0;

    BandWidget()
    {
        widget.resize(400, 300);
        // A visible bar would take room from the viewport, so both stay off.
        widget.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        widget.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        widget.show();
        // EXPECT and not ASSERT: a fatal assertion returns from the function it is in, which does
        // not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
        ImageView& view = widget.View();
        // Puts bitmap pixel (0, 0) at viewport (0, 0), so the same coordinates serve for the band
        // and the pointer.
        view.SetBitmapAlign(BitmapAlign::TopLeft);
        view.SetBitmapSize(400, 300);
        band = new TransformationLayer(&view.Layers());
        band->SetMouseEvents(true);
        // The box spans (100, 100) to (200, 150), unrotated, with its centre at (150, 125). The
        // pointer positions in the tests are derived from these numbers, so changing them here
        // breaks the tests.
        band->SetGeometry({100, 100}, {100, 50}, 0, {1, 1});
        // Set after SetGeometry, so the set-up is not counted. The lambda holds this, so the
        // fixture has to stay at the address where it was built.
        band->OnChange = [this](TransformationLayer&) { ++changes; };
    }
    QWidget* Port() { return widget.viewport(); }
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(Port(), Qt::LeftButton, mods, p);
    }
    void Move(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // QTest's move carries no buttons; a drag needs the left button held.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), Port()->mapToGlobal(QPointF(p)),
            Qt::NoButton, Qt::LeftButton, mods);
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack and the band has reacted by the time Move ends.
        QApplication::sendEvent(Port(), &move);
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseRelease(Port(), Qt::LeftButton, mods, p);
    }
};

} // namespace

TEST(TransformationBand, MoveDragAfterTheThreshold)
{
    BandWidget b;
    b.Press({150, 125});
    EXPECT_EQ(b.band->DragHandle(), TransformationLayer::HandleInside);
    b.Move({152, 126}); // within 4 pixels: the band holds still
    EXPECT_EQ(b.band->Position(), QPointF(100, 100));
    // The offset is taken from the press, not from the point where the threshold was passed: (180,
    // 145) - (150, 125) = (30, 20), which moves the band from (100, 100) to (130, 120).
    b.Move({180, 145});
    b.Release({180, 145});
    EXPECT_EQ(b.band->Position(), QPointF(130, 120));
    EXPECT_EQ(b.band->Scale(), QPointF(1, 1));
    EXPECT_FALSE(b.band->IsDragging());
}

TEST(TransformationBand, ClicksBelowTheThresholdDoNotMove)
{
    BandWidget b;
    const int before = b.changes;
    QTest::mouseClick(b.Port(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 125));
    b.Press({150, 125});
    // Three pixels on both axes stays within the threshold, and the release at the same point must
    // not apply the offset either.
    b.Move({153, 122});
    b.Release({153, 122});
    EXPECT_EQ(b.band->Position(), QPointF(100, 100));
    EXPECT_EQ(b.changes, before);
}

TEST(TransformationBand, CornerResizeKeepsTheAspect)
{
    BandWidget b;
    b.band->SetOptions(b.band->Options() | BandOption::KeepAspect);
    b.Press({200, 150});
    EXPECT_EQ(b.band->DragHandle(), TransformationLayer::HandleBottomRight);
    b.Move({230, 155});
    // The opposite corner is (100, 100), so the pointer asks for 160 x 60 against the 100 x 50 of
    // the start: factors 1.6 and 1.2.
    b.Move({260, 160});
    b.Release({260, 160});
    // Width grew by 1.6, height only by 1.2: the larger factor wins for both.
    EXPECT_NEAR(b.band->Scale().x(), 1.6, 1e-9);
    EXPECT_NEAR(b.band->Scale().y(), 1.6, 1e-9);
    EXPECT_NEAR(b.band->Position().x(), 100, 1e-9); // the opposite corner stays
    EXPECT_NEAR(b.band->Position().y(), 100, 1e-9);

    // Without the option the sides follow the pointer; about the centre with its option.
    BandWidget c;
    c.band->SetOptions(
        (c.band->Options() | BandOption::ResizeFromCentre) & ~BandOption::KeepAspect);
    c.Press({200, 150});
    // Measured from the centre (150, 125), the half sizes grow from 50 to 70 and from 25 to 35, so
    // both factors are 1.4 although the aspect is not kept. A resize from the corner would give
    // 1.2 on both axes.
    c.Move({220, 160});
    c.Release({220, 160});
    EXPECT_NEAR(c.band->Scale().x(), 1.4, 1e-9);
    EXPECT_NEAR(c.band->Scale().y(), 1.4, 1e-9);
    EXPECT_NEAR(c.band->LayoutCentre().x(), 150, 1e-9);
    EXPECT_NEAR(c.band->LayoutCentre().y(), 125, 1e-9);
}

TEST(TransformationBand, RotatesAboutThePivot)
{
    BandWidget b;
    // Just outside the top-right handle, within the rotation zone.
    EXPECT_EQ(b.band->HandleAt(210, 92), TransformationLayer::HandleRotation);
    // 60 pixels off the corner on both axes is beyond the rotation zone, so the band leaves the
    // point alone.
    EXPECT_EQ(b.band->HandleAt(260, 40), TransformationLayer::HandleNone);
    b.Press({210, 92});
    b.Move({160, 70});
    // Seen from the centre, the press is at (60, -33) and this point at (-33, -60), the same
    // vector turned by exactly 90 degrees.
    b.Move({117, 65}); // a quarter turn counter-clockwise about (150, 125)
    b.Release({117, 65});
    EXPECT_NEAR(b.band->Rotation(), 90, 0.5);
    EXPECT_NEAR(b.band->LayoutCentre().x(), 150, 1e-9);
    EXPECT_NEAR(b.band->LayoutCentre().y(), 125, 1e-9);
    // Ctrl snaps the angle to 15 degrees.
    b.Press({150, 65});
    // Fatal, because the angle check below would mean nothing if the press had started another
    // kind of drag.
    ASSERT_EQ(b.band->DragHandle(), TransformationLayer::HandleRotation);
    // Unsnapped, the pointer goes from straight up to about 36 degrees clockwise, which would
    // leave the rotation near 54, not a multiple of 15.
    b.Move({190, 70}, Qt::ControlModifier);
    b.Release({190, 70}, Qt::ControlModifier);
    EXPECT_EQ(std::fmod(b.band->Rotation(), 15.0), 0.0);
}

TEST(TransformationBand, OptionsDecideWhatAHandleDoes)
{
    BandWidget b;
    // A fixed position: no move, no rotation, and the lock picture in place of the pivot.
    b.band->SetOptions((b.band->Options() & ~0x10031u) | BandOption::LockImage);
    b.Press({150, 125});
    b.Move({190, 160});
    b.Release({190, 160});
    EXPECT_EQ(b.band->Position(), QPointF(100, 100));
    EXPECT_NE(b.band->HandleAt(210, 92), TransformationLayer::HandleRotation);
    // Only the left and right edges, about the centre (a spine).
    b.band->SetOptions((0x213F3Eu & ~0x110A0Au) | BandOption::ResizeFromCentre);
    EXPECT_EQ(
        b.band->HandleAt(203, 97), TransformationLayer::HandleNone); // no corner handle to turn by
    EXPECT_EQ(b.band->HandleAt(150, 150), TransformationLayer::HandleInside); // no bottom edge
    b.Press({200, 125});
    // The half width grows from 50 to 60, a factor of 1.2. The 15 pixels downwards must have no
    // effect, since a side edge changes the width alone.
    b.Move({210, 140});
    b.Release({210, 140});
    EXPECT_NEAR(b.band->Scale().x(), 1.2, 1e-9);
    EXPECT_NEAR(b.band->Scale().y(), 1.0, 1e-9);
    EXPECT_NEAR(b.band->LayoutCentre().x(), 150, 1e-9);
}

TEST(TransformationBand, GridSnapHookPlacesMoves)
{
    BandWidget b;
    auto* grid = new GridLayer(&b.widget.View().Layers());
    grid->SetSpacing(20);
    grid->SnapOptions = GridLayer::SnapPositions;
    // The band knows nothing of the grid; the hook is the link between them, and it captures the
    // raw pointer, so the grid has to outlive its use by the band.
    b.band->SnapHook = [grid](QPointF p) { return grid->SnapPoint(p); };
    b.band->SetOptions(b.band->Options() | BandOption::SnapToGrid);
    b.Press({150, 125});
    // The drag asks for (113, 112). On a grid of 20 both coordinates are nearest to 120, so the
    // position is snapped, not the pointer offset.
    b.Move({163, 137});
    b.Release({163, 137});
    EXPECT_EQ(b.band->Position(), QPointF(120, 120));
}

TEST(RubberBand, ResizeHookAndProportionalCorners)
{
    ImageView view;
    view.SetBitmapSize(200, 200);
    view.SetClientSize(QSize(200, 200));
    view.SetBitmapAlign(BitmapAlign::TopLeft);
    // A band that stops at the page edges, as a crop frame does.
    struct Clamped : RubberBandLayer {
        using RubberBandLayer::RubberBandLayer;
        // Gets the proposed rectangle by reference and may change it before it is applied. States
        // other than Move pass through untouched, so the corner drag below is not clamped here.
        void DoResizing(const FloatRect&, FloatRect& n, DragState state, ShiftState) override
        {
            if (state == DragState::Move && n.Right > 200) {
                // The left side shifts by the same overshoot as the right, which keeps the width.
                // Order matters: once Right is set to 200 the overshoot is lost.
                n.Left -= n.Right - 200;
                n.Right = 200;
            }
        }
    };
    auto* band = new Clamped(&view.Layers());
    band->SetScaled(true);
    band->SetLocation({50, 50, 150, 100});
    view.MouseDown(MouseButton::Left, Shift::Left, 100, 75);
    // A move by 90 proposes 140 to 240; the overshoot of 40 brings it back to 100 to 200.
    view.MouseMove(Shift::Left, 190, 75);
    view.MouseUp(MouseButton::Left, Shift::None, 190, 75);
    EXPECT_EQ(band->Location(), (FloatRect{100, 50, 200, 100}));

    band->Proportional = true;
    // The band is 100 x 50 at this point, a ratio of 2 to 1. A width of 32 would make the height
    // 16, so the height limit decides: 64 x 32, which ends at (164, 82).
    band->MinWidth = band->MinHeight = 32;
    view.MouseDown(MouseButton::Left, Shift::Left, 200, 100);
    EXPECT_EQ(band->CurrentDrag(), RubberBandLayer::DragState::BottomRight);
    view.MouseMove(Shift::Left, 20, 20); // far past the opposite corner: the minimum holds
    view.MouseUp(MouseButton::Left, Shift::None, 20, 20);
    EXPECT_EQ(band->Location(), (FloatRect{100, 50, 164, 82}));
}

TEST(GridLayer, DrawsMainLinesAtTheSpacing)
{
    ImageView view;
    view.SetBitmapSize(100, 100);
    view.SetClientSize(QSize(100, 100));
    view.Stages().Clear();
    view.Stages().Add(PaintStageKind::ClearBuffer);
    view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
    view.Color = 0xFFFFFFFFu;
    auto* grid = new GridLayer(&view.Layers());
    grid->SetSpacing(25);
    // With a spacing of 25 the lines fall at 5, 30, 55 and 80 on both axes. The pixels below lie
    // on x = 30, on y = 55 and between lines.
    grid->SetOrigin({5, 5});
    grid->SetColor(0, 0xFF000000u);
    Bitmap32 buffer;
    view.Paint(buffer, QRegion(0, 0, 100, 100));
    EXPECT_EQ(buffer.pixel(30, 7), 0xFF000000u);
    EXPECT_EQ(buffer.pixel(7, 55), 0xFF000000u);
    EXPECT_EQ(buffer.pixel(31, 31), 0xFFFFFFFFu);
    grid->SnapOptions = GridLayer::SnapPositions;
    // Counted from the origin, 44 is 39 / 25 = 1.56 steps and 18 is 13 / 25 = 0.52, which round to
    // 2 and 1: 5 + 50 = 55 and 5 + 25 = 30.
    EXPECT_EQ(grid->SnapPoint({44, 18}), QPointF(55, 30));
}

TEST(GridLayer, RepaintsOfPartsDrawTheLinesOfAWholeRepaint)
{
    // Lines at fractional positions: after a drag only strips are repainted, and every
    // strip must show what a repaint of the whole view shows there.
    ImageView view;
    view.SetBitmapSize(120, 120);
    view.SetClientSize(QSize(120, 120));
    auto* grid = new GridLayer(&view.Layers());
    // Vertical lines fall at 3.7, 16, 28.3 and so on, so a rounding that depended on where a strip
    // starts would shift some of them by a pixel.
    grid->SetSpacing(12.3);
    grid->SetOrigin({3.7, 1.2});
    grid->SetSubdivision(4);
    grid->SetColor(0, 0xFF000000u);
    grid->SetColor(1, 0xFF0000FFu);
    for (const int style : {GridLayer::StyleLines, GridLayer::StyleDots,
             GridLayer::StyleLines | GridLayer::StyleSubdivisions}) {
        SCOPED_TRACE(style);
        grid->SetStyle(style);
        Bitmap32 whole(120, 120);
        whole.clear(0xFFFFFFFFu);
        grid->PaintInto(whole, whole.boundsRect());
        // 120 is not a multiple of 7, so the last strip of that size starts at 119 and reaches
        // past the bitmap; the painting has to cope with that too.
        for (const int band : {1, 2, 3, 5, 7}) {
            Bitmap32 rows(120, 120), columns(120, 120);
            rows.clear(0xFFFFFFFFu);
            columns.clear(0xFFFFFFFFu);
            for (int at = 0; at < 120; at += band) {
                grid->PaintInto(rows, QRect(0, at, 120, band));
                grid->PaintInto(columns, QRect(at, 0, band, 120));
            }
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 120; ++x) {
                    // Fatal, so that one misplaced line ends the test at its first pixel instead
                    // of reporting thousands.
                    ASSERT_EQ(rows.pixel(x, y), whole.pixel(x, y))
                        << "rows of " << band << " at " << x << "," << y;
                    ASSERT_EQ(columns.pixel(x, y), whole.pixel(x, y))
                        << "columns of " << band << " at " << x << "," << y;
                }
        }
    }
}

TEST(ImageViewWidget, ScrollBarsFollowTheViewAndScrollIt)
{
    ImageViewWidget widget;
    widget.resize(300, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ImageView& view = widget.View();
    view.SetBitmapSize(1000, 800);
    view.SetScale(1.0);
    // Lets pending layout work finish before sizes and bar ranges are compared.
    QApplication::processEvents();
    EXPECT_EQ(view.ClientSize(), widget.viewport()->size());
    EXPECT_EQ(widget.horizontalScrollBar()->maximum(), int(view.ScrollRange().width()));
    widget.verticalScrollBar()->setValue(120);
    EXPECT_EQ(view.ScrollPosition().y(), 120);
    view.ScrollToCenter(QPointF(500, 400));
    // The bar holds whole numbers while the view may hold a fraction, hence the cast.
    EXPECT_EQ(widget.horizontalScrollBar()->value(), int(view.ScrollPosition().x()));
    // A wheel turn the owner does not take scrolls the view.
    const double before = view.ScrollPosition().y();
    QWheelEvent wheel(QPointF(50, 50), widget.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.viewport(), &wheel);
    // A negative wheel delta, turning towards the user, moves the view down by one WheelStep.
    EXPECT_EQ(view.ScrollPosition().y(), before + widget.WheelStep);
}

TEST(ImageViewWidget, PictureOfAScrolledViewIsLaidOutForThePicture)
{
    // A picture large enough to need no scroll bars must not make the shown view drop
    // its bars (or resize) for the render.
    ImageViewWidget widget;
    widget.resize(300, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ImageView& view = widget.View();
    view.SetBitmapSize(600, 400);
    view.Bitmap().clear(0xFF336699u);
    view.BitmapChanged();
    view.SetScale(1.0);
    view.ScrollTo(QPointF(100, 50));
    QApplication::processEvents();
    ASSERT_TRUE(widget.horizontalScrollBar()->isVisible());
    const QSize client = view.ClientSize();

    // The counter is connected after the set-up has settled, so it sees changes caused by the
    // render alone.
    int rangeChanges = 0;
    QObject::connect(
        widget.horizontalScrollBar(), &QScrollBar::rangeChanged, [&] { ++rangeChanges; });
    QObject::connect(
        widget.verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++rangeChanges; });
    Bitmap32 picture(600, 400);
    // Black marks what the render leaves out. With the scroll offset of (100, 50) still applied,
    // the right and bottom corners would fall outside the page.
    picture.clear(0xFF000000u);
    view.PaintTo(picture, QRect(0, 0, 600, 400));
    EXPECT_EQ(rangeChanges, 0); // the bars on screen never followed the passing layout
    for (QPoint p :
        {QPoint(0, 0), QPoint(599, 0), QPoint(0, 399), QPoint(599, 399), QPoint(300, 200)})
        EXPECT_EQ(picture.pixel(p.x(), p.y()), 0xFF336699u) << p.x() << "," << p.y();
    // A resize or bar change posted during the render would take effect here, before the final
    // checks.
    QApplication::processEvents();
    EXPECT_EQ(view.ClientSize(), client);
    EXPECT_EQ(view.ScrollPosition(), QPointF(100, 50));
    EXPECT_EQ(widget.horizontalScrollBar()->value(), 100);
    EXPECT_TRUE(widget.horizontalScrollBar()->isVisible());
}
