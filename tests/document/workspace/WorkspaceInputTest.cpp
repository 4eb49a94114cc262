#include "WorkspaceFixture.h"

#include "platform/imageview/ImageViewWidget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

namespace albumen::test {
namespace {

class WorkspaceInput : public WorkspaceFixture {};

TEST_F(WorkspaceInput, APhotoDragStartsAfterMoreThanFourPixels)
{
    openWorkspace(false);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    for (const int distance : {4, 5}) {
        SCOPED_TRACE(distance);
        const QPoint from = at(*photo);
        press(from);
        EXPECT_EQ(edit->Selected, photo);
        move(from + QPoint(0, distance));
        EXPECT_EQ(dropLayer()->Active(), distance > 4);
        move(from + QPoint(-distance, 0));
        EXPECT_EQ(dropLayer()->Active(), distance > 4);
        dropLayer()->SetActive(false);
        release(from);
        EXPECT_FALSE(edit->MouseIsDown);
    }
    // an empty photo object is not dragged
    TFBLayoutObject* empty = place(1, "60.000;80.000;40.000;40.000;0.000", false);
    press(at(*empty));
    move(at(*empty) + QPoint(10, 10));
    EXPECT_FALSE(dropLayer()->Active());
    release(at(*empty) + QPoint(10, 10));
}

TEST_F(WorkspaceInput, APressOutsideEveryLayerClearsTheSelection)
{
    openWorkspace(true);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    edit->SelectObject(photo);
    // the surround left of the page belongs to no layer
    const QRect page = view.BitmapRectRounded();
    ASSERT_GT(page.left(), 5);
    press({page.left() - 5, page.top() + 20});
    release({page.left() - 5, page.top() + 20});
    EXPECT_EQ(edit->Selected, nullptr);
    EXPECT_EQ(band()->Object(), nullptr);

    // on the page, away from every object: the background is selected, not kept
    edit->SelectObject(photo);
    press(at(*photo, 0, 60));
    release(at(*photo, 0, 60));
    EXPECT_NE(edit->Selected, photo);
}

TEST_F(WorkspaceInput, OneUndoStepPerArrowRunEvenWithAutoRepeat)
{
    openWorkspace(true);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    const QString id = photo->KeyStore()->Id;
    edit->SelectObject(photo);

    // a held key: press, then release/press pairs marked as auto-repeat
    key(Qt::Key_Right);
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Right, Shift::AutoRepeat, false);
        key(Qt::Key_Right, Shift::AutoRepeat);
    }
    EXPECT_TRUE(edit->ArrowMoving) << "repeats do not close the step";
    EXPECT_EQ(edit->UndoNesting, 1);
    key(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(photo->X(), 104);
    EXPECT_DOUBLE_EQ(photo->Y(), 81);
    EXPECT_EQ(
        photo->KeyStore()->GetValue("position"), QByteArray("104.000;81.000;60.000;40.000;0.000"));

    // focus leaves the view while the key is held: the run ends there
    view.FocusOut();
    EXPECT_FALSE(edit->ArrowMoving);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UndoType, UndoType::ObjectMove);
    key(Qt::Key_Down, Shift::None, false); // the late release changes nothing
    EXPECT_EQ(edit->UndoNesting, 0);

    edit->Undo();
    TFBLayoutObject* back = layerOf(id);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->X(), 100);
    EXPECT_DOUBLE_EQ(back->Y(), 80);

    // another selection or another double page ends a run too
    edit->SelectObject(back);
    key(Qt::Key_Up);
    EXPECT_EQ(edit->UndoNesting, 1);
    edit->SelectObject(nullptr);
    EXPECT_FALSE(edit->ArrowMoving);
    EXPECT_EQ(edit->UndoNesting, 0);
    edit->SelectObject(back);
    key(Qt::Key_Up);
    edit->Navigate(Page + 1, false);
    EXPECT_FALSE(edit->ArrowMoving);
    EXPECT_EQ(edit->UndoNesting, 0);
    edit->Navigate(Page, false);
    back = layerOf(id);

    // without creative mode the keys pass on
    edit->SetCreativeMode(false);
    edit->SelectObject(back);
    int k = Qt::Key_Left;
    view.KeyDown(k, Shift::None);
    EXPECT_EQ(k, Qt::Key_Left);
    EXPECT_FALSE(edit->ArrowMoving);
}

