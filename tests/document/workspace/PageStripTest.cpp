// The page strip: the drop rules left to right and right to left, a drag with the mouse,
// the warning badge's callback, read-only books and the thumbs' order and selection.

#include "document/workspace/FBPageStrip.h"

#include "../DocumentFixture.h"

#include <QScrollBar>
#include <QTest>

namespace albumen::test {
namespace {

TEST(PageStripRules, NewIndexLeftToRightAndRightToLeft)
{
    // thumbs 110 wide at x = 110 * index; dragging s onto target t at pointer x
    struct Case {
        int direction, s, t, x, expected;
    };
    const std::vector<Case> cases = {
        {1, 3, 7, 7 * 110 + 20, 6}, // left half of 7: before it
        {1, 3, 7, 7 * 110 + 90, 7}, // right half: after it
        {1, 7, 3, 3 * 110 + 20, 3}, // moving left, left half: in its place
        {1, 7, 3, 3 * 110 + 90, 4},
        {-1, 3, 7, 7 * 110 + 20, 8},
        {-1, 3, 7, 7 * 110 + 90, 7},
        {-1, 7, 3, 3 * 110 + 20, 3},
        {-1, 7, 3, 3 * 110 + 90, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            PageStripDrag::NewIndex(c.direction, c.t, c.t * 110, 110, c.x, c.s * 110), c.expected)
            << c.direction << " " << c.s << "->" << c.t << " at " << c.x;
}

TEST(PageStripRules, NeighboursNeedAThumbsWidthAndOnlyMiddlePagesTakeDrops)
{
    // s = 3 at 330..440, centre 385
    EXPECT_FALSE(PageStripDrag::Accepts(true, 3, 4, 330, 110, 450, 110));
    EXPECT_TRUE(PageStripDrag::Accepts(true, 3, 4, 330, 110, 500, 110));
    EXPECT_TRUE(PageStripDrag::Accepts(true, 3, 5, 330, 110, 560, 110));
    EXPECT_FALSE(PageStripDrag::Accepts(false, 3, 6, 330, 110, 700, 110));
    EXPECT_FALSE(PageStripDrag::Accepts(true, 3, 3, 330, 110, 400, 110));
}

class PageStripTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // cover, first, six middles, last
        for (int i = 0; i < 4; ++i)
            edit.DoublePages.insert(
                edit.DoublePages.begin() + 2, std::make_unique<TFBDoublePage>(&edit));
        for (int i = 2; i < 8; ++i) {
            TFBDoublePage& d = *edit.DoublePages[std::size_t(i)];
            d.Kind = dpMiddle;
            d.Width = 426;
            d.Height = 303;
        }
        edit.NoBook = false;
        strip = std::make_unique<TFBDoublePagePreview>(nullptr, &edit);
        strip->resize(1200, 120);
        for (const auto& d : edit.DoublePages)
            strip->AddThumb(d.get());
        strip->SelectIndex(0);
        strip->Clock = [this] { return clock; };
        strip->OnNavigate = [this](int index) { navigated.push_back(index); };
        strip->show();
    }
    void TearDown() override
    {
        strip.reset();
        DocumentFixture::TearDown();
    }
    // Presses on thumb s, moves past the threshold, then to the point and releases there.
    void drag(int s, QPoint to, qint64 heldFor = 500)
    {
        TFBDoublePageThumb* thumb = strip->Thumb(s);
        QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(50, 40));
        QTest::mouseMove(thumb, QPoint(70, 40));
        clock += heldFor;
        const QPoint local = thumb->mapFrom(strip->viewport(), to);
        QTest::mouseMove(thumb, local);
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, local);
    }
    TFBDoublePage* page(int i) const { return edit.DoublePages[std::size_t(i)].get(); }
    std::unique_ptr<TFBDoublePagePreview> strip;
    qint64 clock = 1000;
    std::vector<int> navigated;
};

