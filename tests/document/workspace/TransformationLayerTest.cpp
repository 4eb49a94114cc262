/*
 * Drives the selection band with simulated mouse input and checks what happens to the object it is
 * attached to. Selecting an object, by call or by the first press, attaches the band; the moves
 * and the release then shift, resize or turn the object, while a press with Ctrl hands the drag to
 * the drop layer. A finished change has to leave a closed undo step of the matching type, so
 * UndoNesting returns to 0 even after a failure. Layers are mostly looked up again by id after
 * such steps.
 */
#include "WorkspaceFixture.h"

#include "foundation/ui/ZTCommonUtilities.h"

#include <stdexcept>

namespace albumen::test {
namespace {

using namespace LayoutObjectState;

// Places one photo object of 60 x 40 mm centred at 100, 80 mm. The position string runs centre x,
// centre y, width, height, rotation, and offsets given to at() count from the centre: 30, 20 is
// the bottom-right corner.
class TransformationBand : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        openWorkspace(true);
        photo = place(0, "100.000;80.000;60.000;40.000;0.000");
        ASSERT_NE(photo, nullptr);
        id = photo->KeyStore()->Id;
    }

    TFBLayoutObject* current() const { return layerOf(id); }
    // View pixels to millimetres at 72 dpi: 7 pixels at scale 1 are 7 * 25.4 / 72, or 2.469 mm.
    double mm(int viewPixels) const { return viewPixels / view.ScaleX() * 25.4 / 72.0; }

    TFBLayoutObject* photo = nullptr;
    QString id;
};

TEST_F(TransformationBand, HandlesFollowTheStateBits)
{
    ASSERT_NE(band(), nullptr);
    edit->SelectObject(photo);
    ASSERT_EQ(band()->Object(), photo);
    // Whole option values are compared, so a stray bit fails as well as a missing one. The first
    // two rows differ by 0xC000, the grid snap, and the second and third by 0x080000, the hidden
    // frame.
    struct Case {
        TFBLayoutObjectStates state;
        unsigned extras;
        std::uint32_t options;
    } cases[] = {
        // everything, grid snapping included
        {losSelectable | losSnapToGrid, ViewExtra::All, 0x21FF3E},
        // no snapping bit: no grid snap
        {losSelectable, ViewExtra::All, 0x213F3E},
        // selection frames switched off: the band is not drawn
        {losSelectable, ViewExtra::All & ~ViewExtra::Selection, 0x293F3E},
        // locked position: no pivot, move or rotation, the lock picture instead
        {losSelectable | losSnapToGrid | losFixedPosition, ViewExtra::All, 0x30FF0E},
        // locked position and size: the frame and the lock picture only
        {losSelectable | losSnapToGrid | losFixedPosition | losFixedSize, ViewExtra::All, 0x30F100},
        // keep aspect: corners only, proportional, crossed handles
        {losSelectable | losSnapToGrid | losKeepAspectRatio, ViewExtra::All, 0x63F332},
        // a spine: left and right edges about the centre, no lock picture
        {losSelectable | losFixedPosition | losSizeResizeH, ViewExtra::All, 0x243504},
    };
    for (const Case& c : cases) {
        edit->ViewExtras = c.extras;
        photo->SetState(c.state);
        edit->UpdateSelectionHandles();
        EXPECT_EQ(band()->Options(), c.options) << std::hex << c.state << " " << c.extras;
    }
}

TEST_F(TransformationBand, BackgroundsNeverGetTheBandAndAttachingTwiceDetaches)
{
    TFBLayoutObject* background = page().LeftPage->GetBackground();
    ASSERT_NE(background, nullptr);
    band()->SetObject(background);
    EXPECT_EQ(band()->Object(), nullptr);
    EXPECT_FALSE(band()->Visible());

    band()->SetObject(photo);
    EXPECT_EQ(band()->Object(), photo);
    EXPECT_TRUE(band()->Visible());
    EXPECT_TRUE(band()->MouseEvents());
    EXPECT_TRUE(photo->State() & losSelectedCM);

    // Attaching the object already held acts as a switch: the band lets go, hides and clears
    // losSelectedCM on the object. Code that means to refresh the band must not call SetObject
    // again with the same object.
    band()->SetObject(photo);
    EXPECT_EQ(band()->Object(), nullptr);
    EXPECT_FALSE(band()->Visible());
    EXPECT_FALSE(band()->MouseEvents());
    EXPECT_FALSE(photo->State() & losSelectedCM);
}

