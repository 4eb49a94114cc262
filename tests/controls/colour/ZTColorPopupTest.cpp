#include "controls/colour/ZTColorPopup.h"
#include "controls/ControlColors.h"
#include "controls/colour/ZTColorButton2.h"
#include "controls/colour/ZTColorPick.h"

#include "foundation/ui/ZTCommonUtilities.h"

#include "ColourEditionFixture.h"

#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace albumen;

TEST(ColorPopupPlacement, OpensInsideTheAvailableArea)
{
    struct Case {
        const char* what;
        QRect work, control;
        QPoint expected;
    };
    const QSize popup(195, 170);
    for (const Case& c :
        {
            Case{"below the control", {0, 0, 1024, 768}, {100, 100, 23, 22}, {100, 122}},
            Case{"right edge: 8 px inside", {0, 0, 1024, 768}, {1000, 100, 23, 22},
                {1024 - 195 - 8, 122}},
            Case{"bottom edge: above the control", {0, 0, 1024, 768}, {100, 700, 23, 22},
                {100, 700 - 170}},
            Case{"both", {0, 0, 1024, 768}, {1010, 740, 23, 22}, {821, 570}},
            Case{"small screen: no room above either", {0, 0, 640, 200}, {20, 60, 23, 22}, {20, 0}},
            Case{"work area not at the origin", {1024, 30, 800, 600}, {1030, 40, 23, 22},
                {1030, 62}},
            Case{"left of the work area", {100, 0, 800, 600}, {60, 10, 23, 22}, {100, 32}},
        }) {
        EXPECT_EQ(ColorPopupPosition(c.control, popup, c.work), c.expected) << c.what;
    }
}

namespace {

class ColorPopup : public test::ColourEditionFixture {
protected:
    // Runs the palette under a button, doing `action` once it is open.
    static int run(TZTColorPopup& popup, QWidget& form, const std::function<void()>& action)
    {
        QTimer::singleShot(0, &popup, action);
        return popup.RunPopup(&form, 10, 10);
    }
};

} // namespace

TEST_F(ColorPopup, LayoutFollowsTheOptions)
{
    TZTColorPopup popup;
    auto* noColor = popup.findChild<QToolButton*>("sbtNoColor");
    auto* wheel = popup.findChild<QToolButton*>("sbtColorWheel");
    const int gridsBottom = popup.ColorGridDefault()->height() + popup.ColorGridCustom()->height();
    EXPECT_EQ(popup.ColorGridDefault()->size(), QSize(16 * 11 + 2 + 15, 10 * 11 + 2 + 9));
    EXPECT_EQ(popup.ColorGridDefault()->GetCell(159).Color, ColorSetColor(csZentrill, 159));
    // The user's colours come from the settings.
    EXPECT_EQ(popup.ColorGridCustom()->GetCell(0).Color, clWhite);

    popup.SetOptions(0);
    EXPECT_TRUE(noColor->isHidden());
    EXPECT_EQ(popup.ColorGridDefault()->y(), 1);
    EXPECT_EQ(popup.height(), 1 + gridsBottom + 27 + 1);
    EXPECT_EQ(popup.width(), popup.ColorGridDefault()->width() + 2);
    EXPECT_FALSE(wheel->isHidden());
    EXPECT_LE(wheel->geometry().bottom(), popup.height() - 1);

    popup.SetOptions(ztcpoNoColor | ztcpoNoColorWheel | ztcpoNoColorPick);
    EXPECT_FALSE(noColor->isHidden());
    EXPECT_EQ(popup.ColorGridDefault()->y(), 1 + 25);
    EXPECT_EQ(popup.height(), 1 + 25 + gridsBottom + 1);
    EXPECT_TRUE(wheel->isHidden());
}

