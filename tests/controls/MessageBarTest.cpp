/*
 * Drives a container of message bars through stacking, suppression, closing and clicking, then
 * samples pixels from two kinds of panel. The bar tests share a fixture that starts with an empty
 * container and a settings file in a temporary directory. AddMessage returns the new bar, or null
 * when its id is already shown or a stored setting suppresses it. Closing a bar posts a request,
 * so a test settles the event queue before it checks that the bar has gone.
 */
#include "controls/ImageList.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "controls/ZTPaintPanel.h"
#include "controls/ZTPanel.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "TestSupport.h"

namespace albumen {
namespace {

class MessageBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterVirtualPath("_ini", dir.filePath("albumen.ini"));
        container.resize(600, 0);
    }
    void TearDown() override { ClearVirtualPaths(); }

    static void settle()
    {
        // The order matters: the first call delivers posted close requests, the second any
        // deletions they have queued. processEvents leaves DeferredDelete events alone when no
        // event loop is running, so they are sent by hand.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QWidget window;
    // Declared after the window, so it is destroyed first and takes itself off the window's child
    // list. The other way round, the window would delete a child that is not on the heap.
    TZTMessageBarContainer container{&window};
};

TEST_F(MessageBarTest, StackHeightsAndDuplicateIds)
{
    EXPECT_TRUE(container.isHidden());
    TZTMessageBar* first = container.AddMessage("First tip", "", "", "tip_one", 29, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(container.height(), 29);
    EXPECT_FALSE(container.isHidden());
    // Ids are compared without regard to case, so this counts as the bar already shown and adds
    // nothing: the height below is 58, two bars of 29.
    EXPECT_EQ(container.AddMessage("Again", "", "", "TIP_One", 29, -1), nullptr);
    TZTMessageBar* second = container.AddMessage("Second tip", "", "", "tip_two", 29, -1);
    EXPECT_EQ(container.height(), 58);
    EXPECT_EQ(container.GetBarCount(), 2);
    EXPECT_EQ(container.Bar(0), second); // the newest on top
    EXPECT_EQ(second->y(), 0);
    EXPECT_EQ(first->y(), 29);
    // The close button sits at the right end.
    EXPECT_EQ(first->CloseButton()->geometry(), QRect(600 - 23, (29 - 22) / 2 - 1, 23, 22));

    first->Close();
    EXPECT_EQ(container.GetBarCount(), 2); // posted, not at once
    settle();
    EXPECT_EQ(container.GetBarCount(), 1);
    EXPECT_EQ(container.height(), 29);
    second->Close();
    settle();
    EXPECT_TRUE(container.isHidden());
    EXPECT_FALSE(container.HasMessage("tip_two"));
}

TEST_F(MessageBarTest, OnlyAStoredZeroSuppresses)
{
    struct Case {
        const char* stored; // nullptr: key absent
        bool shown;
    };
    // The stored text is compared as it stands, not as a number or a boolean: "00" and "false"
    // still show the tip.
    const Case cases[]
        = {{nullptr, true}, {"0", false}, {"00", true}, {"", true}, {"false", true}, {"1", true}};
    for (const Case& c : cases) {
        if (c.stored)
            WriteUserIniValue("messages", "tipname", QString::fromLatin1(c.stored));
        else
            DeleteUserIniKey("messages", "tipname");
        TZTMessageBar* bar = container.AddMessage("Tip", "messages", "tipname", "tip_x", 29, -1);
        EXPECT_EQ(bar != nullptr, c.shown) << (c.stored ? c.stored : "(absent)");
        // The id is the same in each round. A bar left over would make the next AddMessage return
        // null as a duplicate, whatever is stored.
        container.Clear();
        settle();
    }
}

TEST_F(MessageBarTest, CloseWritesZeroOnlyWithSectionAndKey)
{
    TZTMessageBar* keyed = container.AddMessage("Tip", "messages", "creative", "tip_c", 29, -1);
    TZTMessageBar* loose = container.AddMessage("Note", "messages", "", "note", 29, -1);
    ASSERT_TRUE(keyed && loose);
    QTest::mouseClick(loose->CloseButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(container.GetBarCount(), 1);
    // A file that can't be opened counts as empty, since there may be none yet when nothing has
    // been written.
    const QByteArray before = [&] {
        QFile file(dir.filePath("albumen.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_FALSE(before.contains("creative"));
    keyed->CloseClick();
    settle();
    EXPECT_EQ(ReadUserIniString("messages", "creative"), "0");
    // The first tip_c bar is gone by now, so null here comes from the stored 0 and not from a
    // duplicate id.
    EXPECT_EQ(container.AddMessage("Tip", "messages", "creative", "tip_c", 29, -1), nullptr);
    EXPECT_TRUE(container.isHidden());
}

TEST_F(MessageBarTest, ClearRacingAPendingCloseIsHarmless)
{
    // Run under the sanitizer build: the posted request must not touch the freed bar.
    TZTMessageBar* bar = container.AddMessage("Tip", "", "", "a", 29, -1);
    container.AddMessage("Tip", "", "", "b", 29, -1);
    // Two requests are pending for the same bar when Clear removes it, so settle has to get past
    // both.
    bar->Close();
    bar->Close();
    container.Clear();
    settle();
    EXPECT_EQ(container.GetBarCount(), 0);
    EXPECT_TRUE(container.isHidden());
    // A close request from a bar of a container already destroyed goes nowhere.
    auto* other = new TZTMessageBarContainer(&window);
    TZTMessageBar* orphan = other->AddMessage("Tip", "", "", "c", 29, -1);
    orphan->Close();
    delete other;
    settle();
}

TEST_F(MessageBarTest, TextAreaHoverAndClick)
{
    window.resize(600, 100);
    window.show();
    int clicks = 0;
    QObject* sender = nullptr;
    container.OnClick = [&](QObject* s) {
        ++clicks;
        sender = s;
    };
    TZTMessageBar* bar = container.AddMessage("Click me", "", "", "a", 29, -1);
    bar->resize(600, 29);
    const QRect text = bar->TextRect();
    const QFontMetrics metrics(bar->font());
    // Without a picture the text stays 7 pixels left of the centre.
    EXPECT_EQ(text.left(), (600 - text.width()) / 2 - 7);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
    QTest::mouseMove(bar, text.center());
    EXPECT_TRUE(bar->Hover());
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(bar, Qt::LeftButton, {}, text.center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, bar);
    // A picture moves the text right by half the picture's width.
    TImageList images(16, 16);
    container.ImageList = &images;
    // Picture index 0 is enough to shift the text even though the list holds no image: the list's
    // width of 16 gives 16 / 2 = 8 pixels.
    TZTMessageBar* pictured = container.AddMessage("Click me", "", "", "b", 29, 0);
    pictured->resize(600, 29);
    EXPECT_EQ(pictured->TextRect().left(), text.left() + 8);
}

TEST(ZTPanel, TransparentPanelPaintsNothingAndOnDrawReplacesPainting)
{
    QWidget parent;
    parent.resize(40, 40);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    auto* panel = new TZTPanel(&parent);
    panel->setGeometry(0, 0, 40, 40);
    panel->SetColor(0x0000FF); // red
    EXPECT_EQ(parent.grab().toImage().pixelColor(20, 20), QColor(255, 0, 0));
    panel->SetTransparent(true);
    EXPECT_EQ(parent.grab().toImage().pixelColor(20, 20), QColor(10, 200, 30));
    int draws = 0;
    // The panel is still transparent here, yet the handler is called and its blue covers the
    // parent's green.
    panel->OnDraw = [&](TZTPanel*, QPainter& painter) {
        ++draws;
        painter.fillRect(0, 0, 40, 40, Qt::blue);
    };
    EXPECT_EQ(parent.grab().toImage().pixelColor(20, 20), QColor(0, 0, 255));
    EXPECT_GE(draws, 1);
}

TEST(ZTPaintPanel, BackgroundFromOnDrawThenBevels)
{
    TZTPaintPanel panel;
    panel.resize(30, 20);
    // The bevels go on after this fill. It covers the whole panel, so in the other order it would
    // wipe out the edge columns checked below, x = 0 and x = 29.
    panel.OnDraw
        = [](TZTPaintPanel* p, QPainter& painter) { painter.fillRect(p->rect(), QColor(1, 2, 3)); };
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(15, 10), QColor(1, 2, 3));
    // Raised outer bevel: highlight at the top-left, shadow at the bottom-right.
    EXPECT_EQ(image.pixel(0, 5), panel.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(29, 5), panel.palette().color(QPalette::Dark).rgb());
}

} // namespace
} // namespace albumen