TEST_F(WorkspaceInput, TheWidgetMarksAutoRepeatAndFocusLoss)
{
    openWorkspace(true);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    ImageViewWidget widget;
    std::vector<ShiftState> seen;
    widget.View().OnKeyUp = [&](int&, ShiftState shift) { seen.push_back(shift); };
    bool focusLost = false;
    widget.View().OnFocusOut = [&] { focusLost = true; };
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QKeyEvent real(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), false);
    QApplication::sendEvent(&widget, &repeated);
    QApplication::sendEvent(&widget, &real);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0] & Shift::AutoRepeat);
    EXPECT_FALSE(seen[1] & Shift::AutoRepeat);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&widget, &out);
    EXPECT_TRUE(focusLost);
    (void)photo;
}

TEST_F(WorkspaceInput, DropTargetsOfLibraryDragsOnAScrolledView)
{
    openWorkspace(false, 2.0);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    // scrolled to the middle: the visible double page starts left of the control
    view.ScrollTo({view.ScrollRange().width() / 2, 0});
    const QRect visible = view.BitmapRectRounded() & QRect(QPoint(0, 0), view.ClientSize());
    ASSERT_EQ(visible.left(), 0);
    ASSERT_LT(view.BitmapRectRounded().left(), 0);
    const int third = visible.width() / 3;
    const int y = visible.top() + visible.height() * 3 / 4; // below the photo
    const QPoint leftThird(visible.left() + third - 10, y);
    const QPoint middle(visible.left() + visible.width() / 2, y);
    const QPoint rightThird(visible.right() - third + 10, y);

    struct Case {
        int kind;
        QPoint point;
        const char* target; // "bg", "page", "photo", "free" or ""
        ShiftState shift = Shift::None;
    } cases[] = {
        {1, middle, "bg"},
        {2, middle, "bg"},
        {3, middle, "page"},
        {4, leftThird, "bg"},
        {5, rightThird, "page"},
        {6, leftThird, "bg"},
        {6, rightThird, "bg"},
        {6, middle, "page"},
        {6, QPoint(), "photo"},
        {7, middle, "page"},
        {7, QPoint(-5, y), ""},
        {0, middle, ""},
    };
    for (Case c : cases) {
        if (c.point.isNull())
            c.point = at(*photo);
        edit->SetDragKind(std::uint8_t(c.kind));
        const bool found = edit->DragOver(c.point.x(), c.point.y(), c.shift);
        const std::string target = c.target;
        SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.point.x()));
        EXPECT_EQ(found, !target.empty());
        if (target == "bg") {
            ASSERT_NE(edit->HoverObject, nullptr);
            EXPECT_EQ(edit->HoverObject->Kind(), otBackground);
        } else if (target == "photo")
            EXPECT_EQ(edit->HoverObject, photo);
        else if (target == "page") {
            EXPECT_EQ(edit->HoverObject, nullptr);
            EXPECT_EQ(edit->HoverSpecial, 1);
        }
    }
    edit->SetDragKind(0);
    EXPECT_EQ(edit->HoverObject, nullptr);

    // creative mode with Alt: a free place even over the photo
    edit->SetCreativeMode(true);
    edit->SetDragKind(6);
    const QPoint over = at(*photo);
    EXPECT_TRUE(edit->DragOver(over.x(), over.y(), Shift::Alt));
    EXPECT_EQ(edit->HoverObject, nullptr);
    EXPECT_EQ(edit->HoverSpecial, 2);
}