TEST_F(ColorPopup, ChoosingAndDismissing)
{
    QWidget form;
    form.resize(200, 100);
    form.show();
    {
        TZTColorPopup popup;
        popup.SetColor(clRed);
        auto* grid = popup.ColorGridDefault();
        EXPECT_EQ(run(popup, form, [&] { test::click(grid, grid->CellRect(40).center()); }), 1);
        EXPECT_EQ(popup.Color(), ColorSetColor(csZentrill, 40));
        EXPECT_FALSE(popup.isVisible());
    }
    {
        TZTColorPopup popup;
        popup.SetOptions(ztcpoNoColor);
        popup.SetColor(clRed);
        EXPECT_EQ(
            run(popup, form, [&] { popup.findChild<QToolButton*>("sbtNoColor")->click(); }), 1);
        EXPECT_EQ(popup.Color(), kNoColor);
    }
    {
        TZTColorPopup popup;
        auto* custom = popup.ColorGridCustom();
        EXPECT_EQ(run(popup, form,
                      [&] { test::click(custom, custom->CellRect(2).center(), Qt::RightButton); }),
            1);
        EXPECT_EQ(popup.Color(), 0xD0FDFFu); // the default settings' third colour, cream
    }
    {
        TZTColorPopup popup;
        popup.SetColor(clRed);
        EXPECT_EQ(run(popup, form, [&] { popup.hide(); }), 2);
        EXPECT_EQ(popup.Color(), clRed);
        EXPECT_EQ(popup.RunPopup(nullptr, 0, 0), 0);
    }
}

TEST_F(ColorPopup, TheDialogButtonAnswersOkWhateverTheDialogSays)
{
    QWidget form;
    form.show();
    const auto viaDialog = [&](bool confirm) {
        TZTColorPopup popup;
        popup.SetColor(clRed);
        const int result = run(popup, form, [&] {
            QTimer::singleShot(0, [confirm] {
                auto* dialog = qobject_cast<TZTColorPick*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->Color(), clRed); // the dialog starts from the palette's colour
                dialog->SetColor(0x00C000);
                confirm ? dialog->accept() : dialog->reject();
            });
            popup.findChild<QToolButton*>("sbtColorWheel")->click();
        });
        EXPECT_FALSE(popup.isVisible());
        return std::make_pair(result, popup.Color());
    };
    EXPECT_EQ(viaDialog(false), std::make_pair(1, clRed));
    EXPECT_EQ(viaDialog(true), std::make_pair(1, TColor(0x00C000)));
}

TEST_F(ColorPopup, TheColourButtonShowsAndChangesItsColour)
{
    QWidget form;
    TZTColorButton2 button(&form);
    button.resize(40, 22);
    form.show();
    button.SetColor(0xFFFF0000);
    EXPECT_EQ(button.iconSize(), QSize(15, 15));
    const QImage swatch = button.icon().pixmap(15, 15).toImage();
    EXPECT_EQ(swatch.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(swatch.pixel(7, 7), 0xFFFF0000u);
    EXPECT_EQ(button.ColorHex(), "#FFff0000");
    EXPECT_EQ(button.ColorWin(), clRed);
    const qint64 key = button.icon().cacheKey();
    button.SetColor(0xFFFF0000);
    EXPECT_EQ(button.icon().cacheKey(), key);
    button.SetColorWin(clBtnFace);
    EXPECT_EQ(
        button.Color(), ColorToColor32(ResolveControlColor(clBtnFace, button.palette()), 255));

    int selects = 0;
    button.OnColorSelect = [&](QObject* sender) {
        EXPECT_EQ(sender, &button);
        ++selects;
    };
    const auto whenOpen = [](const std::function<void(TZTColorPopup*)>& action) {
        QTimer::singleShot(0, [action] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* popup = qobject_cast<TZTColorPopup*>(widget); popup && popup->isVisible())
                    return action(popup);
            ADD_FAILURE() << "no palette open";
        });
    };
    whenOpen([](TZTColorPopup* popup) { popup->hide(); });
    button.DropDown();
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(
        button.Color(), ColorToColor32(ResolveControlColor(clBtnFace, button.palette()), 255));
    whenOpen([](TZTColorPopup* popup) {
        auto* grid = popup->ColorGridDefault();
        test::click(grid, grid->CellRect(16 * 5 + 4).center());
    });
    button.click();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(button.ColorWin(), ColorSetColor(csZentrill, 16 * 5 + 4));
    EXPECT_EQ(button.Color() >> 24, 0xFFu);
}
