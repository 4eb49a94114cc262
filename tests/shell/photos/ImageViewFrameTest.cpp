// The photo browser frame offscreen: its settings, popup groups, sizes and keys.

#include "controls/ZTToolBar.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "shell/panels/FmImageView.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// Drives the photo browser frame without showing a window and checks what its settings, toolbar,
// popup menu and list do. Each test starts with an empty temporary folder that holds the user ini
// and the cache, so values written through the ini functions come back through LoadSettings and go
// out again through SaveSettings. The numeric ids tie the parts together: ButtonClick,
// PreparePopup and PopupItem take numbers from the same set, and a click changes the state that
// the frame and its list painter then report.
class ImageViewFrame : public ::testing::Test {
protected:
    // Runs before the test body builds a frame, so the frame works with the ini in the temporary
    // folder. A failed assertion here keeps the body from running at all.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        RegisterVirtualPath(QStringLiteral("_cache"), temp.filePath(QStringLiteral("cache")),
            VirtualPathCreateFolder);
    }
    QTemporaryDir temp;
};

TEST_F(ImageViewFrame, SettingsRoundTripAndDefaults)
{
    {
        // The inner scope ends this frame before any key is written, so the defaults are read from
        // an ini that has no entries yet.
        TfmImageView frame;
        frame.LoadSettings();
        // Absent keys: size 1, no captions, no hints, preview and navigation off.
        EXPECT_EQ(frame.SizeIndex(), 1);
        EXPECT_FALSE(frame.CaptionsOn());
        EXPECT_FALSE(frame.PreviewOn());
        EXPECT_EQ(frame.SortKind(), 0);
    }
    // The sort entry joins two numbers: 4 comes back as the sort kind and 2 as the descending
    // direction.
    WriteUserIniValue(QStringLiteral("imageview"), QStringLiteral("sort"), QStringLiteral("4;2"));
    WriteUserIniValue(QStringLiteral("imageview"), QStringLiteral("filter"), 3);
    // The first field is the size index, 2. The four ones after it are switches, all turned on
    // here so that each differs from its default.
    WriteUserIniValue(
        QStringLiteral("imageview"), QStringLiteral("view"), QStringLiteral("2;1;1;1;1"));
    TfmImageView frame;
    frame.LoadSettings();
    EXPECT_EQ(frame.SortKind(), 4);
    EXPECT_EQ(frame.Direction(), SortDirection::Descending);
    EXPECT_EQ(frame.FilterBits(), 3);
    EXPECT_EQ(frame.SizeIndex(), 2);
    EXPECT_TRUE(frame.CaptionsOn());
    EXPECT_TRUE(frame.PreviewOn());
    EXPECT_TRUE(frame.NavigationOn());
    EXPECT_TRUE(frame.PopupItem(516)->isChecked());
    EXPECT_TRUE(frame.PopupItem(517)->isChecked() && frame.PopupItem(518)->isChecked());
    // Saving straight after loading must give the same texts again. The filter went in as the
    // number 3 and is read back as the text "3".
    frame.SaveSettings();
    EXPECT_EQ(ReadUserIniString(QStringLiteral("imageview"), QStringLiteral("sort")),
        QStringLiteral("4;2"));
    EXPECT_EQ(ReadUserIniString(QStringLiteral("imageview"), QStringLiteral("view")),
        QStringLiteral("2;1;1;1;1"));
    EXPECT_EQ(ReadUserIniString(QStringLiteral("imageview"), QStringLiteral("filter")),
        QStringLiteral("3"));
}

TEST_F(ImageViewFrame, ProgramPicturesForTicksAndToolButtons)
{
    TfmImageView frame;
    frame.Initialize(QStringLiteral(".jpg"), false);
    for (QAction* action : {frame.tbInsert, frame.tbSize, frame.tbSort, frame.tbOptions}) {
        EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
        EXPECT_FALSE(action->toolTip().isEmpty());
    }
    // The toolbar may also hold widgets that are not tool buttons, or buttons without a default
    // action; these are passed over.
    for (QWidget* child : frame.ToolBar->ButtonOrder()) {
        if (auto* button = qobject_cast<QToolButton*>(child); button && button->defaultAction()) {
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            EXPECT_FALSE(button->icon().isNull());
        }
    }
    for (int which : {0, 1}) {
        const QImage& tick = frame.LV->Painter()->Tick(which);
        // Fatal on purpose, because the loops below read pixels up to 31, 31 and would leave a
        // smaller image.
        ASSERT_EQ(tick.size(), QSize(32, 32)) << which;
        EXPECT_EQ(qAlpha(tick.pixel(0, 0)), 0); // the corner shows the photo
        // Counts the pixels that are more than half opaque and greener than they are red. Over 40
        // of the 1024 must qualify, so a blank or colourless tick fails.
        int marked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                marked += qAlpha(tick.pixel(x, y)) > 128
                    && qGreen(tick.pixel(x, y)) > qRed(tick.pixel(x, y));
        EXPECT_GT(marked, 40) << which;
    }
}

TEST_F(ImageViewFrame, SizesCaptionsPopupGroupsAndDelete)
{
    TfmImageView frame;
    frame.ButtonClick(256); // size 0
    EXPECT_EQ(frame.LV->Painter()->Cell(), QSize(40, 40));
    EXPECT_FALSE(frame.LV->Painter()->Captions());
    EXPECT_FALSE(frame.PopupItem(1024)->isEnabled()); // captions item off at size 0
    frame.ButtonClick(11); // the size button steps 0 -> 1
    EXPECT_EQ(frame.SizeIndex(), 1);
    EXPECT_EQ(frame.LV->Painter()->Cell(), QSize(80, 112));
    EXPECT_TRUE(frame.PopupItem(1024)->isEnabled());
    frame.ButtonClick(12); // the sort button toggles the direction
    EXPECT_EQ(frame.Direction(), SortDirection::Descending);
    // Preparing one group hides the entries of the others: after 512, item 514 shows while 256 and
    // 768 do not.
    frame.PreparePopup(512);
    EXPECT_TRUE(frame.PopupItem(514)->isVisible());
    EXPECT_FALSE(frame.PopupItem(256)->isVisible());
    EXPECT_FALSE(frame.PopupItem(768)->isVisible());
    frame.PreparePopup(768);
    EXPECT_TRUE(frame.PopupItem(768)->isVisible());
    EXPECT_FALSE(frame.PopupItem(771)->isEnabled()); // no focused photo used in the book
    // The count includes hidden entries, so it stays the same whichever group was prepared last.
    EXPECT_EQ(frame.Popup->actions().size(), 22);
    // Delete is swallowed by the list.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent returns after delivery, so the flag can be read at once. A widget that does not
    // want a key ignores the event, which would clear the flag and pass the key on to its parent.
    QCoreApplication::sendEvent(frame.LV, &del);
    EXPECT_TRUE(del.isAccepted());
}

} // namespace
} // namespace albumen::test
