/*
 * Runs the edit object's background, layout, text, spine, image and cover commands on a real book
 * and checks the page objects they leave behind. Most tests work on double page 3 and find the
 * target through an explicit page, the hover object or the selection. After a command, UndoNesting
 * back at 0 means its step was closed, and UndoState 1 means that there is something to undo.
 * Ending a step replaces the layers, so layer pointers have to be looked up again after such a
 * command.
 */
#include "document/content/FBTemplates.h"
#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBTextObject.h"
#include "document/project/FBUndoStep.h"
#include "foundation/ui/MessageDialogs.h"

#include "BookFixture.h"

namespace albumen::test {
namespace {

// Fixture with callbacks in place of the dialogs: they count their calls and return whatever the
// test has put into the fields below.
class ContentCommands : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        withTemplates = true;
        openBook(0, QStringLiteral("classic"), 24);
        edit->Navigate(3, false);
        edit->ContentDialogs.FixedCoverNotice = [this](const QString&) {
            ++notices;
            return tickDontShowAgain;
        };
        // Both results matter: the return value is the button, and checks passes the state of the
        // boxes back to the caller.
        edit->ContentDialogs.SkipLayout = [this](const QString&, const QString&, int& checks) {
            ++questions;
            checks = answerChecks;
            return answer;
        };
    }

    // Writes a one-colour 300 x 200 JPEG into the temporary folder and returns its full path. The
    // QFile closes in its destructor on return, so the data is on disk before a command reads it.
    QString photo(const QString& name)
    {
        Bitmap32 pixels(300, 200);
        pixels.clear(0xFFC06030u);
        const QString file = temp.filePath(name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(encodeJpeg(pixels, 80));
        return file;
    }

    TFBSinglePage& page(int doublePage, int side)
    {
        return *edit->DoublePages[std::size_t(doublePage)]->Page(side);
    }
    // Relies on the background being the first object of its page. The lookup is repeated on each
    // call, so the result is current even after an undo has replaced objects.
    TFBObjectIni* background(int side) { return page(3, side).Objects.front().get(); }
    // Index 0 is the background, and the photos of the template follow from 1. Double page 3 has
    // layers to return because SetUp navigates to it.
    TFBLayoutObject* layerOf(int side, int i)
    {
        return page(3, side).Objects[std::size_t(i)]->Layer;
    }

    int notices = 0;
    bool tickDontShowAgain = false;
    int questions = 0;
    int answer = mrOk;
    int answerChecks = 0;
};

TEST_F(ContentCommands, BackgroundTargets)
{
    // A picture file carries the suffix "|image"; the library backgrounds further down are passed
    // as a bare "{background}\\name".
    const QString picture = photo(QStringLiteral("beach.jpg")) + QStringLiteral("|image");
    // the middle third of the double page: both pages, as halves of one picture
    edit->HoverSpecial = 1;
    edit->ApplyBackgroundToPage(picture, nullptr);
    EXPECT_EQ(background(0)->GetValue("split"), "1");
    EXPECT_EQ(background(1)->GetValue("split"), "3");
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UndoState, 1);

    // a page's background under the mouse: that page only, and the other page's half of
    // the spread goes back to its template
    edit->HoverSpecial = 0;
    // HoverSpecial has to be 0 here, otherwise the middle third would again aim at both pages.
    edit->HoverObject = layerOf(1, 0);
    edit->ApplyBackgroundToPage(QStringLiteral("{background}\\sky"), nullptr);
    EXPECT_EQ(background(1)->GetValue("data"), "{background}\\sky");
    EXPECT_EQ(background(1)->GetValue("double"), "0");
    EXPECT_EQ(background(0)->GetValue("type"), "lib");
    EXPECT_EQ(background(0)->GetValueUtf8("data"), page(3, 0).DefaultTemplate);
    EXPECT_FALSE(background(0)->HasKey("double"));
    // ... undone as one step
    edit->Undo();
    // The command changed two pages, yet one Undo brings back both halves, 1 on the left and 3 on
    // the right.
    EXPECT_EQ(background(1)->GetValue("split"), "3");
    EXPECT_EQ(background(0)->GetValue("split"), "1");

