#include "controls/SplitterEx.h"

#include <QHBoxLayout>
#include <QTest>

#include "TestSupport.h"

namespace albumen {
namespace {

// A window with a left panel 185 wide, the splitter (10 wide, 300 high) and the rest.
class SplitterExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 300);
        panel->setGeometry(0, 0, 185, 300);
        splitter->setGeometry(185, 0, 10, 300);
        splitter->SetAlign(TSplitterAlign::alLeft);
        splitter->MinSize = 5;
        splitter->OnMaximize = [this](QObject*) { events << "maximize"; };
        splitter->OnRestore = [this](QObject*) { events << "restore"; };
        window.show();
    }

    // A click on the button, released `across` pixels further across the splitter.
    void clickButton(int across = 0)
    {
        const QPoint at = splitter->ButtonRect().center();
        QTest::mousePress(splitter, Qt::LeftButton, {}, at);
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, at + QPoint(across, 0));
    }

    void drag(int fromY, int dx)
    {
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(5, fromY));
        QTest::mouseMove(splitter, QPoint(5 + dx, fromY));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(5 + dx, fromY));
    }

    QWidget window;
    QWidget* panel = new QWidget(&window);
    TSplitterEx* splitter = new TSplitterEx(&window);
    QStringList events;
};

TEST_F(SplitterExTest, ButtonCollapsesAndRestoresWithOneEventEach)
{
    EXPECT_EQ(splitter->FindNeighbour(), panel);
    clickButton();
    EXPECT_EQ(panel->width(), 5);
    EXPECT_TRUE(splitter->Maximized());
    EXPECT_EQ(splitter->x(), 5); // the splitter follows its panel
    clickButton();
    EXPECT_EQ(panel->width(), 185);
    EXPECT_FALSE(splitter->Maximized());
    EXPECT_EQ(events, QStringList({"maximize", "restore"}));
    clickButton(6); // moved too far across: no toggle
    clickButton(-6);
    EXPECT_EQ(panel->width(), 185);
    clickButton(5);
    EXPECT_EQ(panel->width(), 5);
    // Setting the same state again fires nothing.
    splitter->SetMaximized(true);
    EXPECT_EQ(events, QStringList({"maximize", "restore", "maximize"}));
}

TEST_F(SplitterExTest, DragLimitsAndCollapseByDrag)
{
    splitter->MinDragSize = 185;
    splitter->MaxDragSize = 400;
    drag(10, -100);
    EXPECT_EQ(panel->width(), 185);
    drag(10, 300);
    EXPECT_EQ(panel->width(), 400);
    EXPECT_EQ(splitter->RestoreSize(), 400);
    splitter->SetMaximized(true); // code still reaches MinSize
    EXPECT_EQ(panel->width(), 5);
    splitter->SetMaximized(false);
    EXPECT_EQ(panel->width(), 400);
    EXPECT_EQ(events, QStringList({"maximize", "restore"}));

    // A drag down to MinSize collapses, with its event; dragging away restores.
    splitter->MinDragSize = 0;
    splitter->MinSize = 40;
    events.clear();
    drag(10, -390);
    EXPECT_TRUE(splitter->Maximized());
    EXPECT_EQ(panel->width(), 40);
    // While collapsed with a button the drag zone is off.
    EXPECT_EQ(splitter->HitTest(QPoint(5, 10)), TSplitterEx::HitResult::None);
    splitter->SetShowButton(false);
    drag(10, 100);
    EXPECT_FALSE(splitter->Maximized());
    EXPECT_EQ(panel->width(), 140);
    EXPECT_EQ(events, QStringList({"maximize", "restore"}));
}

TEST_F(SplitterExTest, NoDragButButtonStillWorksAndNoNeighbourNothing)
{
    splitter->SetAllowDrag(false);
    drag(10, 50);
    EXPECT_EQ(panel->width(), 185);
    clickButton();
    EXPECT_EQ(panel->width(), 5);
    splitter->SetMaximized(false);

    panel->setEnabled(false); // not a neighbour any more
    EXPECT_EQ(splitter->FindNeighbour(), nullptr);
    events.clear();
    splitter->SetMaximized(true);
    EXPECT_FALSE(splitter->Maximized());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SplitterExTest, ButtonGeometryAndLayouts)
{
    EXPECT_EQ(splitter->ButtonRect(), QRect(1, 100, 8, 100));
    splitter->SetButtonWidth(0);
    EXPECT_TRUE(splitter->ButtonRect().isEmpty());
    // With no button the whole splitter is the drag zone.
    EXPECT_EQ(splitter->HitTest(QPoint(5, 150)), TSplitterEx::HitResult::Drag);

    // In a box layout the panel's fixed width carries the size.
    QWidget boxed;
    auto* layout = new QHBoxLayout(&boxed);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* side = new QWidget;
    side->setFixedWidth(120);
    auto* bar = new TSplitterEx;
    bar->setFixedWidth(8);
    layout->addWidget(side);
    layout->addWidget(bar);
    layout->addWidget(new QWidget, 1);
    boxed.resize(500, 200);
    boxed.show();
    QCoreApplication::processEvents();
    bar->MinSize = 20;
    bar->SetMaximized(true);
    EXPECT_EQ(side->minimumWidth(), 20);
    bar->SetMaximized(false);
    EXPECT_EQ(side->minimumWidth(), 120);
}

} // namespace
} // namespace albumen
