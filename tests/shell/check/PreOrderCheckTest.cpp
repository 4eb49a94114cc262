// The check dialog over a real book: when it shows, what OK and Close answer, a tree whose
// headings take no focus and never fold, and a preview that follows the chosen problem and
// outlines its object in red.

#include "shell/check/PreOrderCheck.h"

#include "document/workspace/FBPreview.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/imageview/ImageViewWidget.h"

#include "../../document/DocumentFixture.h"
#include "../../document/PlaceholderKind.h"
#include "../../foundation/ui/HebrewEdition.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPolygonF>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace albumen::test {
namespace {

// Both ways the check talks to a person are replaced here: running the dialog and showing a
// message. ExecuteCheckOn therefore runs to its end without waiting for input. A test plays the
// person through onShow, then reads shown and messages for what came up.
class PreOrderCheckTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        edit.StyleFile = std::make_unique<ini::IniFile>();
        edit.NoBook = false;
        // The number returned here stands for the dialog's result. With no onShow set, a check
        // that comes up counts as closed without OK, so a test that forgets to answer gets a
        // refusal and not a hang.
        CheckSeams().Run = [this](TfrmCheck& dialog) {
            ++shown;
            return onShow ? onShow(dialog) : int(QDialog::Rejected);
        };
        // Only the type is kept, so the tests do not depend on the wording or the language of a
        // message.
        CheckSeams().Message = [this](const QString&, int type) { messages.push_back(type); };
    }
    void TearDown() override
    {
        // The two handlers hold this fixture's address and the seams outlive it. They are emptied
        // before the fixture goes, or a later check would call into a destroyed object.
        CheckSeams() = {};
        DocumentFixture::TearDown();
    }
    // Puts an object on one side (0 or 1) of a double page and writes its warnings directly, with
    // no real defect behind them. Anything that weighs the object anew can overwrite them, so a
    // test that runs the check more than once has to set them again. The last field of the
    // position is the angle in degrees.
    TFBObjectIni* warned(int doublePage, int side, std::uint8_t kind, TFBWarningStates warnings,
        const QByteArray& position = "50;60;40;20;0")
    {
        TFBObjectIni* keys
            = addObject(*edit.DoublePages[std::size_t(doublePage)]->Page(side), kind, position);
        keys->Warnings = warnings;
        return keys;
    }
    // As a member it is in place before SetUp runs and goes only after TearDown.
    ScopedPlaceholderKinds kinds;
    int shown = 0;
    // a std::vector: Qt's == of two empty QLists hands memcmp null pointers
    std::vector<int> messages;
    // Acts on the dialog and returns its result; left empty, the dialog is answered with Rejected.
    std::function<int(TfrmCheck&)> onShow;
};

TEST_F(PreOrderCheckTest, ModesOnACleanBook)
{
    warned(2, 0, otText, {wlSpelling}); // not listed: still clean
    // With nothing to list, each of the four modes answers true without a dialog. Mode 2 alone
    // speaks up, with a single information message; modes 0, 1 and 3 leave messages empty.
    for (int mode : {0, 1, 2, 3}) {
        // Both records add up over calls, so they start afresh for each mode.
        shown = 0;
        messages.clear();
        EXPECT_TRUE(ExecuteCheckOn(edit, mode, nullptr)) << mode;
        EXPECT_EQ(shown, 0) << mode;
        EXPECT_EQ(messages, mode == 2 ? std::vector<int>{mtInformation} : std::vector<int>{})
            << mode;
    }
}

