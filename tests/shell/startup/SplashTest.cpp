/*
 * Tests the splash form in both its roles: at start-up, where clicks do nothing, and as the about
 * box, where links open pages and a click elsewhere closes it. The first tests parse link areas
 * and the version setting from strings and draw into an image in memory. The SplashWindow fixture
 * points the process-wide program file, configuration and virtual paths at the built sample
 * edition and gathers opened addresses in a list. Several checks compare pixels with the edition's
 * own pictures.
 */
#include "shell/startup/Splash.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "shell/startup/BuildIdentity.h"

#include "BuiltEdition.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

TEST(SplashLinks, BoundsWithAMissingEdgeCannotBeClicked)
{
    // An edge that is missing or no number becomes -1, and one such edge is enough to rule out
    // clicks. So is an area without width, as in 10,10,10,20. Blanks around the numbers do no
    // harm.
    const struct {
        const char* text;
        int left, top, right, bottom;
        bool clickable;
    } cases[] = {
        {"68,144,431,195", 68, 144, 431, 195, true},
        {"68,144", 68, 144, -1, -1, false},
        {"", -1, -1, -1, -1, false},
        {"1,x,3,4", 1, -1, 3, 4, false},
        {"10,10,10,20", 10, 10, 10, 20, false},
        {" 0, 0, 5, 5", 0, 0, 5, 5, true},
    };
    for (const auto& c : cases) {
        const TSplashLink link = ParseSplashLink(QString::fromLatin1(c.text));
        EXPECT_EQ(link.left, c.left) << c.text;
        EXPECT_EQ(link.top, c.top) << c.text;
        EXPECT_EQ(link.right, c.right) << c.text;
        EXPECT_EQ(link.bottom, c.bottom) << c.text;
        EXPECT_EQ(link.Clickable(), c.clickable) << c.text;
    }
    // Right and bottom lie just outside the area: 431 - 68 gives the width 363, and 195 - 144 the
    // height 51.
    EXPECT_EQ(ParseSplashLink(QStringLiteral("68,144,431,195")).Bounds(), QRect(68, 144, 363, 51));

    // An area that cannot be clicked is no area at all: nothing of it takes a click.
    QWidget form;
    // Declared after its parent form, the shape is destroyed first and detaches itself, so the
    // form does not delete an object on the stack.
    TSplashShape ellipse(TSplashShape::Shape::Ellipse, &form);
    ellipse.SetBounds(ParseSplashLink(QStringLiteral("68,144")));
    // The form is never shown, so isVisible would be false in both cases; isHidden tells whether
    // the shape itself was hidden.
    EXPECT_TRUE(ellipse.isHidden());
    ellipse.SetBounds(ParseSplashLink(QStringLiteral("68,144,431,195")));
    EXPECT_FALSE(ellipse.isHidden());
    EXPECT_FALSE(ellipse.mask().contains(QPoint(0, 0))) << "the ellipse leaves its corners";
    // The middle of the 363 by 51 area.
    EXPECT_TRUE(ellipse.mask().contains(QPoint(181, 25)));
}

TEST(SplashVersion, DefaultsAndTheDrawnBuildLine)
{
    // An empty setting switches the line off, while one with just its separators draws with the
    // defaults. The default y of 304 lies 16 pixels above the lower edge of a picture 320 high.
    EXPECT_FALSE(ParseSplashVersion(QString(), 320).draw);
    const TSplashVersion defaults = ParseSplashVersion(QStringLiteral(";;;;"), 320);
    EXPECT_TRUE(defaults.draw);
    EXPECT_EQ(defaults.x, 8);
    EXPECT_EQ(defaults.y, 304);
    EXPECT_EQ(defaults.fontSize, 8);
    const TSplashVersion set
        = ParseSplashVersion(QStringLiteral("20;30;DejaVu Sans;12;#FF0000"), 320);
    EXPECT_EQ(set.x, 20);
    EXPECT_EQ(set.y, 30);
    EXPECT_EQ(set.fontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(set.fontSize, 12);

    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The copy shares its pixels until it is drawn on, so picture stays white for the comparison
    // and the drawing below.
    QImage untouched = picture;
    DrawSplashVersion(untouched, ParseSplashVersion(QString(), 100), QStringLiteral("7"));
    EXPECT_EQ(untouched, picture) << "no build number without the key";

    DrawSplashVersion(picture, set, QStringLiteral("4711"));
    int red = 0;
    QRect inked;
    for (int y = 0; y < picture.height(); ++y) {
        // In the RGB32 format each pixel is one QRgb, so a row can be read as an array of them.
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] == qRgb(255, 255, 255))
                continue;
            // Grows the bounding box by one pixel. Every pixel that is not white counts, including
            // the pale edges of smoothed letters, while the red count takes strongly coloured
            // pixels only.
            inked |= QRect(x, y, 1, 1);
            if (qRed(row[x]) > 200 && qGreen(row[x]) < 80)
                ++red;
        }
    }
    EXPECT_GT(red, 20) << "red text drawn";
    EXPECT_GE(inked.left(), 20);
    EXPECT_GE(inked.top(), 30);
    EXPECT_LT(inked.bottom(), 30 + 24);
}

