/*
 * Checks the editor's rules as plain functions, without opening a window: each test passes numbers
 * or a small structure and compares the returned rectangle, text, scale or set of flags. Tables
 * run the geometry cases in a loop, with a trace naming the row that failed. The command test is
 * the exception to independent cases, because it changes one snapshot step by step and later
 * checks rely on what earlier ones set. The last tests cover the magnifier's sampled square, its
 * stored settings and its default place.
 */
#include "editors/image/ImageEditRules.h"
#include "editors/image/Magnifier.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace albumen::test {
namespace {

using S = ToolDragState;

// One row of the drag table. oldRect is the rectangle before the drag and supplies the size a move
// must keep and the ratio a locked corner must keep; proposed is where the mouse would put it.
struct ResizeCase {
    const char* name;
    FloatRect oldRect, proposed;
    S state;
    AspectLock lock;
    int width, height;
    FloatRect expected;
};

// The drag constraint on a 400 x 300 picture (and a tiny one): moves stop at each edge
// keeping the size, locked corners past bottom or right keep the old ratio.
TEST(ImageEditRules, ToolRectangleStaysInsideThePicture)
{
    // For a locked corner the tighter edge decides and the other side follows from the old ratio.
    // In "past bottom only" the old ratio is 2:1 and the top is 100, so the bottom stops at 300,
    // the height becomes 200 and the width 400, although only 360 was proposed.
    const ResizeCase cases[] = {
        {"move past left", {10, 10, 110, 90}, {-20, 10, 80, 90}, S::Move, AspectLock::Free, 400,
            300, {0, 10, 100, 90}},
        {"move past top", {10, 10, 110, 90}, {10, -5, 110, 75}, S::Move, AspectLock::Free, 400, 300,
            {10, 0, 110, 80}},
        {"move past right", {250, 10, 350, 90}, {330.4, 10, 430.4, 90}, S::Move, AspectLock::Free,
            400, 300, {300, 10, 400, 90}},
        {"move past bottom", {10, 200, 110, 280}, {10, 250, 110, 330}, S::Move, AspectLock::Free,
            400, 300, {10, 220, 110, 300}},
        {"free corner past right", {100, 100, 200, 200}, {100, 100, 450, 260}, S::BottomRight,
            AspectLock::Free, 400, 300, {100, 100, 400, 260}},
        {"locked bottom-right past bottom", {0, 0, 200, 100}, {0, 0, 800, 400}, S::BottomRight,
            AspectLock::Locked, 400, 300, {0, 0, 400, 200}},
        {"locked bottom-right past bottom only", {0, 100, 200, 200}, {0, 100, 360, 380},
            S::BottomRight, AspectLock::Locked, 400, 300, {0, 100, 400, 300}},
        {"locked bottom-left past bottom", {200, 100, 400, 200}, {-100, 100, 400, 350},
            S::BottomLeft, AspectLock::Locked, 400, 300, {0, 100, 400, 300}},
        {"locked top-left past top", {200, 100, 300, 150}, {180, -10, 300, 150}, S::TopLeft,
            AspectLock::Locked, 400, 300, {0, 0, 300, 150}},
        {"inside stays, rounded", {10, 10, 110, 90}, {20.4, 30.6, 120.4, 110.6}, S::Move,
            AspectLock::Free, 400, 300, {20, 31, 120, 111}},
        {"tiny picture", {0, 0, 20, 20}, {5, 5, 25, 25}, S::Move, AspectLock::Free, 20, 20,
            {0, 0, 20, 20}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ConstrainToolRect changes its second argument in place, so the row's proposal is copied
        // first. The results are whole numbers, which is why exact comparison works on
        // floating-point edges.
        FloatRect r = c.proposed;
        ConstrainToolRect(c.oldRect, r, c.state, c.lock, c.width, c.height);
        EXPECT_EQ(r, c.expected) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
}

TEST(ImageEditRules, MinimumSidesFollowTinyPictures)
{
    // The wanted minimum gives way to a picture side that is smaller, so a tool rectangle can
    // still fit. A side of 0 does not pull the minimum down to 0: the wanted 20 is returned.
    EXPECT_EQ(ToolMinimumSide(32, 400), 32);
    EXPECT_EQ(ToolMinimumSide(32, 20), 20);
    EXPECT_EQ(ToolMinimumSide(20, 12), 12);
    EXPECT_EQ(ToolMinimumSide(20, 0), 20);
}

TEST(ImageEditRules, FreeRotationPreviewScales)
{
    // Inscribed rectangle of a 400 x 300 picture: M 400, m 300, phi = atan(0.75).
    const double phi = std::atan(0.75);
    // Width of the inscribed rectangle, rounded to whole pixels as the expected scales need. The
    // scale is then the view's 400 divided by this width, so leaving out the rounding would miss
    // the 1e-9 tolerance.
    const auto w = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return std::nearbyint(300 / std::cos(a) / (std::tan(a) + std::tan(phi)));
    };
    struct Case {
        double angle, expected;
    };
    // The sign of the angle does not matter, so -30 expects the same as 30. 135 degrees lies 45
    // past a quarter turn, where the rectangle's height takes the place of its width: w(45) is
    // 242, times 0.75 is 181.5, rounded to 182, giving 400 / 182, about 2.198.
    const Case inscribed[] = {{0, 1.0}, {30, 400 / w(30)}, {-30, 400 / w(30)}, {90, 400.0 / 300},
        {135, 400 / std::nearbyint(w(45) * 0.75)}};
    for (const Case& c : inscribed) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(
            FreeRotationPreviewScale(c.angle, 400, 300, 400, 300, RotationPreviewFit::Inscribed),
            c.expected, 1e-9);
    }
    // Anchors the lambda to a number worked out by hand, because the table above would otherwise
    // only compare one formula with another.
    EXPECT_EQ(w(30), 261); // 300 / cos 30 / (tan 30 + 0.75)
    // Whole picture: at 90 degrees the turned 300 x 400 fits 400 x 300 at 0.75.
    EXPECT_NEAR(FreeRotationPreviewScale(90, 400, 300, 400, 300, RotationPreviewFit::ShowWhole),
        0.75, 1e-9);
    EXPECT_NEAR(
        FreeRotationPreviewScale(0, 400, 300, 400, 300, RotationPreviewFit::ShowWhole), 1.0, 1e-9);
}

TEST(ImageEditRules, PreviewScaleFallsBackToOne)
{
    // A zero in either the first or the last argument gives the neutral scale 1 instead of a zero
    // or infinite one. With all values known the third line comes to 0.36.
    EXPECT_DOUBLE_EQ(PreviewScale(200, 100, 0), 1.0); // object height unknown
    EXPECT_DOUBLE_EQ(PreviewScale(0, 100, 200), 1.0); // frame not on screen
    EXPECT_DOUBLE_EQ(PreviewScale(200, 100, 200), 100.0 / 200 * 72 / 100);
}

TEST(ImageEditRules, StatusTexts)
{
    // Right and Bottom of a TRect lie one past the last pixel, so the text shows them less one,
    // while the size is the plain difference: 74 - 10 = 64, shown with the last column 73. The two
    // texts also differ in their spacing, which is compared exactly.
    EXPECT_EQ(
        CropStatusText(TRect{0, 0, 400, 300}), QStringLiteral("(0, 0) - (399, 299) = (400, 300)"));
    EXPECT_EQ(RedEyeStatusText(TRect{10, 20, 74, 84}),
        QStringLiteral("(10, 20)  -  (73, 83)  =  (64, 64)"));
    EXPECT_EQ(RotationStatusText(5, 7), QStringLiteral("(5, 7)"));
    // 3000 px at 300 ppi: 254 mm, 10 inches
    EXPECT_EQ(PictureSizeStatusText(3000, 1500, LengthUnitMillimetres, QStringLiteral("mm")),
        QStringLiteral("3000 x 1500 px  =  254.00 x 127.00 mm"));
    EXPECT_EQ(PictureSizeStatusText(3000, 1500, LengthUnitInches, QStringLiteral("in")),
        QStringLiteral("3000 x 1500 px  =  10.00 x 5.00 in"));
    // The first value is taken as a percentage of the second, 200 / 400 giving 50.0. A first value
    // of 0 yields an empty text, not "0.0 %".
    EXPECT_EQ(ZoomStatusText(200, 400), QStringLiteral("50.0 %"));
    EXPECT_EQ(ZoomStatusText(0, 400), QString());
}

TEST(ImageEditRules, CommandStates)
{
    // The function reads only the snapshot, so the test changes fields of this one object and asks
    // again. Fields keep their values from step to step.
    TImageEditSnapshot s;
    TImageEditCommands c = ImageEditCommandStates(s);
    // no picture: only the sources and Cancel
    EXPECT_TRUE(c.Open && c.Cancel);
    // Joined with "or", the check fails as soon as one of these commands is enabled. The joined
    // "and" below works the other way round.
    EXPECT_FALSE(c.Save || c.Apply || c.Reset || c.Undo || c.Redo || c.ClipboardCopy || c.Magnifier
        || c.Scan || c.Clipboard || c.CropApply);
    s.Picture = true;
    s.ScannerAvailable = s.ClipboardHasBitmap = true;
    s.OrientedWidth = 400;
    s.OrientedHeight = 300;
    // The frame covers the whole turned picture here, so there is nothing to cut off and CropApply
    // has to stay disabled.
    s.CropFrame = TRect{0, 0, 400, 300};
    s.LockAspect = true;
    c = ImageEditCommandStates(s);
    EXPECT_TRUE(c.Save && c.Apply && c.SelectAll && c.SelectAspect && c.LockAspect && c.Reset
        && c.Magnifier && c.Tools && c.Tips && c.ClipboardCopy && c.Scan && c.Clipboard);
    EXPECT_TRUE(c.LockAspectChecked);
    EXPECT_FALSE(c.Undo || c.Redo || c.CropApply);
    EXPECT_EQ(c.ToolsMenuTag, 0);
    // State 1 offers Undo and state 2 offers Redo; with the initial state neither was enabled.
    s.UndoState = 1;
    EXPECT_TRUE(ImageEditCommandStates(s).Undo);
    EXPECT_FALSE(ImageEditCommandStates(s).Redo);
    s.UndoState = 2;
    EXPECT_TRUE(ImageEditCommandStates(s).Redo);
    // One column less than the picture is enough to make cropping worthwhile.
    s.CropFrame = TRect{0, 0, 399, 300};
    EXPECT_TRUE(ImageEditCommandStates(s).CropApply);
    // during an action everything but the action's own controls stops
    s.ActionRunning = true;
    // The snapshot still holds undo state 2 and a picture, so Redo and Save would be enabled were
    // it not for the running action.
    c = ImageEditCommandStates(s);
    EXPECT_FALSE(c.Open || c.Cancel || c.Scan || c.Clipboard || c.Save || c.Apply || c.Undo
        || c.Redo || c.Reset || c.ClipboardCopy || c.Magnifier);
    EXPECT_EQ(c.ToolsMenuTag, 1);
    // frame panel by entry, its controls by the type in force
    s.MaskEntry = 3;
    s.MaskType = 1;
    c = ImageEditCommandStates(s);
    EXPECT_TRUE(c.FramePanelVisible);
    EXPECT_FALSE(c.FrameControls);
    s.MaskType = 4;
    EXPECT_TRUE(ImageEditCommandStates(s).FrameControls);
    // The type stays at 4, so the panel disappears because of the entry alone.
    s.MaskEntry = 2;
    EXPECT_FALSE(ImageEditCommandStates(s).FramePanelVisible);
}

TEST(ImageEditRules, ImageSizeLimit)
{
    // A limit of 0 means no limit, while a negative limit refuses even a tiny picture. A limit of
    // 2000 has some tolerance: 2099 passes and 2100 does not, and one side that is too long is
    // enough for a refusal.
    EXPECT_TRUE(ImageSizeAccepted(0, 99999, 99999));
    EXPECT_TRUE(ImageSizeAccepted(2000, 2099, 100));
    EXPECT_FALSE(ImageSizeAccepted(2000, 2100, 100));
    EXPECT_FALSE(ImageSizeAccepted(2000, 100, 2100));
    EXPECT_FALSE(ImageSizeAccepted(-5, 10, 10));
}

TEST(ImageEditRules, ScanTarget)
{
    // Resolution comes first, millimetres second: 250 / 25.4 * 300 = 2952.8, rounded to 2953.
    EXPECT_EQ(MMToPixelsRound(300, 250), 2953);
    EXPECT_EQ(MMToPixelsRound(300, 150), 1772);
    // Each side is first rounded to pixels and then enlarged by a quarter: 2953 * 1.25 = 3691.25
    // gives 3691, and 1772 * 1.25 = 2215.
    EXPECT_EQ(ScanTargetSize(250, 150), QSize(3691, 2215));
}

TEST(ImageEditRules, AssistantPagesAndLinks)
{
    // {l1} and {l2} stand for the scan and clipboard buttons, {ROOT} for the folder as a file URL.
    // An unavailable source gets its "0" picture without a link, an available one a link around
    // the "1" picture.
    const QString page = QStringLiteral("<p>{l1}{l2}<img src=\"{ROOT}/pixi/x.gif\"></p>");
    const QString none = FillAssistantPage(page, false, false, QStringLiteral("/data/lang"));
    EXPECT_FALSE(none.contains(QLatin1String("<a ")));
    EXPECT_TRUE(none.contains(QLatin1String("file:///data/lang/pixi/ie_btn_scan0.gif")));
    EXPECT_TRUE(none.contains(QLatin1String("file:///data/lang/pixi/x.gif")));
    const QString both = FillAssistantPage(page, true, true, QStringLiteral("/data/lang"));
    EXPECT_TRUE(both.contains(QLatin1String("<a href=\"button:scan\"")));
    EXPECT_TRUE(both.contains(QLatin1String("<a href=\"button:clipboard\"")));
    EXPECT_TRUE(both.contains(QLatin1String("ie_btn_clipboard1.gif")));
    // Blanks around the link and upper case are ignored, and anything after a second colon is
    // dropped. An unknown command or another scheme gives an empty string, so the caller has
    // nothing to run.
    EXPECT_EQ(AssistantLinkCommand(QStringLiteral(" Button:Open ")), QStringLiteral("open"));
    EXPECT_EQ(AssistantLinkCommand(QStringLiteral("button:scan:x")), QStringLiteral("scan"));
    EXPECT_EQ(AssistantLinkCommand(QStringLiteral("button:format")), QString());
    EXPECT_EQ(AssistantLinkCommand(QStringLiteral("http://x")), QString());
    EXPECT_EQ(AssistantPageForTab(3), QStringLiteral("ie_optimize"));
    EXPECT_EQ(AssistantPageForTab(6), QString());
}

TEST(Magnifier, SampledSquareAndCursorPoint)
{
    const QRect desktop(0, 0, 1280, 1024);
    const QSize client(192, 192);
    // The sampled side is the client side divided by the factor, 192 / 2 = 96, so the enlarged
    // square fills the window exactly.
    for (const auto& [factor, side] : {std::pair{2, 96}, {3, 64}, {4, 48}}) {
        const TMagnifierSample s = MagnifierSampleAt(QPoint(640, 500), desktop, client, factor);
        EXPECT_EQ(s.Square, QRect(640 - side / 2, 500 - side / 2, side, side));
        EXPECT_EQ(s.CursorPoint, QPoint(96, 96));
    }
    // corners: the square stays inside, the drawn point moves towards the corner
    TMagnifierSample s = MagnifierSampleAt(QPoint(10, 5), desktop, client, 2);
    // Centred on (10, 5) the square would start at (-38, -43). It is held at 0, and that shift
    // becomes the cursor offset, which is multiplied by the factor for the drawn point: 96 - 38 *
    // 2 = 20.
    EXPECT_EQ(s.Square, QRect(0, 0, 96, 96));
    EXPECT_EQ(s.CursorOffset, QPoint(-38, -43));
    EXPECT_EQ(s.CursorPoint, QPoint(96 - 76, 96 - 86));
    s = MagnifierSampleAt(QPoint(1279, 1023), desktop, client, 4);
    // The square starts at 1232, so the pointer at 1279 is 47 pixels in, 23 past the middle of 24.
    EXPECT_EQ(s.Square, QRect(1280 - 48, 1024 - 48, 48, 48));
    EXPECT_EQ(s.CursorPoint, QPoint(96 + 23 * 4, 96 + 23 * 4));
}

TEST(Magnifier, StoredSettings)
{
    const QSize screen(1280, 1024), client(192, 192);
    // A stored place is pulled back until the whole window fits: 1280 - 192 = 1088 and 1024 - 192
    // = 832. An unreadable coordinate falls back to 10 without spoiling the other one. No stored
    // text gives no value, which differs from a position of (0, 0).
    EXPECT_EQ(MagnifierPositionFromSetting(QStringLiteral("5000;5000"), screen, client),
        QPoint(1088, 832));
    EXPECT_EQ(
        MagnifierPositionFromSetting(QStringLiteral("-50;-50"), screen, client), QPoint(0, 0));
    EXPECT_EQ(
        MagnifierPositionFromSetting(QStringLiteral("x;300"), screen, client), QPoint(10, 300));
    EXPECT_FALSE(MagnifierPositionFromSetting(QString(), screen, client).has_value());
    // Only 2, 3 and 4 are accepted; numbers outside that range and unreadable text become 2.
    for (const auto& [stored, factor] :
        {std::pair{"2", 2}, {"3", 3}, {"4", 4}, {"5", 2}, {"1", 2}, {"", 2}, {"x", 2}})
        EXPECT_EQ(MagnifierFactorFromSetting(QLatin1String(stored)), factor) << stored;
}

// Without a stored place the magnifier opens at the top right of its owner, not over the
// owner's tabs at the bottom left, and is wide enough for its title.
TEST(Magnifier, DefaultPlaceAndSide)
{
    const QRect screen(0, 0, 1366, 768);
    const QSize window(192, 192);
    // QRect's right edge is left + width - 1, hence 1099 here. The window keeps 40 pixels from
    // that edge and starts 110 below the owner's top: 50 + 110 = 160.
    EXPECT_EQ(MagnifierDefaultPosition(QRect(100, 50, 1000, 700), screen, window),
        QPoint(1099 - 192 - 40, 160));
    // an owner reaching past the screen's right edge keeps the window on the screen
    EXPECT_EQ(MagnifierDefaultPosition(QRect(600, 600, 1000, 700), screen, window),
        QPoint(1365 - 192, 767 - 192));
    // A short title leaves the normal client size; a long one widens the window to its own width
    // plus 72.
    EXPECT_EQ(MagnifierSide(60), TfrmMagnifier::ClientSize);
    EXPECT_EQ(MagnifierSide(200), 272);
}

} // namespace
} // namespace albumen::test
