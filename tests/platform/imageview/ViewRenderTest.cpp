/*
 * Checks how an ImageView maps between bitmap and control coordinates, which areas it marks for
 * repainting and which pixels it renders. The render tests set up stages and layers, paint into a
 * Bitmap32 and compare single pixels, with Over giving the expected value of a blend independently
 * of the renderer. Paint with a region draws that region, while Paint without one draws the marked
 * area and empties it. Tests of the marks therefore call TakeDirtyRegion after their set-up, so
 * that only the step under test is seen.
 */
#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/BitmapLayer.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/RubberBandLayer.h"
#include "platform/imageview/TransformationLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace albumen;

namespace {

// The blend rule, written out here on its own: channels mixed by the source alpha
// times the master alpha, the target's alpha kept.
Color32 Over(Color32 source, Color32 target, unsigned master)
{
    // Divides by 255 and rounds to the nearest whole number; cutting off instead would leave many
    // channels one too low.
    const auto div255 = [](double x) { return unsigned(std::lround(x / 255.0)); };
    // An opaque pixel with master 128 gives 255 * 128 / 255 = 128. With master 255 the pixel's own
    // alpha is used as it stands.
    const unsigned a = master == 255 ? (source >> 24) : div255(double(source >> 24) * master);
    if (a == 0)
        return target;
    if (a == 255)
        return source;
    Color32 out = target & 0xFF000000u;
    // Shifts 0, 8 and 16 cover the three colour channels; the alpha byte at 24 is left out because
    // it was taken from the target above.
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned s = (source >> shift) & 0xFF, t = (target >> shift) & 0xFF;
        out |= Color32(div255(double(s) * a + double(t) * (255 - a))) << shift;
    }
    return out;
}

// The bitmap size is separate from the location: a 5 x 5 bitmap can fill a 50 x 50 area, as some
// tests below do. The master alpha makes even an opaque colour translucent.
BitmapLayer* SolidLayer(
    ImageView& view, FloatRect where, QSize size, Color32 color, unsigned master = 255)
{
    auto* layer = new BitmapLayer(&view.Layers());
    layer->Bitmap().setSize(size.width(), size.height());
    layer->Bitmap().clear(color);
    layer->Bitmap().setDrawMode(DrawMode::Blend);
    layer->Bitmap().setMasterAlpha(master);
    // Needed after editing the pixels directly: the layer may otherwise go on painting from an
    // older screen copy.
    layer->BitmapChanged();
    // Ties the location to bitmap coordinates, so it follows the zoom of the view.
    layer->SetScaled(true);
    layer->SetLocation(where);
    return layer;
}

void UseClearAndLayers(ImageView& view, Color32 background)
{
    view.Color = background;
    // The stages a new view starts with also draw its bitmap. Without them, places no layer covers
    // show the background colour.
    view.Stages().Clear();
    view.Stages().Add(PaintStageKind::ClearBuffer);
    view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
}

// Counts its paints; covers the whole view.
class CountingLayer : public Layer {
public:
    using Layer::Layer;
    int Paints = 0;
    // Draws nothing: the count shows whether the view asked for a paint at all.
    void Paint(Bitmap32&) override { ++Paints; }
};

} // namespace

TEST(ViewMapping, RoundTripsAtSeveralZoomsAndScrollPositions)
{
    ImageView view;
    view.SetBitmapSize(400, 300);
    view.SetClientSize(QSize(200, 150));
    // The last point lies outside the page, since the mapping must not clamp.
    const std::vector<QPointF> points{{0, 0}, {399.5, 299.5}, {123.25, 45.75}, {-10, 500}};
    for (double scale : {0.25, 0.5, 1.0, 1.5, 3.0}) {
        view.SetScale(scale);
        // The last position is far beyond the range, to show that the view limits it.
        for (QPointF scroll : {QPointF(0, 0), QPointF(37, 11), QPointF(1e6, 1e6)}) {
            view.ScrollTo(scroll);
            const QSizeF range = view.ScrollRange();
            const FloatRect page = view.BitmapRect();
            // Two rules by page width: at 0.25 the page is 100 wide and starts at (200 - 100) / 2
            // = 50; at 1.0 a scroll of 37 puts its left edge at -37, and the scroll of 1e6 is cut
            // to the range.
            SCOPED_TRACE(testing::Message() << "scale " << scale << " scroll " << scroll.x());
            // A page smaller than the control is centred; a larger one scrolls within its range.
            if (400 * scale <= 200)
                EXPECT_DOUBLE_EQ(page.Left, std::floor((200 - 400 * scale) / 2));
            else
                EXPECT_DOUBLE_EQ(page.Left, -std::min(scroll.x(), range.width()));
            EXPECT_DOUBLE_EQ(page.Width(), 400 * scale);
            for (QPointF p : points) {
                const QPointF back = view.ControlToBitmap(view.BitmapToControl(p));
                EXPECT_NEAR(back.x(), p.x(), 1e-9);
                EXPECT_NEAR(back.y(), p.y(), 1e-9);
            }
        }
    }
    // Keeping a point in place: the bitmap point lands on the view point.
    view.SetScale(2.0);
    // At scale 2 the bitmap point lies at (300, 200) on the page, so the view has to scroll to
    // (240, 160), which an 800 x 600 page in a 200 x 150 control allows.
    view.ScrollToKeep(QPointF(150, 100), QPointF(60, 40));
    EXPECT_EQ(view.BitmapToControl(QPointF(150, 100)), QPointF(60, 40));
}