TEST_F(PreOrderCheckTest, ModesOnABookWithProblems)
{
    TFBObjectIni* photo = warned(1, 1, otImage, {wlLowRes});
    struct Case {
        int mode;
        std::function<void(TfrmCheck&)> act;
        bool result;
    };
    auto ok = [](TfrmCheck& d) { d.btOK->click(); };
    auto cancel = [](TfrmCheck& d) { d.btCancel->click(); };
    // In mode 0 the button decides: OK gives true, Close gives false. Mode 2 gives true even when
    // closed with btCancel, so there the result says nothing about the problems.
    const std::vector<Case> cases{{0, ok, true}, {0, cancel, false}, {2, cancel, true}};
    for (const Case& c : cases) {
        // the placeholder's own warning check on the preview forgets the made-up one
        photo->Warnings = {wlLowRes};
        shown = 0;
        onShow = [&](TfrmCheck& d) {
            // isVisibleTo asks whether the button would show if the dialog did, so the answer
            // holds although this seam does not open the window itself. OK is offered in mode 0
            // and hidden in mode 2.
            EXPECT_EQ(d.btOK->isVisibleTo(&d), c.mode == 0);
            c.act(d);
            // The click has already set the result, so the handler returns what a modal run would
            // have returned.
            return d.result();
        };
        EXPECT_EQ(ExecuteCheckOn(edit, c.mode, nullptr), c.result) << c.mode;
        EXPECT_EQ(shown, 1);
    }
    shown = 0;
    // The warning is put back because the earlier runs may have cleared it. A clean book also
    // gives true in mode 1, so without a problem present the next line would prove nothing.
    photo->Warnings = {wlLowRes};
    EXPECT_TRUE(ExecuteCheckOn(edit, 1, nullptr));
    EXPECT_EQ(shown, 0) << "the silent mode never shows";
}

TEST_F(PreOrderCheckTest, ACriticalProblemRefusesOK)
{
    // wlIntegrity is what makes the check critical here; the low-resolution warnings of the other
    // tests leave OK usable.
    warned(2, 0, otText, {wlIntegrity});
    onShow = [&](TfrmCheck& d) {
        EXPECT_TRUE(d.Critical());
        d.btOK->click();
        // Looked at before btCancel is clicked, so the one error message can only come from the
        // click on OK. The dialog must still lack an accepted result at this point.
        EXPECT_EQ(messages, std::vector<int>{mtError});
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        d.btCancel->click();
        return d.result();
    };
    EXPECT_FALSE(ExecuteCheckOn(edit, 0, nullptr));
    EXPECT_EQ(shown, 1);
}

TEST_F(PreOrderCheckTest, HeadingsTakeNoFocusAndNeverFold)
{
    warned(1, 1, otImage, {wlLowRes});
    // Two warnings on one photo make two rows under one heading.
    warned(3, 0, otImage, {wlBadRes, wlOverlapsBleed});
    TfrmCheck dialog(edit);
    dialog.resize(522, 384);
    // The dialog is built and shown directly, without ExecuteCheckOn, so the Run seam plays no
    // part and the test can step through the rows itself.
    ASSERT_TRUE(dialog.BuildErrorTree(0, nullptr));
    dialog.show();
    // Rows by index: 0 is the heading of double page 1 and 1 its problem; 2 is the heading of
    // double page 3, with 3 and 4 its two problems. The numbers passed to Item below count
    // headings too.
    ASSERT_EQ(dialog.Tree().Nodes.size(), 5u);
    QTreeWidget* tree = dialog.VST;
    EXPECT_EQ(tree->currentItem(), dialog.Item(1)) << "the first problem row";
    EXPECT_FALSE(dialog.sbtNaviFirst->isEnabled());
    EXPECT_FALSE(dialog.sbtNaviPrev->isEnabled());
    EXPECT_TRUE(dialog.sbtNaviNext->isEnabled());

    // visualItemRect is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the tree.
    const QRect heading = tree->visualItemRect(dialog.Item(2));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(tree->currentItem(), dialog.Item(1));
    // Folding is tried from code as well as by mouse: the heading must be open again as soon as
    // the call returns.
    dialog.Item(2)->setExpanded(false);
    EXPECT_TRUE(dialog.Item(2)->isExpanded());

    dialog.sbtNaviNext->click();
    EXPECT_EQ(tree->currentItem(), dialog.Item(3)) << "the heading is stepped over";
    dialog.sbtNaviLast->click();
    EXPECT_EQ(tree->currentItem(), dialog.Item(4));
    EXPECT_FALSE(dialog.sbtNaviNext->isEnabled());
    EXPECT_FALSE(dialog.sbtNaviLast->isEnabled());
    EXPECT_TRUE(dialog.sbtNaviPrev->isEnabled());
    dialog.sbtNaviFirst->click();
    EXPECT_EQ(tree->currentItem(), dialog.Item(1));
}