    // no hover object: the selected object's page; neither: nothing, and the step closes
    edit->HoverObject = nullptr;
    // The selected object is a photo, not the background: it only tells which page is meant.
    edit->Selected = layerOf(0, 1);
    edit->ApplyBackgroundToPage(QStringLiteral("{background}\\cream"), nullptr);
    EXPECT_EQ(background(0)->GetValue("data"), "{background}\\cream");
    edit->Selected = nullptr;
    // Copies taken with all targets gone: no page argument, no hover object, no selection and
    // HoverSpecial 0. Either page changing would show in the comparison.
    const QList<QByteArray> left = background(0)->Lines, right = background(1)->Lines;
    edit->ApplyBackgroundToPage(QStringLiteral("{background}\\sky"), nullptr);
    EXPECT_EQ(background(0)->Lines, left);
    EXPECT_EQ(background(1)->Lines, right);
    EXPECT_EQ(edit->UndoNesting, 0);

    // the background commands act on both halves of a spread
    edit->HoverSpecial = 1;
    edit->ApplyBackgroundToPage(picture, nullptr);
    // Code 2 with "1" exchanges the halves, from 1 and 3 to 3 and 1, although only the left
    // background is passed.
    edit->BackgroundCommand(2, QStringLiteral("1"), layerOf(0, 0));
    EXPECT_EQ(background(0)->GetValue("split"), "3");
    EXPECT_EQ(background(1)->GetValue("split"), "1");
    // Code 0 returns both pages to library backgrounds, this time called through the right one.
    // The layer is fetched anew because the previous command ended its step.
    edit->BackgroundCommand(0, QString(), layerOf(1, 0));
    EXPECT_EQ(background(0)->GetValue("type"), "lib");
    EXPECT_EQ(background(1)->GetValue("type"), "lib");
    edit->BackgroundCommand(0, QString(), nullptr);
    EXPECT_EQ(edit->UndoNesting, 0);
}

TEST_F(ContentCommands, ABackgroundItemOnTheObjectsPageIsOneStep)
{
    // The object passed is the second one on the right page; the item must still land in that
    // page's background, object 0.
    edit->ApplyBackgroundItem(QStringLiteral("{background}\\cream"), layerOf(1, 1));
    EXPECT_EQ(background(1)->GetValue("data"), "{background}\\cream");
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->UndoState, 1);
    edit->Undo();
    EXPECT_EQ(background(1)->GetValueUtf8("data"), page(3, 1).DefaultTemplate);
}

TEST_F(ContentCommands, LayoutTargets)
{
    // a one-page layout without page or hover object: the selected object's page
    edit->Selected = layerOf(1, 1);
    edit->ApplyLayout(QStringLiteral("{layout}\\four_photos"), nullptr);
    // Each page starts with two photos, so 4 on the right and 2 on the left shows that only the
    // selected object's page was laid out.
    EXPECT_EQ(page(3, 1).CountObjectsOfKind(otImage), 4);
    EXPECT_EQ(page(3, 0).CountObjectsOfKind(otImage), 2);
    EXPECT_EQ(edit->UndoState, 1);
    EXPECT_EQ(edit->UndoNesting, 0);
    edit->Undo();
    EXPECT_EQ(page(3, 1).CountObjectsOfKind(otImage), 2);
    // a layout of the whole double page goes over both pages
    edit->ApplyLayout(QStringLiteral("{layout}\\panorama"), nullptr);
    // The sum is checked because the single panorama picture may belong to either page; the photos
    // of both pages must be gone.
    EXPECT_EQ(page(3, 0).CountObjectsOfKind(otImage) + page(3, 1).CountObjectsOfKind(otImage), 1);
    // nothing to aim at: nothing happens
    edit->Selected = nullptr;
    edit->ApplyLayout(QStringLiteral("{layout}\\four_photos"), nullptr);
    EXPECT_EQ(page(3, 0).CountObjectsOfKind(otImage) + page(3, 1).CountObjectsOfKind(otImage), 1);
    EXPECT_EQ(edit->UndoNesting, 0);
}