TEST(ViewMapping, IntegerToolMappingTruncatesTowardsZero)
{
    ImageView view;
    view.SetBitmapSize(100, 100);
    view.SetClientSize(QSize(90, 90));
    view.SetBitmapAlign(BitmapAlign::Custom);
    view.SetOffset(QPointF(10, 20));
    view.SetScale(3.0);
    // (9, 19) lies one pixel before the page: -1 / 3 truncates to 0, where rounding down would
    // give -1. (4, 14) is -6 / 3 = -2, so points further out do turn negative.
    for (QPoint p : {QPoint(10, 20), QPoint(13, 26), QPoint(11, 22), QPoint(9, 19), QPoint(4, 14),
             QPoint(82, 80)}) {
        const QPoint b = view.ControlToBitmapFixed(p);
        EXPECT_EQ(b.x(), int(std::trunc((p.x() - 10) / 3.0))) << p.x();
        EXPECT_EQ(b.y(), int(std::trunc((p.y() - 20) / 3.0))) << p.y();
    }
}

TEST(ViewMapping, FitToViewIgnoresDegenerateSizes)
{
    ImageView view;
    view.SetClientSize(QSize(300, 200));
    // A value that no fit below produces, so an unwanted change of scale would show.
    view.SetScale(1.5);
    view.FitToView(10, 10); // no bitmap
    EXPECT_EQ(view.Scale(), 1.5);
    view.SetBitmapSize(600, 200);
    view.FitToView(150, 10); // margins eat the whole width
    EXPECT_EQ(view.Scale(), 1.5);
    // Margins count on both sides: (300 - 100) / 600 is about 0.33 and (200 - 40) / 200 is 0.8.
    // The smaller factor wins, so the whole page fits.
    view.FitToView(50, 20);
    EXPECT_DOUBLE_EQ(view.Scale(), 200.0 / 600.0);
}

TEST(ViewRender, TwoTranslucentLayersBlendAsWorkedOut)
{
    ImageView view;
    view.SetBitmapSize(40, 20);
    view.SetClientSize(QSize(40, 20));
    const Color32 background = 0xFF204060u, red = 0x80FF0000u, green = 0xFF00FF00u;
    UseClearAndLayers(view, background);
    SolidLayer(view, {0, 0, 20, 20}, {20, 20}, red);
    SolidLayer(view, {10, 0, 30, 20}, {20, 20}, green, 128);

    Bitmap32 buffer;
    view.Paint(buffer, QRegion(0, 0, 40, 20));
    const Color32 a = Over(red, background, 255);
    // One entry for each 10 columns: red alone, green over red, green alone, bare background. In
    // the second band the first result is the target of the second blend, which gives 0xFF489018.
    const Color32 expected[4] = {a, Over(green, a, 128), Over(green, background, 128), background};
    for (int x = 0; x < 40; ++x)
        for (int y : {0, 19})
            ASSERT_EQ(buffer.pixel(x, y), expected[x / 10]) << x << "," << y;
    // The hand-worked value of the first band, as a check on the check.
    EXPECT_EQ(a, 0xFF902030u);
}