TEST_F(PreOrderCheckTest, TheChosenProblemIsOutlinedInRedOnItsDoublePage)
{
    warned(1, 1, otImage, {wlLowRes});
    TFBObjectIni* flat = warned(3, 0, otImage, {wlBadRes});
    // Created after the photo on double page 3 but listed before it, as rows follow the double
    // pages. With a heading for each page, the problems stand at 1, 3 (this one) and 5.
    TFBObjectIni* turned = warned(2, 0, otImage, {wlLowRes}, "60;80;60;40;30");
    TfrmCheck dialog(edit);
    dialog.resize(522, 384);
    ASSERT_TRUE(dialog.BuildErrorTree(0, nullptr));
    dialog.show();
    ImageView& view = dialog.Image->View();
    // the double page is fitted into the view it shows in, not shown at its own size
    const FloatRect page = view.BitmapRect();
    EXPECT_GE(page.Left, 0);
    EXPECT_GE(page.Top, 0);
    EXPECT_LE(page.Right, view.Width());
    EXPECT_LE(page.Bottom, view.Height());
    // Fitting inside the view is not enough, as a tiny page would pass too; the page must also
    // fill more than half the width.
    EXPECT_GT(page.Width(), view.Width() / 2);
    // Paints the whole view into a fresh bitmap in the view's own coordinates, so screen positions
    // of the highlighted object can be looked up in it directly. It has to be called again after
    // each change of row, since an earlier picture keeps the old outline.
    auto render = [&] {
        Bitmap32 buffer(view.Width(), view.Height());
        view.Paint(buffer, QRegion(QRect(QPoint(), view.ClientSize())));
        return buffer;
    };
    // Looks at the 3 by 3 pixels around the rounded point, so an outline one pixel off still
    // counts. Only opaque pure red matches; a shade blended with the photo does not.
    auto isRed = [](const Bitmap32& b, QPointF p) {
        const int x = int(std::lround(p.x())), y = int(std::lround(p.y()));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (b.pixelS(x + dx, y + dy) == 0xFFFF0000u)
                    return true;
        return false;
    };

    // rows: DP1, low-res; DP2, turned; DP3, flat
    dialog.VST->setCurrentItem(dialog.Item(5));
    EXPECT_EQ(dialog.ShownDoublePage(), 3);
    EXPECT_EQ(dialog.Preview()->CurrentIndex, 3);
    ASSERT_NE(dialog.Highlighted(), nullptr);
    EXPECT_EQ(dialog.Highlighted()->KeyStore(), flat);
    Bitmap32 picture = render();
    // The middle of each side is probed. QRect's right and bottom are the last pixels inside the
    // rectangle, so all four points lie on its edge.
    const QRect r = dialog.Highlighted()->GetScreenRect();
    for (QPointF p : {QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()),
             QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom())})
        EXPECT_TRUE(isRed(picture, p)) << p.x() << "," << p.y();

    dialog.VST->setCurrentItem(dialog.Item(3));
    EXPECT_EQ(dialog.Preview()->CurrentIndex, 2);
    ASSERT_NE(dialog.Highlighted(), nullptr);
    EXPECT_EQ(dialog.Highlighted()->KeyStore(), turned);
    picture = render();
    const TFBCorners& c = dialog.Highlighted()->Corners();
    // Takes the middle of each side from two neighbouring corners; for i = 3 the remainder leads
    // back to corner 0 and closes the outline.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(isRed(picture, (c[i] + c[(i + 1) % 4]) / 2)) << "side " << i;
    // The upright box around a turned photo has corners the photo does not reach. Red just inside
    // one would mean the box was outlined instead of the photo.
    const QRectF box = QPolygonF({c[0], c[1], c[2], c[3]}).boundingRect();
    EXPECT_FALSE(isRed(picture, box.topLeft() + QPointF(2, 2))) << "not the bounding box";
    EXPECT_EQ(edit.CurrentIndex, 2) << "the book's own page stays";
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// The check in Hebrew: the dialog mirrored, the sample edition's texts.
class PreOrderCheckHebrew : public PreOrderCheckTest {
protected:
    void SetUp() override
    {
        PreOrderCheckTest::SetUp();
        ASSERT_TRUE(program.isValid());
        // The language file and the settings are looked up by the program's name, so all three
        // share the base name "albumen" in the temporary folder.
        SetProgramFile(program.filePath(QStringLiteral("albumen")));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            program.filePath(QStringLiteral("albumen.lng"))));
        QFile ini(program.filePath(QStringLiteral("albumen.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=hebrew\r\n");
        // Closed at once so that the bytes are on disk before any text is looked up.
        ini.close();
        // An index kept from an earlier test would go on serving that test's language; it is
        // dropped once the new files are in place.
        TLanguageFileIndex::ClearCache();
        edit.RightToLeftBook = true;
    }
    void TearDown() override
    {
        // The index read from this folder must not outlast it: the folder is deleted together with
        // the fixture, after TearDown.
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
        PreOrderCheckTest::TearDown();
    }
    QTemporaryDir program;
};