// The splash of the built sample edition, its configuration and picture.
class SplashWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        edition = builtEditionDir();
        if (edition.isEmpty())
            GTEST_SKIP() << "the packed sample edition is not built beside the tests";
        ClearVirtualPaths();
        SetProgramFile(edition + QStringLiteral("/albumen"));
        ResetConfiguration();
        RegisterVirtualPath(QStringLiteral("data"), edition + QStringLiteral("/data"));
        // The user's settings go to the temporary folder, so the writes below leave the edition
        // untouched. The path must be registered before they happen.
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("German"));
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("version"), QStringLiteral("4711"));
        // The function captures the fixture, so TearDown has to replace it before the fixture is
        // gone.
        SetSplashAddressOpener([this](const QString& address) { opened << address; });
    }
    void TearDown() override
    {
        SetSplashAddressOpener({});
        ResetConfiguration();
        SetProgramFile({});
        ClearVirtualPaths();
    }

    // A click as the window system delivers it: to whatever lies under the point.
    static void clickAt(TfrmSplash& form, QPoint point)
    {
        // The click goes to the native window and Qt looks up the widget under the point, masks
        // included. Sent to a widget directly, it would bypass that choice. The form must have
        // been shown, or there is no window handle yet.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, point);
        QApplication::processEvents();
    }

    QTemporaryDir temp;
    QString edition;
    QStringList opened;
};

// The picture's texts are in the interface language: every language of the edition has a
// picture of its own, which the about box takes.
TEST_F(SplashWindow, EveryLanguageShowsAPictureOfItsOwn)
{
    const QStringList languages
        = ReadConfigValue(QStringLiteral("languages")).split(u';', Qt::SkipEmptyParts);
    ASSERT_GE(languages.size(), 3);
    QList<QImage> pictures;
    for (const QString& language : languages) {
        SCOPED_TRACE(language.toStdString());
        // Written before ShowSplash, because the language setting selects the picture.
        WriteUserIniValue(QStringLiteral("common"), QStringLiteral("language"), language);
        std::unique_ptr<TfrmSplash> splash = ShowSplash();
        ASSERT_TRUE(splash);
        const QImage picture
            = splash->imgSplash->Picture().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), QSize(500, 320));
        // Rows 100 to 299 leave out the build line near the lower edge, so a difference has to
        // come from the picture itself. Comparing with all earlier pictures covers every pair of
        // languages.
        for (const QImage& other : pictures)
            EXPECT_NE(picture.copy(0, 100, 500, 200), other.copy(0, 100, 500, 200));
        pictures << picture;
    }
}