TEST(ViewRender, ScaledLayersKeepTheirColourAtEveryZoom)
{
    for (double scale : {0.5, 0.3, 2.0}) {
        ImageView view;
        view.SetBitmapSize(200, 200);
        view.SetClientSize(QSize(120, 120));
        view.SetBitmapAlign(BitmapAlign::TopLeft);
        view.SetScale(scale);
        UseClearAndLayers(view, 0xFF000000u);
        BitmapLayer* layer = SolidLayer(view, {20, 20, 120, 120}, {100, 100}, 0xFF336699u);
        // Lanczos has negative weights, so a solid colour comes out unchanged only if the weights
        // add up to one, at the layer's edges as well.
        layer->Bitmap().setStretchFilter(StretchFilter::Lanczos);
        layer->BitmapChanged();
        Bitmap32 buffer;
        view.Paint(buffer, QRegion(0, 0, 120, 120));
        // At 0.5 this is 10 to 60, at 0.3 it is 6 to 36 and at 2.0 it is 40 to 240 on both axes,
        // the last beyond the 120 pixels of the view.
        const QRect target = RoundedRect(layer->GetAdjustedLocation());
        SCOPED_TRACE(scale);
        EXPECT_EQ(buffer.pixel(target.left(), target.top()), 0xFF336699u);
        // At 200 % the layer reaches past the view: test the part that is shown.
        const QPoint inside = (target & buffer.boundsRect()).center();
        EXPECT_EQ(buffer.pixel(inside.x(), inside.y()), 0xFF336699u);
        // One pixel to the left has to be pure background: the filter must not bleed past the
        // rounded edge.
        EXPECT_EQ(buffer.pixel(target.left() - 1, target.top()), 0xFF000000u);
    }
}

TEST(ViewRender, MovingALayerRepaintsOnlyWhereItWasAndIs)
{
    ImageView view;
    view.SetBitmapSize(100, 100);
    view.SetClientSize(QSize(100, 100));
    UseClearAndLayers(view, 0xFF000000u);
    BitmapLayer* moving = SolidLayer(view, {10, 10, 30, 30}, {20, 20}, 0xFFFF0000u);
    Bitmap32 buffer;
    view.Paint(buffer, QRegion(0, 0, 100, 100));
    // Drops the marks left by the set-up, so the region read below comes from the move alone.
    view.TakeDirtyRegion();

    moving->SetLocation({14, 10, 34, 30});
    const QRegion dirty = view.DirtyRegion();
    // The union of the old columns 10 to 29 and the new 14 to 33. A QRect built from two points
    // includes both corners.
    EXPECT_EQ(dirty.boundingRect(), QRect(QPoint(10, 10), QPoint(33, 29)));
    // Paint only what was marked, over a buffer marked elsewhere: the marks stay.
    buffer.fillRect(QRect(0, 0, 100, 100), 0xFF0000FFu);
    // Without a region the view paints the marked area, and the marks are gone afterwards.
    view.Paint(buffer);
    EXPECT_EQ(buffer.pixel(50, 50), 0xFF0000FFu);
    EXPECT_EQ(buffer.pixel(10, 20), 0xFF000000u); // uncovered by the move
    EXPECT_EQ(buffer.pixel(33, 20), 0xFFFF0000u); // newly covered
    EXPECT_TRUE(view.DirtyRegion().isEmpty());
}

TEST(ViewRender, OpaqueLayerSparesWhatLiesBeneath)
{
    ImageView view;
    view.SetBitmapSize(50, 50);
    view.SetClientSize(QSize(50, 50));
    UseClearAndLayers(view, 0xFF000000u);
    auto* beneath = new CountingLayer(&view.Layers());
    // Created later, so it lies above the counting layer. Its pixels and its master alpha are both
    // opaque and it fills the view, which lets the view skip the layer below.
    BitmapLayer* cover = SolidLayer(view, {0, 0, 50, 50}, {50, 50}, 0xFF808080u);
    Bitmap32 buffer;
    view.Paint(buffer, QRegion(0, 0, 50, 50));
    EXPECT_EQ(beneath->Paints, 0);
    cover->Bitmap().setMasterAlpha(200); // translucent now: what lies beneath shows
    // Tells the view of the new master alpha, so it no longer treats the layer as opaque.
    cover->BitmapChanged();
    view.Paint(buffer, QRegion(0, 0, 50, 50));
    EXPECT_EQ(beneath->Paints, 1);
}