TEST_F(PageStripTest, ThumbsFollowTheBookAndAClickSelects)
{
    ASSERT_EQ(strip->ThumbCount(), 9);
    EXPECT_EQ(edit.PageStrip, strip.get());
    EXPECT_EQ(strip->Thumb(3)->x(), 330);
    QTest::mouseClick(strip->Thumb(3), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(strip->SelectedIndex, 3);
    EXPECT_EQ(strip->LastClickedIndex, 3);
    EXPECT_EQ(navigated, std::vector<int>{3});
    // the editor's own selection does not fire the event
    edit.PageStrip->SelectThumb(5);
    EXPECT_EQ(strip->SelectedIndex, 5);
    EXPECT_EQ(navigated, std::vector<int>{3});
}

TEST_F(PageStripTest, AMouseDragMovesTheDoublePage)
{
    TFBDoublePage* moving = page(3);
    QTest::mouseClick(strip->Thumb(3), Qt::LeftButton, {}, QPoint(50, 40));
    // into the left half of thumb 6: before it, at index 5
    drag(3, QPoint(6 * 110 + 20, 40));
    EXPECT_EQ(page(5), moving);
    EXPECT_EQ(strip->Thumb(5)->DoublePage, moving);
    EXPECT_EQ(strip->SelectedIndex, 5);
    EXPECT_FALSE(strip->DropIndicator()->isVisible());

    // too quick a drop, and a neighbour near the own centre, do nothing
    drag(5, QPoint(2 * 110 + 20, 40), 100);
    EXPECT_EQ(page(5), moving);
    drag(5, QPoint(6 * 110 + 5, 40));
    EXPECT_EQ(page(5), moving);
    // cover and first are no targets
    drag(5, QPoint(1 * 110 + 20, 40));
    EXPECT_EQ(page(5), moving);
}

TEST_F(PageStripTest, NoDraggingWhileReadOnlyOrForTheEnds)
{
    TFBDoublePage* moving = page(3);
    strip->IsReadOnly = [] { return true; };
    QTest::mouseClick(strip->Thumb(3), Qt::LeftButton, {}, QPoint(50, 40));
    drag(3, QPoint(6 * 110 + 20, 40));
    EXPECT_EQ(page(3), moving);
    strip->IsReadOnly = nullptr;
    TFBDoublePage* first = page(1);
    QTest::mouseClick(strip->Thumb(1), Qt::LeftButton, {}, QPoint(50, 40));
    drag(1, QPoint(6 * 110 + 20, 40));
    EXPECT_EQ(page(1), first);
}

TEST_F(PageStripTest, TheWarningBadgeReachesItsCallback)
{
    // a photo frame that is too small for its photo: a real warning
    TFBObjectIni* keys = addObject(*page(4)->LeftPage, otImage, "50;60;40;20;0");
    keys->SetWarnings(TFBWarningStates{wlLowRes});
    TFBObjectIni* empty = addObject(*page(5)->LeftPage, otImage, "50;60;40;20;0");
    empty->SetWarnings(TFBWarningStates{wlEmpty});
    EXPECT_TRUE(strip->Thumb(4)->ShowsWarning());
    EXPECT_FALSE(strip->Thumb(5)->ShowsWarning()) << "empty frames are no warning";

    std::vector<int> warned;
    strip->OnWarningClick = [&](int index) {
        warned.push_back(index);
        return true;
    };
    const QPoint badge = TFBDoublePageThumb::BadgeRect().center();
    QTest::mouseClick(strip->Thumb(4), Qt::LeftButton, {}, badge);
    EXPECT_EQ(warned, std::vector<int>{4});
    EXPECT_EQ(strip->SelectedIndex, 0) << "a handled badge click selects nothing";
    QTest::mouseClick(strip->Thumb(5), Qt::LeftButton, {}, badge);
    EXPECT_EQ(warned, std::vector<int>{4});
    EXPECT_EQ(strip->SelectedIndex, 5);
}

TEST_F(PageStripTest, RightToLeftPutsTheFirstDoublePageRightmost)
{
    edit.RightToLeftBook = true;
    TFBDoublePagePreview rtl(nullptr, &edit);
    rtl.resize(1200, 120);
    for (const auto& d : edit.DoublePages)
        rtl.AddThumb(d.get());
    rtl.SelectIndex(0);
    EXPECT_EQ(rtl.Direction, -1);
    EXPECT_GT(rtl.Thumb(0)->x() + rtl.horizontalScrollBar()->value(),
        rtl.Thumb(8)->x() + rtl.horizontalScrollBar()->value());
    EXPECT_EQ(rtl.Thumb(0)->x() - rtl.Thumb(1)->x(), 110);
    edit.PageStrip = strip.get();
}

TEST_F(PageStripTest, EndUpdateWithoutSelectionNeitherArrangesNorShowsTheBar)
{
    strip->Clear();
    EXPECT_EQ(strip->SelectedIndex, -1);
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    strip->AddThumb(page(0));
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    strip->SelectIndex(0);
    strip->BeginUpdate();
    strip->EndUpdate(false, true);
    EXPECT_TRUE(strip->horizontalScrollBar()->isVisible());
}

TEST_F(PageStripTest, AStripOutlivingItsEditorLetsGoOfItAndItsPages)
{
    // a main window frees the book before the navigation panel that holds the strip
    ImageView otherView;
    auto other = std::make_unique<TFBEdit>(&otherView);
    other->DoublePages.push_back(std::make_unique<TFBDoublePage>(other.get()));
    TFBDoublePagePreview outliving(nullptr, other.get());
    outliving.AddThumb(other->DoublePages[0].get());
    outliving.SelectIndex(0);
    ASSERT_EQ(other->PageStrip, &outliving);
    other.reset();
    EXPECT_EQ(outliving.Editor(), nullptr);
    EXPECT_EQ(outliving.ThumbCount(), 0);
    EXPECT_EQ(outliving.SelectedThumb(), nullptr);
    outliving.InsertThumb(0); // what the book's commands call: nothing left to reach
    EXPECT_EQ(outliving.ThumbCount(), 0);
}

} // namespace
} // namespace albumen::test