TEST_F(TransformationBand, AMoveDragIsOneUndoStepInFractionalMillimetres)
{
    // the first press selects the photo and the band takes the same press
    const QPoint from = at(*photo, -10, -5);
    drag(from, from + QPoint(7, 3));
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UndoState, 1);
    EXPECT_EQ(edit->UndoType, UndoType::ObjectMove);
    TFBLayoutObject* moved = current();
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->X(), 100 + mm(7), 1e-9);
    EXPECT_NEAR(moved->Y(), 80 + mm(3), 1e-9);
    EXPECT_NE(moved->X(), std::round(moved->X())) << "not snapped to whole millimetres";
    EXPECT_EQ(moved->KeyStore()->GetValue("position"),
        FormatPosition(100 + mm(7), 80 + mm(3), 60, 40, 0).toLatin1());
    EXPECT_DOUBLE_EQ(moved->WidthMM(), 60);

    edit->Undo();
    ASSERT_NE(current(), nullptr);
    EXPECT_DOUBLE_EQ(current()->X(), 100);
    EXPECT_DOUBLE_EQ(current()->Y(), 80);
}

TEST_F(TransformationBand, AMoveBelowTheThresholdChangesNothing)
{
    const QPoint from = at(*photo);
    drag(from, from + QPoint(3, -3), Shift::None, 3);
    EXPECT_EQ(edit->Selected, current());
    EXPECT_EQ(edit->UndoNesting, 0);
    // The press still selects, but the undo step may only open once the move passes the threshold;
    // otherwise a plain click would leave an empty step behind.
    EXPECT_EQ(edit->UndoState, 0) << "no undo step was opened";
    EXPECT_DOUBLE_EQ(current()->X(), 100);
    EXPECT_DOUBLE_EQ(current()->Y(), 80);
}

TEST_F(TransformationBand, ACornerDragKeepsTheAspectRatioAndRebuildsThePictureOnce)
{
    edit->SelectObject(photo);
    edit->SetObjectAspectRatio(true);
    ASSERT_NE(current(), nullptr);
    ASSERT_TRUE(current()->State() & losKeepAspectRatio);
    const QPoint corner = at(*current(), 30, 20);
    // A pull of 24 by 6 pixels does not fit the 3:2 shape, so the ratio of 1.5 below holds only if
    // the band corrects the size.
    drag(corner, corner + QPoint(24, 6));
    TFBLayoutObject* resized = current();
    ASSERT_NE(resized, nullptr);
    EXPECT_GT(resized->WidthMM(), 60);
    EXPECT_NEAR(resized->WidthMM() / resized->HeightMM(), 1.5, 1e-9);
    EXPECT_EQ(edit->UndoType, UndoType::ObjectStretch);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_FALSE(band()->SizeChanged());
    EXPECT_EQ(band()->DragState(), 0);

    edit->Undo();
    EXPECT_DOUBLE_EQ(current()->WidthMM(), 60);
    EXPECT_DOUBLE_EQ(current()->HeightMM(), 40);
}

TEST_F(TransformationBand, CtrlSnapsARotationToFifteenDegrees)
{
    edit->SelectObject(photo);
    // just outside the top-right corner: the rotation zone around the handle
    const QPoint start = at(*photo, 30, -20) + QPoint(8, -8);
    const QPoint centre = at(*photo);
    // Turns the offset from the centre by a quarter, (x, y) to (-y, x), and shortens it: (50, -40)
    // becomes (40, 50), then (36, 45). The changed distance must not matter, only the angle.
    const QPoint end = centre + QPoint(-(start - centre).y(), (start - centre).x()) * 0.9;
    // Ctrl held during the turn (a Ctrl press would drag the photo instead)
    press(start);
    for (int i = 1; i <= 8; ++i)
        move(start + (end - start) * i / 8, Shift::Ctrl);
    release(end, Shift::Ctrl);
    const double rotation = current()->Rotation();
    EXPECT_NE(rotation, 0);
    // Zero is a multiple of 15 too, hence the check before this one.
    EXPECT_DOUBLE_EQ(std::fmod(rotation, 15.0), 0.0) << rotation;
    EXPECT_EQ(edit->UndoType, UndoType::ObjectRotate);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_DOUBLE_EQ(current()->X(), 100) << "turned about its centre";
}