TEST(ViewRender, PaintStagesRunInOrderWithTheirParameters)
{
    ImageView view;
    view.SetBitmapSize(10, 10);
    view.SetClientSize(QSize(10, 10));
    view.Stages().Clear();
    view.Stages().Add(PaintStageKind::Custom, 7);
    view.Stages().Add(PaintStageKind::ClearBuffer);
    view.Stages().Add(PaintStageKind::Custom, 9);
    view.Stages().Add(PaintStageKind::DrawLayers, 0x4);
    // Index 4 equals the number of stages, so this insertion appends.
    view.Stages().Insert(4, PaintStageKind::Custom, 11);
    std::vector<std::pair<int, std::uint32_t>> calls;
    view.OnPaintStage = [&](ImageView& v, Bitmap32&, int index) {
        // The index handed over is the position in the whole list, not a count of custom stages:
        // the calls arrive with 0, 2 and 4, as the clear and layer stages take 1 and 3.
        calls.emplace_back(index, v.Stages()[index].Parameter);
    };
    auto* chosen = new CountingLayer(&view.Layers());
    // A layer is drawn when its options match the parameter of the stage, here 0x4.
    chosen->SetLayerOptions(0x4);
    auto* other = new CountingLayer(&view.Layers()); // visible, but not selected by the mask
    Bitmap32 buffer;
    view.Paint(buffer, QRegion(0, 0, 10, 10));
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::uint32_t>>{{0, 7}, {2, 9}, {4, 11}}));
    EXPECT_EQ(chosen->Paints, 1);
    EXPECT_EQ(other->Paints, 0);
}

TEST(ViewUpdates, SuspendedInvalidationsArriveOnceAtTheEnd)
{
    ImageView view;
    view.SetClientSize(QSize(100, 100));
    view.TakeDirtyRegion();
    std::vector<QRegion> sent;
    view.OnInvalidate = [&](const QRegion& r) { sent.push_back(r); };
    view.BeginUpdate();
    // Updates nest: two calls need two EndUpdate calls before anything is sent.
    view.BeginUpdate();
    view.Invalidate(QRect(0, 0, 10, 10));
    view.Invalidate(QRect(50, 50, 10, 10));
    view.EndUpdate();
    EXPECT_TRUE(sent.empty());
    view.EndUpdate();
    view.EndUpdate(); // unmatched: stays at 0
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent.front(), QRegion(0, 0, 10, 10) + QRegion(50, 50, 10, 10));
    EXPECT_EQ(view.UpdateCount(), 0);
    view.Invalidate(QRect(200, 200, 5, 5)); // outside the control: nothing to repaint
    // The first two marks are still there, since being reported does not clear them.
    EXPECT_EQ(view.DirtyRegion(), QRegion(0, 0, 10, 10) + QRegion(50, 50, 10, 10));
}

TEST(ViewRender, PaintToLaysTheViewOutForTheTarget)
{
    ImageView view;
    view.SetBitmapSize(100, 50);
    view.Bitmap().clear(0xFF10C020u);
    view.BitmapChanged();
    view.SetClientSize(QSize(300, 300));
    // The scale follows the control: 100 x 50 in 300 x 300 gives 3, the smaller of 3 and 6. For
    // the 20 x 10 target it is 0.2 for the duration of the render.
    view.SetScaleMode(ScaleMode::Resize);
    view.Color = 0xFFFFFFFFu;
    SolidLayer(view, {50, 0, 100, 50}, {5, 5}, 0xFF0000FFu);
    Bitmap32 picture(40, 40);
    picture.clear(0xFF000000u);
    view.PaintTo(picture, QRect(10, 10, 20, 10));
    EXPECT_EQ(picture.pixel(12, 15), 0xFF10C020u); // the page, fitted into 20 x 10
    // Column 27 is 17 pixels into the target, or 85 on the page, and the layer starts at 50.
    EXPECT_EQ(picture.pixel(27, 15), 0xFF0000FFu); // the layer on its right half
    EXPECT_EQ(picture.pixel(5, 5), 0xFF000000u); // outside the target untouched
    EXPECT_EQ(view.ClientSize(), QSize(300, 300));
    // Back at the scale of the control: the layout made for the picture must not stay behind.
    EXPECT_DOUBLE_EQ(view.ScaleX(), 3.0);

    // A part of the view as it is shown now.
    Bitmap32 part;
    // The bitmap starts out empty and gets the size of the rectangle. At scale 3 the page is 150
    // high and centred in 300, so the top ten rows show the background.
    view.RenderTo(part, QRect(0, 0, 300, 10));
    EXPECT_EQ(part.width(), 300);
    EXPECT_EQ(part.pixel(0, 0), 0xFFFFFFFFu);
}

