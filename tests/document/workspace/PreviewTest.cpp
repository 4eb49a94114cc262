// Read-only copies of the editor: trimmed fitting, navigation notices, arrangement without
// writing keys, borrowed pages and style that survive the copy, and a source that goes
// first.

#include "document/workspace/FBGuiLayers.h"
#include "document/workspace/FBPreview.h"

#include "../DocumentFixture.h"
#include "../PlaceholderKind.h"

namespace albumen::test {
namespace {

// Gives the book an empty style file and keeps a separate 800 x 600 view for the copies, so a test
// can compare what a copy shows with what the book itself holds.
class PreviewTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        edit.StyleFile = std::make_unique<ini::IniFile>();
        edit.NoBook = false;
        previewView.SetClientSize(QSize(800, 600));
    }
    // Adds an object to the left page of the given double page. A null index removes the key
    // altogether, so the arrangement has no stored place to go by.
    TFBObjectIni* place(int doublePage, std::uint8_t kind, const char* index, const QString& id)
    {
        TFBObjectIni* keys = addObject(
            *edit.DoublePages[std::size_t(doublePage)]->LeftPage, kind, "50;60;40;20;0", {}, id);
        if (index)
            keys->SetValue("index", index);
        else
            keys->DeleteKey("index");
        return keys;
    }
    // Lists the layout objects from the lowest layer to the highest. Other layers on the view fail
    // the cast and are skipped, so the expected lists need not name them.
    QStringList ids(ImageView& v) const
    {
        QStringList out;
        for (int i = 0; i < v.Layers().Count(); ++i)
            if (auto* o = dynamic_cast<TFBLayoutObject*>(v.Layers().Items(i)))
                out << o->KeyStore()->Id;
        return out;
    }
    ScopedPlaceholderKinds kinds;
    ImageView previewView;
};

TEST_F(PreviewTest, ATrimmedPreviewFitsThePageWithoutItsBleed)
{
    TFBPreview preview(edit, 1, previewView);
    EXPECT_EQ(previewView.Tag, 1) << "no trim corners on a preview";
    preview.Navigate(2, false);
    // 426 x 303 mm with 3 mm bleed all round: 420 x 297 mm
    EXPECT_FLOAT_EQ(preview.WorkspaceWidthMM, 420);
    EXPECT_FLOAT_EQ(preview.WorkspaceHeightMM, 297);
    // 420 mm / 25.4 * 72 is 1190.55 and 297 mm gives 841.89, both rounded to whole pixels.
    EXPECT_EQ(previewView.BitmapSize(), QSize(1191, 842));
    // The origin moves up and left by the bleed, about 8.5 pixels, so the trimmed page corner
    // lands on the corner of the bitmap.
    const double shift = -3 / 25.4 * 72;
    EXPECT_DOUBLE_EQ(previewView.Layers().Origin().x(), shift);
    EXPECT_DOUBLE_EQ(previewView.Layers().Origin().y(), shift);
    // fitted into the view less 16 pixels each way
    EXPECT_NEAR(previewView.Scale() * 1191, 800 - 32, 1);

    // The second copy uses the same view and must put the origin back to zero, or the shift of the
    // trimmed one would remain.
    TFBPreview untrimmed(edit, 0, previewView);
    untrimmed.Navigate(2, false);
    EXPECT_FLOAT_EQ(untrimmed.WorkspaceWidthMM, 426);
    EXPECT_EQ(previewView.Layers().Origin(), QPointF());
}

TEST_F(PreviewTest, OnlyNavigationWithoutTheFollowFlagIsAnnounced)
{
    TFBPreview preview(edit, 0, previewView);
    int announced = 0, shown = 0;
    preview.OnNavigate = [&](TFBEdit* sender) {
        EXPECT_EQ(sender, &preview);
        ++announced;
    };
    preview.OnPageShown = [&](TFBEdit*) { ++shown; };
    preview.Navigate(1, false);
    preview.NextDoublePage();
    preview.LastDoublePage();
    preview.PriorDoublePage();
    preview.Navigate(9, false); // outside the book: nothing
    // The pages go 1, 2, 4, 3. Each of the four is shown, but only the direct Navigate call is
    // announced; the three stepping calls are not.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(preview.CurrentIndex, 3);
    EXPECT_EQ(edit.CurrentIndex, 2) << "the book's own page stays";
}

TEST_F(PreviewTest, ArrangesByIndexWithoutWritingKeys)
{
    place(2, otImage, "1", "a");
    // without a key its layer position counts: above a and c, below bg
    place(2, otImage, nullptr, "b");
    place(2, otImage, "0", "c");
    place(2, otBackground, "100", "bg");
    TFBPreview preview(edit, 0, previewView);
    preview.Navigate(2, false);
    EXPECT_EQ(ids(previewView), QStringList({"c", "a", "b", "bg"}));
    EXPECT_FALSE(edit.FindObjectById("b")->HasKey("index"));
    EXPECT_EQ(edit.FindObjectById("bg")->GetInt("index", -1), 100);
    EXPECT_EQ(edit.LayerInfo.Background, nullptr) << "the workspace's bounds are its own";

    // the template dialog's copy: backgrounds first
    TFBWorkspaceOverview overview(edit, previewView);
    overview.Navigate(2, true);
    EXPECT_EQ(ids(previewView), QStringList({"bg", "c", "a", "b"}));
}

TEST_F(PreviewTest, TheCopyBorrowsPagesStyleAndOverlays)
{
    edit.GuiLayers().AddItem(QStringLiteral("filledrect;x;all;1;10;10;20;20;#FFFF0000"));
    place(2, otImage, "1", "a");
    TFBDoublePage* page = edit.DoublePages[2].get();
    {
        TFBPreview preview(edit, 1, previewView);
        EXPECT_EQ(preview.StyleFile.get(), edit.StyleFile.get());
        EXPECT_EQ(preview.DoublePages[2].get(), page);
        EXPECT_EQ(preview.GuiLayers().Count(), 1);
        preview.Navigate(2, false);
        preview.Close();
        preview.Navigate(2, false);
    }
    // The copy is destroyed by now. Had it deleted the borrowed pages or style with itself, the
    // book would be left with dangling pointers here.
    ASSERT_EQ(edit.DoublePageCount(), 5);
    EXPECT_EQ(edit.DoublePages[2].get(), page);
    ASSERT_NE(edit.StyleFile, nullptr);
    EXPECT_EQ(edit.GuiLayers().Count(), 1);
    EXPECT_NE(edit.FindObjectById("a"), nullptr);
}

TEST_F(PreviewTest, ASourceThatGoesFirstLeavesTheCopyEmpty)
{
    ImageView sourceView;
    // On the heap, so that it can be destroyed while the copy that borrows its page is still
    // alive.
    auto source = std::make_unique<TFBEdit>(&sourceView);
    source->DoublePages.push_back(std::make_unique<TFBDoublePage>(source.get()));
    source->DoublePages.back()->Width = 420;
    source->DoublePages.back()->Height = 297;
    TFBPreview preview(*source, 0, previewView);
    preview.Navigate(0, false);
    source.reset();
    EXPECT_EQ(preview.SourceEditor(), nullptr);
    EXPECT_EQ(preview.DoublePageCount(), 0);
    EXPECT_EQ(preview.StyleFile, nullptr);
    preview.Navigate(0, false); // nothing to show, nothing touched
}

} // namespace
} // namespace albumen::test