TEST_F(ContentCommands, TextAndSpineCommands)
{
    edit->ApplyLayout(QStringLiteral("{layout}\\photo_caption"), &page(3, 0));
    // a command that ends its step shows the double page again with new layers
    auto textLayer = [&] { return dynamic_cast<TFBTextObject*>(page(3, 0).Objects.back()->Layer); };
    TFBTextObject* text = textLayer();
    ASSERT_NE(text, nullptr);
    // the text is everything after the fifth ";"
    edit->TextCommand(4, QStringLiteral("Arial;12;1;0;#FF0000;Hello; world"), text);
    text = textLayer();
    EXPECT_EQ(text->Text(), QStringLiteral("Hello; world"));
    EXPECT_EQ(text->TextKind(), QStringLiteral("simple"));
    EXPECT_EQ(text->SimpleStyle().fontName, QStringLiteral("Arial"));
    EXPECT_EQ(text->SimpleStyle().size, 12);
    EXPECT_EQ(text->SimpleStyle().style, 1);
    EXPECT_EQ(text->SimpleStyle().alignment, 0);
    EXPECT_EQ(text->SimpleStyle().color, QColor(255, 0, 0));
    EXPECT_EQ(edit->UndoState, 1);
    // defaults for empty fields
    edit->TextCommand(4, QStringLiteral(";;;;;x"), text);
    text = textLayer();
    EXPECT_EQ(text->SimpleStyle().size, 24);
    EXPECT_EQ(text->SimpleStyle().alignment, 1);
    edit->TextCommand(0, QString(), text);
    text = textLayer();
    EXPECT_TRUE(text->Text().isEmpty());
    edit->Undo();
    text = textLayer();
    EXPECT_EQ(text->Text(), QStringLiteral("x"));

    // the tip and refresh codes neither end an outer step nor mark the book changed
    edit->Modified = false;
    {
        // The outer step raises UndoNesting to 1 until the end of the block. A command that closed
        // a step it had not opened would bring it to 0 too early.
        TFBUndoStep outer(*edit, 5);
        for (int code : {1, 3})
            edit->TextCommand(code, QString(), text);
        edit->SpineCommand(1, QString(), nullptr);
        EXPECT_EQ(edit->UndoNesting, 1);
    }
    EXPECT_EQ(edit->UndoNesting, 0);
    text = textLayer();
    // Cleared again after the outer step has closed, so that the check below measures the tip
    // command alone.
    edit->Modified = false;
    edit->TextCommand(1, QString(), text);
    EXPECT_FALSE(edit->Modified);
    // a text command without a target does nothing
    edit->TextCommand(4, QStringLiteral("Arial;12;1;0;#FF0000;Hello"), nullptr);
    EXPECT_EQ(edit->UndoNesting, 0);
}