TEST(ViewRender, RendersWithoutAClearStageKeepWhatTheTargetHeld)
{
    // Renders of pages compose over what the caller prepared (a white sheet) and
    // clear nothing themselves.
    ImageView view;
    view.SetBitmapSize(100, 50);
    view.SetClientSize(QSize(100, 50));
    view.Stages().Clear();
    view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
    view.SetScaleMode(ScaleMode::Resize);
    SolidLayer(view, {0, 0, 50, 50}, {5, 5}, 0xFF0000FFu);
    SolidLayer(view, {50, 0, 100, 50}, {5, 5}, 0x800000FFu);
    const Color32 sheet = 0xFFFFFFFFu;

    Bitmap32 picture(60, 30);
    picture.clear(sheet);
    view.PaintTo(picture, QRect(5, 5, 40, 20)); // laid out at 40 x 20: 20 x 20 per layer
    EXPECT_EQ(picture.pixel(10, 10), 0xFF0000FFu);
    // Half-transparent blue over white gives 0xFF7F7FFF. This holds only if the sheet is still
    // there when the layer is blended.
    EXPECT_EQ(picture.pixel(35, 10), Over(0x800000FFu, sheet, 255));
    EXPECT_EQ(picture.pixel(2, 2), sheet);

    Bitmap32 part(30, 10);
    part.clear(sheet);
    view.SetScaleMode(ScaleMode::Normal);
    view.SetBitmapSize(200, 50); // the page now reaches past the layers on the right
    // Columns 5 and 15 of the part are 45 and 55 in the view, on either side of the border between
    // the layers at 50. The part already has the size of the rectangle and keeps its sheet.
    view.RenderTo(part, QRect(40, 0, 30, 10));
    EXPECT_EQ(part.pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(part.pixel(15, 5), Over(0x800000FFu, sheet, 255));
}

TEST(ViewUpdates, DeletedLayersRepaintAllTheyCovered)
{
    // Each kind paints beyond its location (handles, a turned box, a page-wide grid).
    struct Case {
        const char* name;
        std::function<Layer*(ImageView&)> make;
    };
    const Case cases[] = {
        {"grid",
            [](ImageView& v) -> Layer* {
                auto* grid = new GridLayer(&v.Layers());
                grid->SetSpacing(10);
                return grid;
            }},
        {"rubber band",
            [](ImageView& v) -> Layer* {
                auto* band = new RubberBandLayer(&v.Layers());
                band->SetLocation({20, 20, 60, 40});
                return band;
            }},
        {"transformation band",
            [](ImageView& v) -> Layer* {
                auto* band = new TransformationLayer(&v.Layers());
                // Turned by 30 degrees, the 40 x 20 box spans about 44.6 x 37.3, so marking the
                // unturned box would leave traces.
                band->SetGeometry({20, 20}, {40, 20}, 30, {1, 1});
                return band;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageView view;
        view.SetBitmapSize(100, 100);
        view.SetClientSize(QSize(120, 120));
        Layer* layer = c.make(view);
        // Read before the deletion and cut to the control, because marks outside it are dropped.
        const QRect covered = layer->ViewBounds() & QRect(0, 0, 120, 120);
        // An empty area would pass the check below without testing anything.
        ASSERT_FALSE(covered.isEmpty());
        view.TakeDirtyRegion();
        delete layer;
        // Subtracts the marks from the covered area: marking more than needed is allowed, leaving
        // a part out is not.
        EXPECT_TRUE((QRegion(covered) - view.DirtyRegion()).isEmpty())
            << view.DirtyRegion().boundingRect().width();
    }
}

TEST(ViewRender, ShrunkLayersPaintFromTheirScreenCopy)
{
    ImageView view;
    view.SetBitmapSize(400, 400);
    view.SetClientSize(QSize(200, 200));
    view.SetScale(0.5);
    UseClearAndLayers(view, 0xFF000000u);
    BitmapLayer* photo = SolidLayer(view, {0, 0, 400, 400}, {400, 400}, 0xFF204080u);
    BitmapLayer* moving = SolidLayer(view, {0, 0, 40, 40}, {40, 40}, 0xFFFFFFFFu);
    Bitmap32 buffer;
    view.Paint(buffer, QRegion(0, 0, 200, 200));
    // Change the full-size pixels behind the view's back: repaints around the moving layer
    // still show the screen copy, so they never went back to the full-size picture.
    photo->Bitmap().clear(0xFFFF0000u);
    // Goes from 0 to 20 to 50 to 70 in view pixels. That marks (5, 5) for repainting, where the
    // photo shows again.
    moving->SetLocation({100, 100, 140, 140});
    view.Paint(buffer);
    EXPECT_EQ(buffer.pixel(5, 5), 0xFF204080u);
    EXPECT_EQ(buffer.pixel(60, 60), 0xFFFFFFFFu);
    // Told of the change, the layer builds a new copy.
    photo->BitmapChanged();
    view.Paint(buffer);
    EXPECT_EQ(buffer.pixel(5, 5), 0xFFFF0000u);
}
