// The workspace's paint stages: stage lists per view mode and style, what the handlers
// draw around and on the page, and which render kind reaches the overlay items.

#include "document/workspace/FBPaintStages.h"
#include "foundation/settings/ZTEnvironment.h"

#include "../BookFixture.h"

#include <stdexcept>
#include <tuple>

namespace albumen::test {
namespace {

class PaintStagesTest : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        openBook(1, QStringLiteral("classic"));
        edit->CurrentIndex = 2; // a middle double page
        view.SetBitmapSize(400, 300);
        view.SetScale(1.0);
        view.Color = 0xFFFFFFFFu;
        stages = std::make_unique<TFBPaintStages>(*edit);
    }
    void TearDown() override
    {
        stages.reset();
        BookFixture::TearDown();
    }

    void style(const char* key, const QString& value)
    {
        edit->StyleFile->setText(QStringLiteral("layers"), QLatin1String(key), value);
    }

    // ClearBuffer as -2, DrawLayers as -5, custom stages by their code.
    static std::vector<int> codes(ImageView& v)
    {
        std::vector<int> out;
        for (int i = 0; i < v.Stages().Count(); ++i) {
            const PaintStage& s = v.Stages()[i];
            out.push_back(
                s.Stage == PaintStageKind::Custom ? int(s.Parameter & 0xFFFF) : -int(s.Stage));
        }
        return out;
    }

    Bitmap32 paint()
    {
        Bitmap32 buffer(view.Width(), view.Height());
        view.Paint(buffer, QRegion(buffer.boundsRect()));
        return buffer;
    }

    std::unique_ptr<TFBPaintStages> stages;
    // the page rectangle of a 400 x 300 page centred in 1400 x 1000 at 100 %
    static constexpr int L = 500, T = 350, R = 900, B = 650;
};

Color32 grey(int level)
{
    return 0xFF000000u | Color32(level) << 16 | Color32(level) << 8 | Color32(level);
}

TEST_F(PaintStagesTest, StageListsFollowViewModeStyleAndProduct)
{
    struct Case {
        int mode;
        int product;
        const char* count;
        const char* nodefault;
        const char* type;
        int singlePage;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {0, 1, "0", "0", "", 0, {-2, 0, 20, 30, 40, 50, 60, 61}},
        {2, 1, "0", "0", "", 0, {-2, 1, 20, 30, 40, 60, 61}},
        {1, 1, "2", "0", "canvas", 1, {-2, 0, 10, 20, 11, 31, 41, 12, 50, 60}},
        {3, 1, "1", "0", "", 0, {-2, 0, 10, 20, 11, 30, 40, 12, 60, 61}},
        {0, 4, "0", "1", "", 0, {-2, 20, 30, 50, 60, 61}},
        {4, 1, "0", "0", "", 0, {-2, 1, 10, 20}},
        {4, 1, "0", "1", "", 0, {-2, 10, 20}},
        {5, 1, "3", "0", "canvas", 0, {-2, 0}},
    };
    for (const Case& c : cases) {
        edit->ProductCode = c.product;
        style("count", QLatin1String(c.count));
        style("nodefault", QLatin1String(c.nodefault));
        style("type", QLatin1String(c.type));
        edit->DoublePages[2]->SinglePage = std::uint8_t(c.singlePage);
        stages->SetViewMode(std::uint8_t(c.mode));
        EXPECT_EQ(codes(view), c.expected) << "mode " << c.mode << " product " << c.product;
    }

    // off-screen renders: overlays around the layers only when the style has some
    ImageView offscreen;
    stages->SetPaintStages(2, &offscreen);
    EXPECT_EQ(codes(offscreen), (std::vector<int>{10, -5, 11}));
    EXPECT_EQ(stages->PaintStageMode(), 2);
    style("count", QStringLiteral("0"));
    stages->SetPaintStages(2, &offscreen);
    EXPECT_EQ(codes(offscreen), (std::vector<int>{-5}));
    stages->SetPaintStages(3, &offscreen);
    EXPECT_TRUE(codes(offscreen).empty());

    // a mode above 5 is only stored: handler and stages stay
    stages->SetViewMode(1);
    const std::vector<int> before = codes(view);
    stages->SetViewMode(6);
    EXPECT_EQ(stages->ViewMode(), 6);
    EXPECT_EQ(codes(view), before);
}

