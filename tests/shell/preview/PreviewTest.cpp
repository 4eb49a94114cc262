// The page preview over a real book: which buttons work on which double page (also in a
// right-to-left language), navigation that fits every page anew and ignores clicks while it
// runs, no tool bar for a one-page book, the hint that returns until its box is ticked, and
// a book that is exactly as it was afterwards.

#include "shell/preview/Preview.h"
#include "controls/ZTToolBar.h"

#include "controls/Label3DBorder.h"
#include "document/objects/FBImageObject.h"
#include "document/pages/ReadingCaption.h"
#include "document/workspace/FBPreview.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/imageview/ZoomLayer.h"

#include "../../document/DocumentFixture.h"
#include "../../document/PlaceholderKind.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace albumen::test {
namespace {

// Gives a test its own program name, language file and user settings in the temporary folder, with
// the preview's hint switched off, so nothing read or written here touches an installed program.
// Tests that also need objects on the pages use the derived fixture.
class PagePreviewFixture : public DocumentFixture {
protected:
    // The base class runs first, because the book and the folders it supplies are used by the
    // lines after it. The old program name is kept before it is replaced, so that TearDown can
    // hand it back.
    void SetUp() override
    {
        DocumentFixture::SetUp();
        savedProgram = ProgramFile();
        // The name carries no suffix: appending ".lng" and ".ini" to it gives the two files next
        // to it, temp/albumen.lng and temp/albumen.ini.
        SetProgramFile(temp.filePath(QStringLiteral("albumen")));
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            ProgramFile() + QStringLiteral(".lng"));
        setLanguage("English");
        // The user settings get their place in the temporary folder before the first value is
        // written.
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        // The hint stays away unless a test asks for it.
        WriteUserIniValue(QStringLiteral("messages"), QStringLiteral("preview"), 0);
        edit.StyleFile = std::make_unique<ini::IniFile>();
        edit.NoBook = false;
    }
    void TearDown() override
    {
        SetProgramFile(savedProgram);
        DocumentFixture::TearDown();
    }
    // Replaces the program's ini with a single language entry; opening for writing empties the
    // file, so a second call leaves no trace of the first language. Call it before building a
    // dialog that shall use the language. A failed ASSERT here ends this helper and not the
    // calling test.
    void setLanguage(const char* language)
    {
        QFile ini(ProgramFile() + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[common]\r\nlanguage=") + language + "\r\n");
    }
    // first, previous, next, last
    static std::vector<bool> enabled(const TfrmPreview& d)
    {
        return {d.tbFirst->isEnabled(), d.tbPrev->isEnabled(), d.tbNext->isEnabled(),
            d.tbLast->isEnabled()};
    }
    // Works out independently which scale a freshly fitted page must have. The margin is taken off
    // on both sides, the tighter of the two directions decides, and the result is cut to whole
    // percent: 0.4567 gives 45.67, then 45, then 0.45. Rounding would give 0.46 and make the page
    // larger than its room.
    static double fitScale(const TfrmPreview& d)
    {
        const ImageView& view = d.Image->View();
        const QSize bitmap = view.BitmapSize();
        const double room
            = std::min(double(view.Width() - 2 * TfrmPreview::FitMargin) / bitmap.width(),
                double(view.Height() - 2 * TfrmPreview::FitMargin) / bitmap.height());
        return std::trunc(room * 100) / 100;
    }

    QString savedProgram;
};

// Adds a picture to the third double page and a text to the fourth, so that navigation meets pages
// with different contents. The first four numbers of a geometry are left, top, width and height.
class PagePreview : public PagePreviewFixture {
protected:
    void SetUp() override
    {
        PagePreviewFixture::SetUp();
        addObject(*edit.DoublePages[2]->Page(1), otImage, "20;30;80;60;0");
        addObject(*edit.DoublePages[3]->Page(0), otText, "30;40;60;20;10");
    }
    // As a member it exists before SetUp adds the objects and goes after TearDown, so it spans the
    // whole life of the book's objects.
    ScopedPlaceholderKinds kinds;
};

// The buttons keep their places while their meaning turns round. At index 0 an English book can't
// go back, so the left pair is off; in Hebrew the left pair leads to higher indexes, so there it
// is the right pair that is off.
TEST_F(PagePreview, ButtonsFollowTheKindOfTheShownDoublePage)
{
    // fixture: cover, first, middle, middle, last
    const struct {
        const char* language;
        int start;
        // In the order of enabled(): first, previous, next, last.
        std::vector<bool> states;
    } cases[] = {
        {"English", 0, {false, false, true, true}},
        {"English", 2, {true, true, true, true}},
        {"English", 4, {true, true, false, false}},
        {"HEBREW", 0, {true, true, false, false}},
        {"HEBREW", 4, {false, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.start));
        // Language and start page are set before the dialog is built, and each case gets a new
        // dialog, so no state carries over from the case before.
        setLanguage(c.language);
        edit.CurrentIndex = c.start;
        TfrmPreview dialog(edit);
        dialog.show();
        EXPECT_EQ(dialog.Preview()->CurrentIndex, c.start);
        EXPECT_EQ(enabled(dialog), c.states);
        EXPECT_EQ(
            dialog.lab3DPage->text(), GetReadingCaption(*edit.DoublePages[std::size_t(c.start)]));
        EXPECT_EQ(dialog.RightToLeft(), std::string(c.language) == "HEBREW");
        // the places and arrows are the main window's bar's in both directions
        EXPECT_LT(dialog.tbFirst->x(), dialog.tbLast->x());
        EXPECT_LT(dialog.tbPrev->x(), dialog.tbNext->x());
    }
}

// Clicks through the buttons and compares the shown double page, its caption, the places of the
// buttons and their hints in both reading directions.
TEST_F(PagePreview, ButtonsNavigateAndRightToLeftRunsTheOtherWay)
{
    for (const char* language : {"English", "HEBREW"}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        const bool rtl = std::string(language) == "HEBREW";
        edit.CurrentIndex = 2;
        TfrmPreview d(edit);
        d.show();
        struct Step {
            QToolButton* button;
            int shown;
        };
        // Each step starts where the one before it ended. From index 2 the English clicks give 3,
        // 2, 4 and 0; in Hebrew the same indexes come from the opposite buttons, so tbPrev goes up
        // to 3 and tbFirst goes to 4.
        const std::vector<Step> steps = rtl
            ? std::vector<Step>{{d.tbPrev, 3}, {d.tbNext, 2}, {d.tbFirst, 4}, {d.tbLast, 0}}
            : std::vector<Step>{{d.tbNext, 3}, {d.tbPrev, 2}, {d.tbLast, 4}, {d.tbFirst, 0}};
        for (const Step& s : steps) {
            s.button->click();
            EXPECT_EQ(d.Preview()->CurrentIndex, s.shown) << s.button->objectName().toStdString();
            EXPECT_EQ(
                d.lab3DPage->text(), GetReadingCaption(*edit.DoublePages[std::size_t(s.shown)]));
        }
        EXPECT_EQ(edit.CurrentIndex, 2) << "the book's own page stays";
        // The buttons keep their places and arrows, as on the main window's bar, and each
        // names where it goes: right to left "first" goes to the last double page.
        EXPECT_LT(d.tbFirst->x(), d.tbPrev->x());
        EXPECT_LT(d.tbPrev->x(), d.tbNext->x());
        EXPECT_LT(d.tbNext->x(), d.tbLast->x());
        const QString file = TLanguageSource::DefaultLanguageFileName();
        // Reads the expected hint straight from the language file, so the comparison doesn't lean
        // on what the dialog itself has loaded.
        const auto hint = [&](const char* key) {
            return LoadLngTextW(
                file, QLatin1String(language), QStringLiteral("frmPreview"), QLatin1String(key));
        };
        EXPECT_EQ(d.tbFirst->toolTip(), hint(rtl ? "tbLast-Hint" : "tbFirst-Hint"));
        EXPECT_EQ(d.tbPrev->toolTip(), hint(rtl ? "tbNext-Hint" : "tbPrev-Hint"));
        EXPECT_EQ(d.tbNext->toolTip(), hint(rtl ? "tbPrev-Hint" : "tbNext-Hint"));
        EXPECT_EQ(d.tbLast->toolTip(), hint(rtl ? "tbFirst-Hint" : "tbLast-Hint"));
        EXPECT_EQ(d.tbFirst->statusTip(), d.tbFirst->toolTip());
    }
}

// Checks that a zoom chosen on one double page is not carried over to the next one: the page is
// fitted, enlarged, stepped out with the mouse, then left with a button click.
TEST_F(PagePreview, EveryDoublePageStartsFittedAgain)
{
    edit.CurrentIndex = 1;
    TfrmPreview d(edit);
    d.show();
    ImageView& view = d.Image->View();
    ASSERT_NE(d.ZoomLayer(), nullptr);
    EXPECT_NEAR(view.Scale(), fitScale(d), 1e-6);
    // The fitted scale has to lie below the 300 percent set next, otherwise that zoom wouldn't
    // prove a change.
    EXPECT_LT(view.Scale(), 3.0);

    // The layer counts in percent and the view in factors, so 300 here is a scale of 3.0 there.
    d.ZoomLayer()->SetZoom(300);
    EXPECT_DOUBLE_EQ(view.Scale(), 3.0);
    // a click with the right button steps out by one step (mouse mode 1), keeping the point
    const QPoint at(view.Width() / 2, view.Height() / 2);
    // Press and release at the same point make a click instead of a drag. The step below 300
    // percent is 200, hence the scale of 2.0.
    view.MouseDown(MouseButton::Right, {}, at.x(), at.y());
    view.MouseUp(MouseButton::Right, {}, at.x(), at.y());
    EXPECT_DOUBLE_EQ(view.Scale(), 2.0);
    EXPECT_EQ(d.ZoomLayer()->ZoomSteps(), TfrmPreview::ZoomSteps());

    d.tbNext->click();
    EXPECT_EQ(d.Preview()->CurrentIndex, 2);
    // The layer is asked for again after the navigation instead of being kept in a variable from
    // before the click.
    ASSERT_NE(d.ZoomLayer(), nullptr);
    EXPECT_NEAR(view.Scale(), fitScale(d), 1e-6) << "fitted again";
    // The layer's zoom is compared in float precision, since turning it into a factor and back
    // doesn't keep all digits of a double.
    EXPECT_FLOAT_EQ(d.ZoomLayer()->Zoom() / 100, float(view.Scale()));
    // Navigation has to close as many updates as it opens; a count left over would show here.
    EXPECT_EQ(view.UpdateCount(), 0);
}

// Sends clicks from inside the callback, at a moment when the first navigation hasn't finished.
// Starting at index 1, one accepted click gives index 2 and one call of the callback; if an inner
// click were accepted too, the index or the count would be higher.
TEST_F(PagePreview, ClicksWhileNavigatingAreIgnored)
{
    edit.CurrentIndex = 1;
    TfrmPreview d(edit);
    d.show();
    int shown = 0;
    d.Preview()->OnPageShown = [&](TFBEdit*) {
        ++shown;
        EXPECT_TRUE(d.Busy());
        d.tbNext->click(); // arrives while the first click still navigates
        // Calls the handler directly as well, so the request arrives even if the button itself
        // would swallow a click.
        d.ButtonClick(d.tbLast);
    };
    d.tbNext->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(d.Preview()->CurrentIndex, 2);
    EXPECT_FALSE(d.Busy());
    // Removed before the next click, because the callback would otherwise send its nested clicks
    // again and count another page.
    d.Preview()->OnPageShown = nullptr;
    d.tbNext->click();
    EXPECT_EQ(d.Preview()->CurrentIndex, 3) << "clicks work again afterwards";
}

// Compares the tool bar for the full book with that for a book cut down to a single page, so a bar
// that is missing in both cases would be noticed.
TEST_F(PagePreview, AOnePageBookHasNoToolBar)
{
    {
        // The dialog isn't shown here: isVisibleTo tells whether the bar would appear together
        // with its parent. The block ends this dialog before the book beneath it is shortened.
        TfrmPreview d(edit);
        EXPECT_TRUE(d.ToolBar->isVisibleTo(&d));
    }
    edit.DoublePages.resize(1);
    edit.CurrentIndex = 0;
    edit.BookFormat.ProjectLayout = 3; // single pages: one double page, one page
    // Confirms that the layout really yields one page; one double page alone could still count as
    // two.
    ASSERT_EQ(edit.GetPageCount(), 1);
    TfrmPreview d(edit);
    d.show();
    EXPECT_FALSE(d.ToolBar->isVisibleTo(&d));
    EXPECT_EQ(d.Preview()->CurrentIndex, 0);
}

// Writes the project before and after a preview full of navigation and zooming and compares the
// two files byte for byte, along with the flags, the current page and the file list of the home
// folder.
TEST_F(PagePreview, EscapeClosesAndTheBookStaysAsItWas)
{
    // Both values are set to something known, so a change made by the preview can be told from
    // what the fixture left.
    edit.Modified = false;
    edit.UndoState = 1;
    const QString before = temp.filePath(QStringLiteral("before.dat"));
    const QString after = temp.filePath(QStringLiteral("after.dat"));
    ASSERT_TRUE(edit.WriteProjectDat(before, 1));
    // Listed after the first write, so whatever that write does in the home folder isn't put down
    // to the preview.
    const QStringList files = listFolder(home);

    // Starts at a value that differs from QDialog::Rejected, which is 0, so the later comparison
    // fails if the callback never gets that far.
    int result = -1;
    // Queued beforehand, because ExecutePreviewOn doesn't return until the dialog closes; the
    // callback runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfrmPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // The clicks lead to 0, 1, 2, 3, 4 and back to 3. The preview thus ends on another double
        // page than the book's own, which is expected to stay at 2.
        for (QToolButton* b : {d->tbFirst, d->tbNext, d->tbNext, d->tbNext, d->tbLast, d->tbPrev})
            b->click();
        d->ZoomLayer()->SetZoom(400);
        // The key goes to the picture and not to the dialog, so Escape has to work while the
        // picture has the focus.
        QTest::keyClick(d->Image, Qt::Key_Escape);
        // Read here while the dialog still exists; after ExecutePreviewOn returns there is nothing
        // left to ask.
        result = d->result();
    });
    ExecutePreviewOn(edit);
    EXPECT_EQ(result, int(QDialog::Rejected));

    EXPECT_FALSE(edit.Modified);
    EXPECT_EQ(edit.UndoState, 1);
    EXPECT_EQ(edit.CurrentIndex, 2);
    ASSERT_TRUE(edit.WriteProjectDat(after, 1));
    QFile a(before), b(after);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(listFolder(home), files);
}