TEST_F(ContentCommands, ImageCommandsCloseOnlyTheirOwnSteps)
{
    auto* image = dynamic_cast<TFBImageObject*>(layerOf(0, 1));
    ASSERT_NE(image, nullptr);
    // The file name itself contains "|", the separator of the command data. Cutting at the first
    // one would look for a file named "a" and leave the photo empty.
    const QString file = photo(QStringLiteral("a|b.jpg"));
    edit->ImageCommand(0, file + QStringLiteral("|fit"), image);
    image = dynamic_cast<TFBImageObject*>(layerOf(0, 1));
    EXPECT_FALSE(image->IsEmpty());
    EXPECT_TRUE(image->Settings().FitWhole);
    EXPECT_EQ(edit->UndoState, 1);

    // every code, inside an outer step: the outer step stays open throughout
    const QString data[13]
        = {file, file + "|10|10|40|30", "", "", "1", "1", "0", "", "", "20", "3", "1", ""};
    {
        TFBUndoStep outer(*edit, 5);
        // The array above is indexed by the command code, 0 to 12, so its entries must stay in
        // code order. Code 1, for example, gets the file followed by four numbers.
        for (int code = 0; code <= 12; ++code) {
            edit->HoverObject = layerOf(0, 2);
            edit->ImageCommand(code, data[code], image);
            EXPECT_EQ(edit->UndoNesting, 1) << code;
        }
    }
    EXPECT_EQ(edit->UndoNesting, 0);
    // code 1 placed a new photo object and selected it
    EXPECT_EQ(page(3, 0).CountObjectsOfKind(otImage), 3);
    // Compared with the layer looked up now, after the outer step has closed; a selection still
    // pointing at an earlier layer would fail.
    EXPECT_EQ(edit->Selected, page(3, 0).Objects.back()->Layer);

    // the tip leaves the book as it was
    image = dynamic_cast<TFBImageObject*>(layerOf(0, 1));
    edit->Modified = false;
    edit->ImageCommand(8, QString(), image);
    EXPECT_FALSE(edit->Modified);

    // the mask or frame travels as the record itself
    TMaskFrameData frame;
    frame.Kind = mfFrame;
    frame.FrameWidth = 7.5f;
    frame.Color = 0xFF102030u;
    // Code 12 again, but with the record instead of a string as its data.
    edit->ImageCommand(12, frame, image);
    image = dynamic_cast<TFBImageObject*>(layerOf(0, 1));
    EXPECT_EQ(image->Settings().MaskFrame.Kind, mfFrame);
    EXPECT_EQ(image->Settings().MaskFrame.FrameWidth, 7.5f);
    EXPECT_EQ(edit->UndoState, 1);
    edit->Undo();
    EXPECT_EQ(dynamic_cast<TFBImageObject*>(layerOf(0, 1))->Settings().MaskFrame.Kind, mfNone);
}

TEST_F(ContentCommands, CoverNoticeAndQuestion)
{
    const QString settings = temp.filePath(QStringLiteral("user.ini"));
    QFile ini(settings);
    ini.open(QIODevice::WriteOnly);
    ini.write("[messages]\r\nfixedcover=1\r\n");
    // Closed before the path is registered, so that the settings are complete on disk when a
    // command reads them.
    ini.close();
    RegisterVirtualPath(QStringLiteral("_ini"), settings);
    // ApplyCover gets the path without its extension, while the file on disk is "fixed.data".
    const QString fixed = temp.filePath(QStringLiteral("fixed"));
    QFile description(fixed + QStringLiteral(".data"));
    description.open(QIODevice::WriteOnly);
    description.write("[common]\r\ntype=cover\r\nsubtype=lib\r\noptions=2147483648\r\n"
                      "nolayout=0\r\n\r\n[;txt;1]\r\ntype=text\r\nposition=300;100;80;20;0\r\n");
    description.close();

    // the fixed cover's information is shown until its box is ticked
    tickDontShowAgain = true;
    EXPECT_TRUE(edit->ApplyCover(fixed, nullptr));
    EXPECT_TRUE(edit->ApplyCover(fixed, nullptr));
    // The second call must find the ticked box remembered, so two covers give one notice.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(page(0, 0).CountObjectsOfKind(otText), 1);

    // a cover over one without options asks first: cancelled, nothing changes
    edit->CoverTemplate = QStringLiteral("{cover}\\cover_blue.data");
    const QList<QByteArray> before = page(0, 0).Objects.front()->Lines;
    answer = mrCancel;
    EXPECT_FALSE(edit->ApplyCover(QStringLiteral("{cover}\\cover_red"), nullptr));
    EXPECT_EQ(page(0, 0).Objects.front()->Lines, before);
    // kept background
    answer = mrOk;
    // Box value 1 keeps the background: the cover is applied and returns true, but the first
    // object's lines stay the same.
    answerChecks = 1;
    EXPECT_TRUE(edit->ApplyCover(QStringLiteral("{cover}\\cover_red"), nullptr));
    EXPECT_EQ(page(0, 0).Objects.front()->Lines, before);
    answerChecks = 0;
    edit->CoverTemplate = QStringLiteral("{cover}\\cover_blue.data");
    EXPECT_TRUE(edit->ApplyCover(QStringLiteral("{cover}\\cover_red"), nullptr));
    EXPECT_EQ(page(0, 0).Objects.front()->GetValue("data"), "{cover}\\cover_red");
    // Cancelled, kept and replaced: one question for each of the three red covers, none for the
    // fixed ones.
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(edit->UndoNesting, 0);
    edit->Undo();
    EXPECT_EQ(page(0, 0).Objects.front()->GetValue("data"), "{cover}\\fixed");
}