TEST_F(PaintStagesTest, SurroundFrameAndCurvedShadowOfAMiddlePage)
{
    stages->SetViewMode(1);
    const Bitmap32 b = paint();
    const Color32 face = TFBPaintStages::SurroundColor();
    EXPECT_EQ(b.pixel(10, 10), face);
    EXPECT_EQ(b.pixel(L - 1, 400), 0xFF000000u); // the frame one pixel outside
    EXPECT_EQ(b.pixel(R, 400), 0xFF000000u);
    // the shadow never reaches into the page (left of the fold line the workspace draws)
    EXPECT_EQ(b.pixel(650, 400), 0xFFFFFFFFu);
    // shadow bands along the right side, darker outside
    EXPECT_NEAR(qRed(b.pixel(R + 3, 400)), 233, 2);
    EXPECT_NEAR(qRed(b.pixel(R + 8, 400)), 219, 2);
    EXPECT_LT(qRed(b.pixel(R + 11, 400)), 206); // the outermost band and its outline
    EXPECT_EQ(b.pixel(R + 14, 400), face);
    // and along the left side
    EXPECT_NEAR(qRed(b.pixel(L - 4, 400)), 233, 2);
    // below the middle the curve rises to the page: no band there, deep ones at the ends
    EXPECT_EQ(b.pixel(700, B + 8), face);
    EXPECT_NE(b.pixel(R + 2, B + 8), face);
}

TEST_F(PaintStagesTest, CoverFlatShadowAndSteppedShadowOfASinglePage)
{
    edit->CurrentIndex = 0;
    stages->SetViewMode(1);
    Bitmap32 b = paint();
    EXPECT_EQ(b.pixel(R + 2, T + 10), 0xFF7F7F7Fu);
    EXPECT_EQ(b.pixel(L + 10, B + 4), 0xFF7F7F7Fu);
    EXPECT_EQ(b.pixel(R + 2, T + 2), TFBPaintStages::SurroundColor());
    EXPECT_EQ(b.pixel(R + 5, T + 10), TFBPaintStages::SurroundColor());

    edit->CurrentIndex = 2;
    edit->DoublePages[2]->SinglePage = 1;
    stages->SetViewMode(1);
    b = paint();
    EXPECT_EQ(b.pixel(R + 1, 400), grey(180));
    EXPECT_EQ(b.pixel(R + 2, 400), grey(205));
    EXPECT_EQ(b.pixel(R + 3, 400), grey(194));
    EXPECT_EQ(b.pixel(R + 4, 400), grey(219));
    EXPECT_EQ(b.pixel(600, B + 1), grey(180));
    EXPECT_EQ(b.pixel(600, B + 4), grey(219));

    // product codes from 4 have no page shadow at all
    edit->ProductCode = 4;
    edit->DoublePages[2]->SinglePage = 0;
    stages->SetViewMode(1);
    b = paint();
    EXPECT_EQ(b.pixel(R + 3, 400), TFBPaintStages::SurroundColor());
}