// Opens the preview three times while a timer plays the user: it answers the hint, ticks the box
// when told to, and closes the preview. Two hints are expected, as the box is ticked in the second
// run.
TEST_F(PagePreview, TheHintReturnsUntilItsBoxIsTicked)
{
    WriteUserIniValue(QStringLiteral("messages"), QStringLiteral("preview"), 1);
    QStringList hints;
    bool tick = false;
    bool expectHint = false;
    QElapsedTimer sinceShown;
    QTimer poll;
    poll.setInterval(10);
    // One timer serves both windows, since either may be the active modal one at a given tick. A
    // message form is recorded and confirmed; a preview is closed once no hint is to be waited
    // for.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* form = qobject_cast<TMessageForm*>(modal)) {
            if (auto* label = form->findChild<QLabel*>(QStringLiteral("Message")))
                hints << label->text();
            if (auto* box = form->findChild<QCheckBox*>(QStringLiteral("Checkbox1")))
                box->setChecked(tick);
            form->done(mrOk);
            // The hint has come, so from now on the preview may be closed after the short wait.
            expectHint = false;
        } else if (auto* preview = qobject_cast<TfrmPreview*>(modal)) {
            // The clock starts when the preview is first seen in front. With no hint due it closes
            // after 500 ms; with one due it stays for up to 10 seconds, so a missing hint ends in
            // a failed comparison and not in a test that hangs.
            if (!sinceShown.isValid())
                sinceShown.start();
            // no hint expected: give it time to come wrongly
            else if ((!expectHint && sinceShown.elapsed() > 500) || sinceShown.elapsed() > 10000)
                preview->reject();
        }
    });
    poll.start();
    const QString text = LoadLngTextW(ProgramFile() + QStringLiteral(".lng"),
        QStringLiteral("ENGLISH"), QStringLiteral("frmPreview"), QStringLiteral("MsgInfo"));
    // An empty text would make the comparison of the collected hints worthless.
    ASSERT_FALSE(text.isEmpty());
    for (bool tickThisTime : {false, true, false}) {
        tick = tickThisTime;
        // Before the three runs the list holds 0, 1 and 2 hints, so a hint is due in the first
        // two.
        expectHint = hints.size() < 2;
        // Gives each run a clock of its own; the time of the run before would close the next
        // preview too early.
        sinceShown.invalidate();
        ExecutePreviewOn(edit);
    }
    EXPECT_EQ(hints, (QStringList{text, text})) << "shown twice, then never again";

    // The stored value is read by another program, so a mistake shared by the settings' writer and
    // reader can't hide. Duplicate entries are tolerated and percent signs are taken literally.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import configparser,sys\n"
                           "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                           "c.read(sys.argv[1],encoding='latin-1')\n"
                           "print(c['messages']['preview'])"),
            UserIniFileName()});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("0"))
        << python.readAllStandardError().toStdString();
}