TEST_F(ContentCommands, UndoOfALayoutDroppedOnAPageBringsThePageBack)
{
    // The double page shown is 3; a layout may also be dropped on a page of another one.
    struct Case {
        int doublePage;
        int side;
        const char* layout;
    };
    const Case cases[] = {
        {3, 0, "four_photos"}, {3, 1, "one_photo"}, {5, 0, "four_photos"}, {5, 1, "photo_caption"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1/%2 %3").arg(c.doublePage).arg(c.side).arg(c.layout).toStdString());
        // Covers every double page of the book, so a layout or an undo that hits the wrong page is
        // noticed too.
        auto signatures = [&] {
            QStringList all;
            for (const auto& d : edit->DoublePages)
                all << d->LeftPage->GetLayoutSignature() + u'/'
                        + d->RightPage->GetLayoutSignature();
            return all.join(u'|').toStdString();
        };
        // Lists kind and position of each object on one page of the case's double page; both sides
        // are compared, as the neighbour page must not move either.
        auto objects = [&](int side) {
            QStringList all;
            for (const auto& object : page(c.doublePage, side).Objects)
                all << object->KindCode() + u'@'
                        + QString::fromLatin1(object->GetValue("position"));
            return all.join(u' ').toStdString();
        };
        const std::string before = signatures();
        const std::string left = objects(0);
        const std::string right = objects(1);
        edit->ApplyLayout(
            QStringLiteral("{layout}\\") + QLatin1String(c.layout), &page(c.doublePage, c.side));
        // Without a visible change here, the comparisons after Undo would pass without proving
        // anything.
        ASSERT_NE(signatures(), before);
        ASSERT_EQ(edit->UndoState, 1);
        edit->Undo();
        EXPECT_EQ(signatures(), before);
        EXPECT_EQ(objects(0), left);
        EXPECT_EQ(objects(1), right);
        // Undoing a change on double page 5 must leave 3 as the current one.
        EXPECT_EQ(edit->CurrentIndex, 3);
    }
    // a background dropped on a page of another double page is taken back the same way
    TFBObjectIni* other = page(5, 1).Objects.front().get();
    // A copy of the lines, compared later with the object looked up afresh, since Undo may have
    // replaced the one behind this pointer.
    const QList<QByteArray> lines = other->Lines;
    edit->ApplyBackgroundToPage(QStringLiteral("{background}\\sky"), &page(5, 1));
    ASSERT_EQ(page(5, 1).Objects.front()->GetValue("data"), "{background}\\sky");
    edit->Undo();
    EXPECT_EQ(page(5, 1).Objects.front()->Lines, lines);
}

} // namespace
} // namespace albumen::test