// The about box tells which build runs: beside the edition's version ("1" in the sample
// edition, the same for every build) the revision the program was built from and its day.
TEST(Splash, TheBuildLineNamesTheRevisionBuilt)
{
    // A revision without blanks, a comma, and a day written as year-month-day.
    const QRegularExpression shape(QStringLiteral(R"(^(\S+), (\d{4}-\d{2}-\d{2})$)"));
    const QRegularExpressionMatch identity = shape.match(BuildIdentity());
    ASSERT_TRUE(identity.hasMatch()) << BuildIdentity().toStdString();
    EXPECT_EQ(SplashBuildText(QStringLiteral("1")),
        QStringLiteral("1 (") + BuildIdentity() + QStringLiteral(")"));
    QProcess git;
    git.setWorkingDirectory(sourceDir());
    // Asks for the shortened hash and the commit day of the current head. The comparison holds
    // only if the program was built from that same commit, so an outdated build fails here.
    git.start(QStringLiteral("git"),
        {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%h %cs"),
            QStringLiteral("--abbrev=10")});
    if (!git.waitForFinished(30000) || git.exitCode() != 0)
        GTEST_SKIP() << "the source is no git checkout: the build names the version and its day";
    const QStringList head = QString::fromUtf8(git.readAllStandardOutput()).trimmed().split(u' ');
    ASSERT_EQ(head.size(), 2);
    // Contained, not equal: the identity may carry more than the bare hash.
    EXPECT_TRUE(identity.captured(1).contains(head[0])) << BuildIdentity().toStdString();
    EXPECT_EQ(identity.captured(2), head[1]);
}

TEST_F(SplashWindow, BuildLineAndLinksComeFromTheEditionAndClicksDoNothing)
{
    std::unique_ptr<TfrmSplash> splash = ShowSplash();
    ASSERT_TRUE(splash) << "the sample edition has a splash picture";
    EXPECT_EQ(splash->size(), QSize(500, 320));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash->XShape1->geometry(), QRect(68, 144, 363, 51));
    EXPECT_EQ(splash->XShape->geometry(), QRect(328, 278, 165, 16));
    EXPECT_EQ(splash->XShape1->cursor().shape(), Qt::PointingHandCursor);

    // The build line: the picture under it differs from the edition's file there only.
    const QImage original = QImage(edition + QStringLiteral("/data/lang/German/splash.jpg"))
                                .convertToFormat(QImage::Format_RGB32);
    // What the window shows, as drawn: the picture in its own colours although disabled.
    const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), original.size());
    // The smallest rectangle around all pixels that differ, which must be the place of the build
    // line.
    QRect changed;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != original.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_GE(changed.left(), 8);
    EXPECT_GE(changed.top(), 302);
    // "Build: 4711 (<revision>, <day>)" in 8 points: the edition's version and the build
    QFont font(QStringLiteral("DejaVu Sans"));
    // 8 points at 96 dots per inch are 10.67 pixels, rounded to 11.
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    // The right edge is held between two limits: not beyond the full text plus 2 pixels, yet past
    // the opening bracket, so the revision must have been drawn and not just the version.
    EXPECT_LT(changed.right(),
        8 + metrics.horizontalAdvance(QStringLiteral("Build: ") + SplashBuildText("4711")) + 2);
    EXPECT_GT(changed.right(), 8 + metrics.horizontalAdvance(QStringLiteral("Build: 4711 (")));

    // Both link areas and a bare spot of the picture are tried, since any of them could react in
    // the about box.
    clickAt(*splash, splash->XShape1->geometry().center());
    clickAt(*splash, splash->XShape->geometry().center());
    clickAt(*splash, QPoint(20, 20));
    EXPECT_TRUE(splash->isVisible()) << "the splash does not close on a click";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SplashWindow, AboutBoxLinksOpenPagesAndAClickElsewhereCloses)
{
    TfrmSplash box;
    // Without this call the form behaves as the start-up splash and its links stay dead.
    box.EnableLinks();
    int result = -1;
    QObject::connect(&box, &QDialog::finished, [&result](int code) { result = code; });
    // open returns at once, where exec would block the test before its first click.
    box.open();
    QApplication::processEvents();
    clickAt(box, box.XShape1->geometry().center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], FormattedUrl(ReadConfigValue(QStringLiteral("homepage"))));
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://www.example.com/albumen/?lang=")));
    // The corner of the ellipse's bounds is outside the ellipse: the picture, which closes.
    clickAt(box, box.XShape->geometry().center());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], QStringLiteral("https://www.example.com/albumen/language.php?lng=German"));
    EXPECT_TRUE(box.isVisible());
    // Two pixels in from the corner is still outside the ellipse: measured from the centre, about
    // 0.97 + 0.81 exceeds the 1 of its outline. The click falls through the mask to the picture.
    clickAt(box, box.XShape1->geometry().topLeft() + QPoint(2, 2));
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(box.isVisible());
    // Still two addresses, so the click that closed the box was not taken as a link as well.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
} // namespace albumen::test