TEST_F(WorkspaceInput, HighlightsAndTheBleedFrame)
{
    openWorkspace(false, 1.0);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    TFBLayoutObject* other = place(1, "60.000;80.000;40.000;40.000;0.000");
    edit->SelectObject(photo);
    edit->SetHover(other);
    edit->ViewExtras = ViewExtra::All;
    int afterPaint = 0;
    edit->OnAfterPaint = [&](TFBEdit*) { ++afterPaint; };
    edit->SetViewMode(1);
    Bitmap32 buffer(view.Width(), view.Height());
    view.Invalidate();
    view.Paint(buffer);
    EXPECT_GE(afterPaint, 1);
    // the selection's outline in black on its top edge, the hover's in red
    const QPoint top = at(*photo, 0, -20);
    const QPoint otherTop = at(*other, 0, -20);
    auto near = [&](QPoint p, Color32 colour) {
        for (int dy = -1; dy <= 1; ++dy)
            if (buffer.pixel(p.x(), p.y() + dy) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(near(top, 0xFF000000u));
    EXPECT_TRUE(near(otherTop, 0xFFFF0000u));

    // hidden highlights draw neither, and the after-paint callback still fires
    edit->SetHideHighlights(true);
    afterPaint = 0;
    view.Invalidate();
    view.Paint(buffer);
    EXPECT_FALSE(near(otherTop, 0xFFFF0000u));
    EXPECT_GE(afterPaint, 1);
}

// A drag repaints only what changed: the picture it leaves must equal a full repaint
// (every stage and layer keeps to the paint rectangle).
TEST_F(WorkspaceInput, ADragRepaintsExactlyWhatAFullPaintShows)
{
    openWorkspace(true, 0.5);
    TFBLayoutObject* photo = place(0, "100.000;80.000;60.000;40.000;0.000");
    edit->SetViewMode(1);
    Bitmap32 partial(view.Width(), view.Height());
    view.Invalidate();
    view.Paint(partial);
    const QPoint from = at(*photo);
    press(from);
    for (int i = 1; i <= 10; ++i) {
        move(from + QPoint(6 * i, 4 * i));
        view.Paint(partial);
    }
    Bitmap32 full(view.Width(), view.Height());
    view.Invalidate();
    view.Paint(full);
    int differ = 0;
    for (int y = 0; y < full.height(); ++y)
        differ += int(
            !std::equal(full.scanLine(y), full.scanLine(y) + full.width(), partial.scanLine(y)));
    EXPECT_EQ(differ, 0) << "rows that differ";
    release(from + QPoint(60, 40));
}

// A photo dragged onto another one swaps the two photos as one undo step: a plain drag
// outside the creative mode, a Ctrl-drag in it.
TEST_F(WorkspaceInput, APhotoDroppedOnAnotherSwapsThem)
{
    for (const bool creative : {false, true}) {
        SCOPED_TRACE(creative);
        TearDown();
        SetUp();
        openWorkspace(creative);
        TFBLayoutObject* a = place(0, "60.000;80.000;40.000;40.000;0.000");
        TFBLayoutObject* b = place(1, "60.000;80.000;40.000;40.000;0.000");
        const QString idA = a->KeyStore()->Id, idB = b->KeyStore()->Id;
        // the photos change places with their ids: a's frame takes b's id and files
        auto pageOf = [&](const QString& id) { return edit->FindObjectById(id)->Page; };
        TFBSinglePage* left = page().LeftPage.get();
        ASSERT_EQ(pageOf(idA), left);

        const ShiftState shift = creative ? Shift::Ctrl : Shift::None;
        if (creative)
            edit->SelectObject(a);
        drag(at(*a), at(*b), shift);
        EXPECT_EQ(pageOf(idB), left);
        EXPECT_EQ(pageOf(idA), page().RightPage.get());
        EXPECT_EQ(edit->UndoType, 21);
        EXPECT_EQ(edit->UndoNesting, 0);
        EXPECT_FALSE(edit->MouseIsDown);
        EXPECT_FALSE(dropLayer()->Active());
        EXPECT_DOUBLE_EQ(layerOf(idA)->X(), 60) << "the frames stay where they are";
        EXPECT_FALSE(layerOf(idA)->IsEmpty());
        edit->Undo();
        EXPECT_EQ(pageOf(idA), left);
    }
}

} // namespace
} // namespace albumen::test