TEST_F(PaintStagesTest, CanvasStylesShowTrimCornersOnlyInTheWorkspace)
{
    style("type", QStringLiteral("canvas"));
    edit->BookFormat.Kinds[dpMiddle].BleedX = 5; // 14 pixels at 72 dpi and 100 %
    stages->SetViewMode(0);
    const Color32 face = TFBPaintStages::SurroundColor(), black = 0xFF000000u;
    Bitmap32 b = paint();
    const int d = 14;
    EXPECT_EQ(b.pixel(L + 5, T + 5), face);
    EXPECT_EQ(b.pixel(L + d, T + 5), black);
    EXPECT_EQ(b.pixel(L + 5, T + d), black);
    EXPECT_EQ(b.pixel(L + d + 1, T + d + 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.pixel(R - 5, B - 5), face);
    EXPECT_EQ(b.pixel(R - d, B - 5), black);
    EXPECT_EQ(b.pixel(R - 5, B - d), black);
    EXPECT_EQ(b.pixel(R - d - 1, B - 5), 0xFFFFFFFFu);
    EXPECT_EQ(b.pixel(L - 1, 400), face); // no outer frame: the frame is on the page edge
    EXPECT_EQ(b.pixel(L, 400), black);

    view.Tag = 1; // a preview view
    b = paint();
    EXPECT_EQ(b.pixel(L + 5, T + 5), 0xFFFFFFFFu);
    EXPECT_EQ(b.pixel(L, 400), black);
    view.Tag = 0;
}

TEST_F(PaintStagesTest, PaperStippleOnFirstPagesAndWhiteInPreviewMode)
{
    edit->CurrentIndex = 1; // the first double page
    stages->SetViewMode(0);
    Bitmap32 b = paint();
    InitSelectionPatterns(400);
    for (const QPoint p : {QPoint(L, T), QPoint(L + 3, T + 1), QPoint(L + 101, T + 77)})
        EXPECT_EQ(b.pixel(p.x(), p.y()), SelectionPatternRow(p.y() % 8)[std::size_t(p.x() - L)]);

    view.Color = 0xFF123456u;
    stages->SetViewMode(2);
    b = paint();
    EXPECT_EQ(b.pixel(L + 3, T + 1), 0xFFFFFFFFu);

    style("nodefault", QStringLiteral("1"));
    stages->SetViewMode(0);
    b = paint();
    EXPECT_EQ(b.pixel(L + 3, T + 1), 0xFF123456u);
}

// Records what reaches the overlay items; throws on request.
class RecordingOverlays : public TFBOverlayPainter {
public:
    void DrawStage(ImageView&, Bitmap32&, int key, int page, TFBRenderKind kind) override
    {
        if (fail)
            throw std::runtime_error("broken overlay");
        calls.emplace_back(key, page, kind);
    }
    void DrawByName(
        ImageView&, Bitmap32&, const QString& name, int page, TFBRenderKind kind) override
    {
        names.push_back(name);
        calls.emplace_back(-1, page, kind);
    }
    void DrawCaptions(ImageView&, Bitmap32&, int page) override { captionPages.push_back(page); }
    std::vector<std::tuple<int, int, TFBRenderKind>> calls;
    QStringList names;
    std::vector<int> captionPages;
    bool fail = false;
};

TEST_F(PaintStagesTest, OverlaysLearnTheRenderKindApartFromThePage)
{
    RecordingOverlays overlays;
    stages->Overlays = &overlays;
    style("count", QStringLiteral("1"));
    stages->SetViewMode(1);
    paint();
    using K = TFBRenderKind;
    EXPECT_EQ(overlays.calls,
        (std::vector<std::tuple<int, int, K>>{{0, 2, K::Workspace}, {1, 2, K::Workspace},
            {-1, 2, K::Workspace}, {2, 2, K::Workspace}}));
    EXPECT_EQ(overlays.names, QStringList{QStringLiteral("shadow")});
    EXPECT_EQ(overlays.captionPages, std::vector<int>{2});

    // a thumbnail of another double page and an order render: the kind travels apart
    overlays.calls.clear();
    edit->DoublePages[3]->GetThumbnail(true);
    EXPECT_EQ(overlays.calls,
        (std::vector<std::tuple<int, int, K>>{{0, 3, K::Thumbnail}, {1, 3, K::Thumbnail}}));
    overlays.calls.clear();
    const QString jpeg = edit->DoublePages[0]->RenderToJpeg(200, 80);
    EXPECT_FALSE(jpeg.isEmpty());
    QFile::remove(jpeg);
    EXPECT_EQ(
        overlays.calls, (std::vector<std::tuple<int, int, K>>{{0, 0, K::Order}, {1, 0, K::Order}}));
    EXPECT_EQ(edit->OffscreenRender.View, nullptr);

    // a preview view attached in mode 2
    ImageView preview;
    preview.SetClientSize(QSize(300, 200));
    preview.SetBitmapSize(200, 150);
    preview.Tag = 1;
    stages->AttachView(preview, 2, K::Preview);
    overlays.calls.clear();
    Bitmap32 pb(300, 200);
    preview.Paint(pb, QRegion(pb.boundsRect()));
    ASSERT_FALSE(overlays.calls.empty());
    for (const auto& call : overlays.calls)
        EXPECT_EQ(std::get<2>(call), K::Preview);
}

TEST_F(PaintStagesTest, AFailingStageRearrangesOnceWithoutRecursion)
{
    RecordingOverlays overlays;
    overlays.fail = true;
    stages->Overlays = &overlays;
    style("count", QStringLiteral("1"));
    stages->SetViewMode(0);
    int arranged = 0;
    int nested = 0;
    // arranging repaints at once, and that paint fails again
    stages->RearrangeLayers = [&] {
        ++arranged;
        Bitmap32 again(view.Width(), view.Height());
        view.OnPaintStage(view, again, 2); // the first overlay stage, code 10
        ++nested;
    };
    ASSERT_EQ(view.Stages()[2].Parameter, 10u);
    Bitmap32 b(view.Width(), view.Height());
    view.OnPaintStage(view, b, 2);
    EXPECT_EQ(arranged, 1);
    EXPECT_EQ(nested, 1);
}

} // namespace
} // namespace albumen::test