// Every text of the mirrored dialog stands whole inside its box: a text drawn past its
// right edge would lose its first letter (Hebrew begins at the right).
TEST_F(PreOrderCheckHebrew, TextsStandWholeInsideTheMirroredDialog)
{
    warned(1, 1, otImage, {wlLowRes});
    warned(2, 0, otImage, {wlBadRes, wlOverlapsBleed});
    TfrmCheck dialog(edit);
    ASSERT_TRUE(dialog.BuildErrorTree(0, nullptr));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // An exposed window may still have layout and paint events pending; the wait lets them run
    // before anything is measured.
    QTest::qWait(200);
    ASSERT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
    // Row 0 is a heading, so row 1 is the first whose choice fills the warning text measured
    // below.
    dialog.VST->setCurrentItem(dialog.Item(1));
    QTest::qWait(50);
    if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
        dialog.grab().save(qEnvironmentVariable("ALBUMEN_SCREENSHOTS") + "/check-he.png");
    // The viewport of the list stands inside the list's frame, and the warning text inside
    // its group.
    QWidget* viewport = dialog.VST->viewport();
    EXPECT_TRUE(dialog.VST->rect().contains(viewport->geometry()))
        << viewport->geometry().x() << " " << viewport->geometry().width();
    EXPECT_TRUE(dialog.gbError->rect().contains(dialog.labError->geometry()));
    const QImage text = dialog.labError->grab().toImage();
    // The first and last pixel columns that hold ink; a first column below 0 means the label is
    // blank.
    const auto [first, last] = inkColumns(text);
    ASSERT_GE(first, 0) << "the warning shows";
    // The last two columns must stay empty: in a label 100 pixels wide, ink may reach column 97 at
    // most. Ink up to the very edge would be the sign of a cut letter.
    EXPECT_LT(last, text.width() - 2) << "the first letter is cut at the right edge";
}

} // namespace
} // namespace albumen::test

namespace albumen::test {
namespace {

// The check in the edition's languages, one after the other in one test.
class PreOrderCheckLanguages : public PreOrderCheckTest {
protected:
    void SetUp() override
    {
        PreOrderCheckTest::SetUp();
        ASSERT_TRUE(program.isValid());
        SetProgramFile(program.filePath(QStringLiteral("albumen")));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            program.filePath(QStringLiteral("albumen.lng"))));
        // Three photos with five problems between them. Each is remembered with its warnings so
        // that Shown can restore them. Inside the loop, kinds is the set of warnings and hides the
        // fixture's member of that name.
        for (const auto& [doublePage, side, kinds] : {std::tuple{1, 1, TFBWarningStates{wlLowRes}},
                 std::tuple{2, 0, TFBWarningStates{wlBadRes, wlOverlapsBleed}},
                 std::tuple{2, 1, TFBWarningStates{wlOverlapsMiddle, wlNearMiddle}}})
            problems.emplace_back(warned(doublePage, side, otImage, kinds), kinds);
    }
    void TearDown() override
    {
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
        PreOrderCheckTest::TearDown();
    }
    // Switches the edition to the language and returns a shown check, owned by the caller.
    // Settings and cache come first because the dialog takes its texts while it is built. It can
    // be called again while an earlier dialog is still open.
    std::unique_ptr<TfrmCheck> Shown(const char* language)
    {
        QFile ini(program.filePath(QStringLiteral("albumen.ini")));
        // EXPECT and not ASSERT throughout this method: a fatal assertion returns without a value,
        // which a function returning a pointer cannot do.
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        ini.close();
        TLanguageFileIndex::ClearCache();
        // The comparison minds case, so a test has to pass exactly "Hebrew" to get the mirrored
        // book.
        edit.RightToLeftBook = QByteArray(language) == "Hebrew";
        // A shown check draws its pages, which weighs the objects anew: the problems set
        // here by hand are put back for each language.
        for (const auto& [keys, kinds] : problems)
            keys->Warnings = kinds;
        auto dialog = std::make_unique<TfrmCheck>(edit);
        EXPECT_TRUE(dialog->BuildErrorTree(0, nullptr));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::qWait(100);
        if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
                + QStringLiteral("/check-%1.png").arg(QLatin1String(language)));
        return dialog;
    }
    QTemporaryDir program;
    // The objects placed in SetUp, each with the warnings it must carry whenever a check is built.
    std::vector<std::pair<TFBObjectIni*, TFBWarningStates>> problems;
};