// One navigation with the fit to a double page of twelve photos of the sample edition, and
// the first picture of it.
TEST_F(PagePreviewFixture, NavigationTiming)
{
    const QStringList photos = QDir(sourceDir() + QStringLiteral("/data/edition/samples/photos"))
                                   .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(photos.isEmpty());
    // Twelve pictures are needed whatever the number of samples, so the samples are reused in
    // turn, each copy under its own name.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("photo%1").arg(i);
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/data/edition/samples/photos/")
                + photos[i % photos.size()],
            QDir(home).filePath(name + QStringLiteral(".image"))));
        // Spreads the photos over both pages in two columns of three. Photo 7 goes to side 1, row
        // 0, column 1, which is left 110 and top 15; the steps of 95 and 90 exceed the size of 85
        // by 80, so the photos don't overlap.
        const int side = i % 2, row = (i / 2) % 3, column = (i / 2) / 3;
        TFBObjectIni* keys = addObject(*edit.DoublePages[1]->Page(side), otImage,
            QByteArray::number(15 + column * 95) + ";" + QByteArray::number(15 + row * 90)
                + ";85;80;0",
            "{home}\\" + name.toLatin1());
        ASSERT_FALSE(keys->Warnings.Contains(wlIntegrity));
    }
    edit.CurrentIndex = 0;
    TfrmPreview d(edit);
    d.show();
    ImageView& view = d.Image->View();
    // Created before the clock starts, so its allocation isn't measured.
    Bitmap32 buffer(view.Width(), view.Height());
    QElapsedTimer timer;
    timer.start();
    d.tbNext->click();
    const double navigation = timer.nsecsElapsed() / 1e6;
    view.Paint(buffer, QRegion(QRect(QPoint(), view.ClientSize())));
    // The clock runs on from the click, so the time of the navigation is taken off again.
    const double picture = timer.nsecsElapsed() / 1e6 - navigation;
    // Once the photos' screen copies exist (the workspace has made them before a person
    // opens the preview), a visit costs only the layers and the fit.
    d.tbPrev->click();
    // Restarted after the way back, so that the second figure covers one visit as the first does.
    timer.restart();
    d.tbNext->click();
    view.Paint(buffer, QRegion(QRect(QPoint(), view.ClientSize())));
    // The times are printed and not checked, so a slow machine doesn't fail the test.
    std::printf("Preview navigation with fit and picture (%d x %d pixels), 12 photos: first visit "
                "%.2f ms (of it %.2f ms the picture), again %.2f ms\n",
        view.Width(), view.Height(), navigation + picture, picture, timer.nsecsElapsed() / 1e6);
    EXPECT_EQ(d.Preview()->CurrentIndex, 1);
    // every photo of the double page has its layer on the view
    int layers = 0;
    // Counts photo layers by their type; other layers on the view don't add to the sum.
    for (int i = 0; i < view.Layers().Count(); ++i)
        layers += dynamic_cast<TFBImageObject*>(view.Layers().Items(i)) ? 1 : 0;
    EXPECT_EQ(layers, 12);
}

} // namespace
} // namespace albumen::test