TEST_F(TransformationBand, AClickInsideTheBandReachesAnObjectAbove)
{
    TFBLayoutObject* above = place(0, "115.000;85.000;20.000;20.000;0.000");
    edit->SelectObject(layerOf(id));
    // The small object covers 105 to 125 by 75 to 95 mm, wholly inside the photo's 70 to 130 by 60
    // to 100. A press on it thus falls inside the band, which has to let the higher object win.
    ASSERT_GT(above->Index(), current()->Index());
    const QPoint p = at(*above);
    press(p);
    release(p);
    EXPECT_EQ(edit->Selected, layerOf(above->KeyStore()->Id));

    // a press on the selection's own part keeps it
    edit->SelectObject(layerOf(id));
    // This is 75, 65 mm, clear of the small object, so only the photo is hit.
    press(at(*current(), -25, -15));
    release(at(*current(), -25, -15));
    EXPECT_EQ(edit->Selected, current());
}

TEST_F(TransformationBand, ACtrlDragOffersOnlyImageObjectsAsTargets)
{
    TFBLayoutObject* other = place(1, "60.000;80.000;40.000;40.000;0.000");
    TFBObjectIni* text = page().LeftPage->Append(
        std::make_unique<TFBObjectIni>(edit.get(), QString(), otText, 2, page().LeftPage.get()));
    text->SetValue("position", "40.000;150.000;40.000;20.000;0.000");
    TFBLayoutObject* textLayer = text->CreateLayer(view, dmWorkspace);
    edit->ArrangeLayers(1);
    ASSERT_TRUE(other && textLayer);
    edit->SelectObject(layerOf(id));
    int drops = 0;
    // DropObject must still be set while the handler runs, as this is where the receiver learns
    // its target.
    dropLayer()->OnDrop = [&](TFBDragDropLayer& layer) {
        ++drops;
        EXPECT_EQ(layer.DropObject, other);
    };

    const QPoint from = at(*current());
    press(from, Shift::Ctrl);
    EXPECT_TRUE(dropLayer()->Active());
    move(at(*textLayer), Shift::Ctrl);
    EXPECT_EQ(dropLayer()->Cursor(), CursorId::NoDrop);
    EXPECT_EQ(dropLayer()->DropObject, nullptr);
    move(at(*other), Shift::Ctrl);
    EXPECT_EQ(dropLayer()->Cursor(), DropCursor::Drag);
    release(at(*other), Shift::Ctrl);
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(dropLayer()->Active());
    EXPECT_DOUBLE_EQ(current()->X(), 100) << "the photo object itself did not move";
}

// An object whose picture cannot be rebuilt after a resize: the step is still closed and
// the band takes the next press.
class FailingRebuild : public TFBLayoutObject {
public:
    using TFBLayoutObject::TFBLayoutObject;
    // Counts before it throws, so that failed attempts are counted too.
    void RefreshCache() override
    {
        ++rebuilds;
        throw std::runtime_error("no room for the picture");
    }
    int rebuilds = 0;
};

TEST_F(TransformationBand, AFailureAtTheMouseUpStillClosesTheStep)
{
    TFBSinglePage& left = *page().LeftPage;
    TFBObjectIni* keys
        = left.Append(std::make_unique<TFBObjectIni>(edit.get(), QString(), otImage, 5, &left));
    keys->SetValue("position", "150.000;150.000;40.000;40.000;0.000");
    // Made and linked to its key store by hand to get this class on the view; SetIndex then moves
    // it below the editor's own layer.
    auto* failing
        = CreateLayoutObject<FailingRebuild>(edit.get(), dmWorkspace, &view.Layers(), keys);
    keys->Layer = failing;
    failing->SetIndex(view.Layers().IndexOf(edit.get()) - 1);
    edit->SelectObject(failing);
    ASSERT_EQ(band()->Object(), failing);
    const QPoint corner = at(*failing, 20, 20);
    drag(corner, corner + QPoint(10, 10));
    // One attempt for the whole drag, and the exception from it must neither take back the new
    // size nor keep the undo step open.
    EXPECT_EQ(static_cast<FailingRebuild*>(keys->Layer)->rebuilds, 1);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UndoType, UndoType::ObjectStretch);
    EXPECT_GT(keys->Layer->WidthMM(), 40);
    // not left busy: the next drag moves it
    const QPoint inside = at(*keys->Layer);
    drag(inside, inside + QPoint(8, 0));
    EXPECT_GT(keys->Layer->X(), 150);
    EXPECT_EQ(edit->UndoType, UndoType::ObjectMove);
    EXPECT_EQ(edit->UndoNesting, 0);
}

} // namespace
} // namespace albumen::test