// A problem's title is a sentence that wraps: its row is as high as its lines, in every
// language (German titles ended cut at the row's bottom, whole only in their hint).
TEST_F(PreOrderCheckLanguages, ProblemTitlesStandWholeInTheirRows)
{
    for (const char* language : {"English", "German", "Hebrew"}) {
        SCOPED_TRACE(language);
        const auto dialog = Shown(language);
        QTreeWidget* list = dialog->VST;
        int wrapped = 0;
        // Item gives null past the last row, which ends the loop; headings are measured along with
        // the problems.
        for (int node = 0; dialog->Item(node); ++node) {
            QTreeWidgetItem* item = dialog->Item(node);
            const QRect row = list->visualItemRect(item);
            ASSERT_TRUE(row.isValid());
            // The room the style gives the text, and the lines the text takes in it.
            QStyleOptionViewItem option;
            // The option is filled by hand to match how the row is drawn, as the style works out
            // the room for the text from its rectangle, font, icon and features. A missing icon,
            // for instance, would make the room too wide and the text seem to need fewer lines.
            option.initFrom(list->viewport());
            option.rect = row;
            option.font = item->font(0);
            option.fontMetrics = QFontMetrics(option.font);
            option.features = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDisplay;
            option.text = item->text(0);
            if (!item->icon(0).isNull()) {
                option.features |= QStyleOptionViewItem::HasDecoration;
                option.icon = item->icon(0);
                option.decorationSize
                    = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
            }
            const QRect room
                = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
            // Qt's common style keeps this margin free on both sides of an item's text. With a
            // room of 300 pixels and a margin of 3, the lines wrap at 294.
            const int margin
                = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            // The height of 10000 is only a generous limit; what comes back is the height the
            // wrapped lines really take.
            const QRect need = option.fontMetrics.boundingRect(
                QRect(0, 0, room.width() - 2 * margin, 10000), Qt::TextWordWrap, item->text(0));
            // Counts the rows that need more than one line. If no title wrapped, the height
            // comparison would hold for rows of a single line as well.
            wrapped += need.height() > option.fontMetrics.height() ? 1 : 0;
            EXPECT_LE(need.height(), room.height()) << item->text(0).toStdString();
        }
        if (QByteArray(language) == "German") {
            EXPECT_GT(wrapped, 0) << "no German title long enough to wrap: nothing was shown";
        }
    }
}

// The arrows to the next and last problem point where they stand: right to left the row is
// mirrored, next and last at the left, and their pictures with it.
TEST_F(PreOrderCheckLanguages, ArrowsPointWhereTheirButtonsStand)
{
    // Both dialogs stay open together. The English one is built first and keeps its own icons when
    // the language changes for the second.
    const auto english = Shown("English");
    const auto hebrew = Shown("Hebrew");
    ASSERT_EQ(hebrew->layoutDirection(), Qt::RightToLeft);
    // From left to right the mirrored row must read last, next, previous, first.
    EXPECT_LT(hebrew->sbtNaviLast->x(), hebrew->sbtNaviNext->x());
    EXPECT_LT(hebrew->sbtNaviNext->x(), hebrew->sbtNaviPrev->x());
    EXPECT_LT(hebrew->sbtNaviPrev->x(), hebrew->sbtNaviFirst->x());
    for (const auto& [ours, theirs] : {std::pair{english->sbtNaviFirst, hebrew->sbtNaviFirst},
             std::pair{english->sbtNaviPrev, hebrew->sbtNaviPrev},
             std::pair{english->sbtNaviNext, hebrew->sbtNaviNext},
             std::pair{english->sbtNaviLast, hebrew->sbtNaviLast}}) {
        const QImage left = ours->icon().pixmap(16).toImage();
        const QImage right = theirs->icon().pixmap(16).toImage();
        // The arrow must differ from its own mirror image, or the next comparison would also pass
        // for an icon that was never turned.
        EXPECT_NE(left, left.mirrored(true, false));
        EXPECT_EQ(right, left.mirrored(true, false)) << theirs->objectName().toStdString();
    }
}

} // namespace
} // namespace albumen::test
