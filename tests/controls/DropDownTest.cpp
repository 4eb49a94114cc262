#include "controls/DropDown.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "TestSupport.h"

#include <functional>

namespace albumen {
namespace {

TEST(DropDownPlacement, OpensBelowUpwardAndAlwaysInsideTheArea)
{
    const QRect area(0, 0, 1024, 738); // a task bar takes the bottom 30 pixels
    struct Case {
        QPoint anchor;
        QSize size;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 200}, {300, 200}, {100, 200}}, // room below
        {{100, 688}, {300, 200}, {100, 488}}, // 50 above the bottom: upward, bottom at Y
        {{100, 150}, {300, 700}, {100, 0}}, // upward would leave the top: kept inside
        {{100, 10}, {300, 900}, {100, 0}}, // taller than the area: the top edge wins
        {{-40, 100}, {300, 200}, {0, 100}}, // left edge
        {{900, 100}, {300, 200}, {724, 100}}, // right edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropDownPlacement(area, c.anchor, c.size), c.expected) << c.anchor.y();
    // A second screen to the right keeps its own origin.
    EXPECT_EQ(
        DropDownPlacement(QRect(1024, 0, 800, 600), {1000, 100}, {200, 100}), QPoint(1024, 100));
}

class DropDownTest : public ::testing::Test {
protected:
    // Opens the drop-down and runs `action` from inside its loop.
    int popupWith(const std::function<void()>& action)
    {
        QTimer::singleShot(30, dropDown.get(), action);
        return dropDown->Popup(&owner, 50, 50);
    }

    QWidget owner;
    std::unique_ptr<TfmDropDown> dropDown = std::make_unique<TfmDropDown>();
};

TEST_F(DropDownTest, ResultCodes)
{
    owner.show();
    EXPECT_EQ(dropDown->Popup(nullptr, 0, 0), DropDownNone);
    EXPECT_FALSE(dropDown->isVisible());

    EXPECT_EQ(popupWith([&] { dropDown->CloseUp(); }), DropDownOK);
    EXPECT_FALSE(dropDown->isVisible());
    EXPECT_EQ(dropDown->PopupState(), TfmDropDown::PopupClosed);
    EXPECT_EQ(TfmDropDown::Current(), nullptr);

    EXPECT_EQ(popupWith([&] { dropDown->close(); }), DropDownOK);
    EXPECT_EQ(popupWith([&] { dropDown->hide(); }), DropDownCancel);
    EXPECT_EQ(popupWith([&] { QTest::keyClick(dropDown.get(), Qt::Key_Escape); }), DropDownCancel);
}

TEST_F(DropDownTest, EscInAChildEndsWithCancelAndOtherKeysReachIt)
{
    owner.show();
    auto* edit = new QLineEdit(dropDown.get());
    (new QVBoxLayout(dropDown.get()))->addWidget(edit);
    const int result = popupWith([&] {
        edit->setFocus();
        QTest::keyClicks(edit, "ab");
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(result, DropDownCancel);
    EXPECT_EQ(edit->text(), "ab");
}

TEST_F(DropDownTest, AClickOutsideCancelsAndADragFromInsideDoesNot)
{
    owner.show();
    // Press inside, release far outside: still open; the descendant's pick then ends it.
    int result = popupWith([&] {
        QTest::mousePress(dropDown.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(dropDown.get(), Qt::LeftButton, {}, QPoint(900, 900));
        EXPECT_TRUE(dropDown->isVisible());
        dropDown->CloseUp();
    });
    EXPECT_EQ(result, DropDownOK);
    result = popupWith(
        [&] { QTest::mousePress(dropDown.get(), Qt::LeftButton, {}, QPoint(-20, 10)); });
    EXPECT_EQ(result, DropDownCancel);
}

TEST_F(DropDownTest, ASecondDropDownWhileOneIsOpenIsRefused)
{
    owner.show();
    TfmDropDown second;
    int secondResult = -1;
    const int result = popupWith([&] {
        secondResult = second.Popup(&owner, 10, 10);
        dropDown->CloseUp();
    });
    EXPECT_EQ(secondResult, DropDownCancel);
    EXPECT_EQ(result, DropDownOK);
}

} // namespace
} // namespace albumen
