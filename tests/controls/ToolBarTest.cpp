#include "controls/ArrangeButtons.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTDropDownButtonEx.h"
#include "controls/ZTGauge.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolBarImage.h"
#include "controls/ZTToolButton.h"
#include "controls/ZTToolbarButton.h"
#include "foundation/ui/Language.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "TestSupport.h"

namespace albumen {
namespace {

TToolItem button(int width = 23, TToolItemStyle style = TToolItemStyle::Button, bool right = false)
{
    TToolItem item;
    item.kind = TToolItemKind::ToolButton;
    item.style = style;
    item.bounds = QRect(0, 0, width, 22);
    item.alignRight = right;
    return item;
}

TEST(ArrangeButtons, GeometryTable)
{
    TToolBarMetrics bar;
    bar.clientWidth = 200;
    TToolItem combo;
    combo.kind = TToolItemKind::LabelOrCombo;
    combo.bounds = QRect(0, 0, 60, 21);
    TToolItem hidden = button();
    hidden.visible = false;
    hidden.bounds = QRect(5, 5, 23, 22);
    const QList<TToolItem> items = {button(40), button(5, TToolItemStyle::Divider),
        button(17, TToolItemStyle::Separator), combo, hidden,
        button(23, TToolItemStyle::Check, true), button(23, TToolItemStyle::Button, true)};
    const QList<QRect> bounds = ArrangeToolItems(items, bar);
    EXPECT_EQ(bounds[0], QRect(1, 2, 23, 22)); // buttons take ButtonWidth
    EXPECT_EQ(bounds[1], QRect(24, 2, 8, 22)); // a divider 8, whatever its width
    EXPECT_EQ(bounds[2], QRect(32, 2, 17, 22)); // a separator keeps its own
    EXPECT_EQ(bounds[3], QRect(49, 3, 60, 21)); // the combo centred: 2 + (22 - 21 + 2 - 1) div 2
    EXPECT_EQ(bounds[4], QRect(5, 5, 23, 22)); // invisible: untouched
    EXPECT_EQ(bounds[5], QRect(176, 2, 23, 22)); // right-aligned ends at 199
    EXPECT_EQ(bounds[6], QRect(153, 2, 23, 22)); // the next one left of it

    bar.edgeTop = false;
    bar.borderWidth = 2;
    bar.buttonHeight = 30;
    EXPECT_EQ(ArrangeToolItems({button()}, bar)[0], QRect(3, 3, 23, 30));
}

TEST(ZTToolBar, FrozenOrderAndFreedButtons)
{
    TZTToolBar bar;
    bar.resize(300, 29);
    auto* a = new TZTToolbarButton(&bar);
    auto* b = new TZTToolbarButton(&bar);
    auto* c = new TZTToolbarButton(&bar);
    a->move(10, 0);
    b->move(50, 0);
    c->move(90, 0);
    bar.ArrangeButtons();
    EXPECT_EQ(a->geometry(), QRect(1, 2, 23, 22));
    EXPECT_EQ(b->x(), 24);
    EXPECT_EQ(c->x(), 47);
    // Moving a button afterwards does not change the order.
    c->move(0, 0);
    bar.ArrangeButtons();
    EXPECT_EQ(c->x(), 47);
    // A freed button leaves no dangling entry.
    delete b;
    bar.ArrangeButtons();
    EXPECT_EQ(bar.ButtonOrder(), QList<QWidget*>({a, c}));
    EXPECT_EQ(c->x(), 24);
    bar.SetButtonWidth(30);
    EXPECT_EQ(c->geometry(), QRect(31, 2, 30, 22));
    auto* ok = new TZTToolBarStandardButton("OK", &bar);
    ok->resize(75, 25);
    ok->SetAlignRight(true);
    auto* logo = new TZTToolBarImage(&bar);
    logo->resize(40, 20);
    logo->SetAlignRight(true);
    bar.ArrangeButtons();
    EXPECT_EQ(ok->geometry(), QRect(300 - 1 - 75, 2, 75, 22)); // the button row's height
    EXPECT_EQ(logo->geometry(), QRect(300 - 1 - 75 - 40, 2, 40, 22)); // not a label here
    delete ok;
    delete logo;
    auto* label = new QLabel("Page", &bar);
    label->resize(40, 16);
    bar.ArrangeButtons();
    EXPECT_EQ(label->geometry(), QRect(61, 2 + (22 - 16 + 2 - 1) / 2, 40, 16));
}

TEST(ZTToolbarButton, GroupsChecksAndClicks)
{
    TZTToolBar bar;
    bar.resize(200, 29);
    auto* first = new TZTToolbarButton(&bar);
    auto* second = new TZTToolbarButton(&bar);
    auto* check = new TZTToolbarButton(&bar);
    auto* plain = new TZTToolbarButton(&bar);
    first->move(0, 0);
    second->move(30, 0);
    check->move(60, 0);
    plain->move(90, 0);
    bar.ArrangeButtons();
    first->SetGroupIndex(1);
    second->SetGroupIndex(1);
    check->SetStyle(TZTToolbarButtonStyle::zttbsCheck);
    int clicks = 0;
    second->OnClick = [&](QObject*) { ++clicks; };
    bar.show();

    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(first->Down());
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->Down());
    EXPECT_FALSE(first->Down()); // pressing the second releases the first
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->Down()); // no AllowAllUp: stays down
    second->SetAllowAllUp(true);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(second->Down());

    for (const bool expected : {true, false, true}) {
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(check->Down(), expected);
    }
    // Released outside: a check keeps its state.
    QTest::mousePress(check, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(check, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_TRUE(check->Down());
    // A plain button without group never stays down.
    plain->SetDown(true);
    EXPECT_FALSE(plain->Down());
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(plain->Down());
    EXPECT_EQ(plain->ButtonState(), TZTToolbarButton::Up);
}

TEST(ZTToolbarButton, PicturesAndDividers)
{
    TZTToolBar bar;
    bar.resize(100, 29);
    TImageList images(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);
    bar.SetImages(&images);
    auto* picture = new TZTToolbarButton(&bar);
    picture->SetImageIndex(0);
    picture->resize(23, 22);
    const QImage shot = picture->grab().toImage();
    // Centred in the client rectangle less one pixel: (22 - 16) div 2 = 3.
    EXPECT_EQ(shot.pixelColor(3, 2), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(2, 2), QColor(Qt::red));

    auto* separator = new TZTToolbarButton(&bar);
    separator->SetStyle(TZTToolbarButtonStyle::zttbsSeparator);
    separator->resize(10, 22);
    QImage blank(10, 22, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QImage drawn = blank;
    separator->render(&drawn, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(drawn, blank); // a separator paints nothing
    auto* divider = new TZTToolButton(&bar);
    divider->SetStyle(TToolButtonStyle::tbsDivider);
    divider->resize(8, 22);
    QImage etched = QImage(8, 22, QImage::Format_ARGB32);
    etched.fill(Qt::transparent);
    divider->render(&etched, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(etched.pixel(3, 10), divider->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(etched.pixel(4, 10), divider->palette().color(QPalette::Light).rgb());
}

TEST(ZTToolButton, PicturesFromTheToolBar)
{
    TZTToolBar bar;
    auto active = CreateImageList(16, 16);
    auto disabled = CreateImageList(16, 16);
    LoadImageLists(active.get(), disabled.get(), "ZT_IL_NAVI");
    auto* button = new TZTToolButton(&bar);
    button->SetImageIndex(2);
    EXPECT_TRUE(button->icon().isNull()); // no images yet
    bar.SetImages(active.get());
    bar.SetDisabledImages(disabled.get());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_NE(button->icon().pixmap(16, 16, QIcon::Normal).toImage(),
        button->icon().pixmap(16, 16, QIcon::Disabled).toImage());
}

// A window's bar built child by child: creation order is arrangement order, a button of
// an action follows its visibility (one that only shares a menu's command does not), a
// gap filler takes the room left before the right-aligned buttons, and a button without a
// picture keeps the width of its caption.
TEST(ZTToolBar, BuiltByTheWindowHelpers)
{
    QWidget window;
    window.resize(300, 40);
    TImageList images(16, 16);
    LoadImageLists(&images, nullptr, QStringLiteral("ZT_IL_NAVI"));
    TZTToolBar* bar
        = CreateToolBar(&window, QStringLiteral("Bar"), QSize(25, 22), &images, nullptr);
    EXPECT_EQ(bar->height(), 22 + 4);
    QAction own(QStringLiteral("Own"));
    own.setObjectName(QStringLiteral("tbOwn"));
    QAction shared(QStringLiteral("Shared"));
    TZTToolButton* first = AddToolButton(bar, &own, 0);
    AddToolDivider(bar, QStringLiteral("tbSep"));
    TZTToolButton* second = AddToolButton(bar, QStringLiteral("tbShared"), 1);
    second->setDefaultAction(&shared);
    TZTToolButton* caption = AddToolButton(bar, QStringLiteral("tbCaption"), -1);
    caption->setText(QStringLiteral("A long caption"));
    SizeToolButtonByCaption(caption);
    auto* gap = new QLabel(bar);
    AddToolItem(bar, gap);
    TZTToolButton* right = AddToolButton(bar, QStringLiteral("tbRight"), 2);
    right->SetAlignRight(true);
    bar->resize(300, bar->height());
    FillToolBarGap(bar, gap);
    window.show();
    EXPECT_EQ(first->geometry(), QRect(1, 2, 25, 22));
    EXPECT_EQ(bar->ButtonOrder().value(1)->geometry(), QRect(26, 2, 8, 22));
    EXPECT_EQ(second->x(), 34);
    EXPECT_EQ(caption->x(), 59);
    EXPECT_GT(caption->width(), 25);
    EXPECT_EQ(right->geometry(), QRect(300 - 1 - 25, 2, 25, 22));
    EXPECT_EQ(gap->x(), caption->geometry().right() + 1);
    EXPECT_EQ(gap->geometry().right() + 1, right->x());
    EXPECT_FALSE(first->icon().isNull());
    // the shared command has no icon of its own: the bar's picture stays on its button
    EXPECT_FALSE(second->icon().isNull());
    EXPECT_EQ(ToolButtonOf(bar, &own), first);

    own.setVisible(false);
    shared.setVisible(false);
    own.setEnabled(false); // any later change of the shared command keeps its button
    shared.setEnabled(false);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(first->isHidden());
    EXPECT_FALSE(second->isHidden());
    EXPECT_EQ(second->x(), 1 + 8); // the hidden button's room is taken
    EXPECT_EQ(gap->geometry().right() + 1, right->x());

    // The language's mirroring of a right-to-left window leaves the bar's children where
    // they are: a later arrangement would put them back anyway, so mirroring them only
    // swaps the order when it happens to come before the first one.
    const QRect before = second->geometry();
    TLanguageSource::MirrorControls(&window, true);
    EXPECT_EQ(second->geometry(), before);
}

TEST(AdjustFontsForLanguage, OnlyChineseChanges)
{
    QLabel label;
    QFont bold = label.font();
    bold.setBold(true);
    bold.setPointSize(12);
    label.setFont(bold);
    AdjustFontsForLanguage("GERMAN", {&label}, 3);
    EXPECT_TRUE(label.font().bold());
    AdjustFontsForLanguage("simpchinese", {&label}, 1);
    EXPECT_FALSE(label.font().bold());
    EXPECT_EQ(label.font().pointSize(), 12);
    AdjustFontsForLanguage("TRADCHINESE", {&label, nullptr}, 2);
    EXPECT_EQ(label.font().pointSize(), 8);
}

TEST(ZTGauge, JumpPositionsWithAnyMinimum)
{
    struct Case {
        int x, width, handle, min, max, expected;
    };
    const Case cases[] = {
        {4, 150, 9, 0, 100, 0}, {75, 150, 9, 0, 100, 50}, // 71 x 100 / 141 = 50.35
        {145, 150, 9, 0, 100, 100}, {75, 150, 9, 50, 150, 100}, // Min 50: the range is 100, not 200
        {4, 150, 9, -100, 100, -100},
        {75, 150, 9, -100, 100, 1}, // 71 x 200 / 141 = 100.7 -> 101 - 100
        {75, 150, 9, 7, 7, 7}, // Max = Min: no division by zero
        {3, 8, 9, 0, 100, 0}, // no room for the handle
    };
    for (const Case& c : cases)
        EXPECT_EQ(GaugeJumpPosition(c.x, c.width, c.handle, c.min, c.max), c.expected)
            << c.x << " " << c.min << ".." << c.max;

    TZTGauge gauge;
    gauge.resize(150, 18);
    gauge.SetMin(50);
    gauge.SetMax(150);
    int userChanges = 0;
    gauge.OnUserChange = [&](QObject*) { ++userChanges; };
    QTest::mouseClick(&gauge, Qt::LeftButton, {}, QPoint(75, 9));
    EXPECT_EQ(gauge.Position(), 100);
    EXPECT_EQ(userChanges, 1);
    gauge.SetPosition(150);
    EXPECT_EQ(userChanges, 1); // code changes are no user changes
    EXPECT_EQ(gauge.HandleRect().right(), 145 - 9 / 2 + 9 / 2 + 4);

    TZTGaugePopup popup;
    EXPECT_EQ(popup.size(), QSize(152, 20));
    EXPECT_EQ(popup.Gauge()->size(), QSize(150, 18));
}

TEST(DropDownPictureButton, GlyphOfCrossedBoxesAndGuards)
{
    const QImage glyph = BuildDropDownGlyph(QSize(56, 40), nullptr);
    EXPECT_EQ(glyph.size(), QSize(96, 33));
    // Enabled frame (33, 90, 173) at the left cell's corner, the disabled one beside it.
    EXPECT_EQ(glyph.pixelColor(0, 0), QColor(0x21, 0x5A, 0xAD));
    EXPECT_EQ(glyph.pixelColor(48, 0), QColor(0xC9, 0xC7, 0xBA));
    EXPECT_EQ(glyph.pixelColor(3, 3), QColor(Qt::black)); // the cross
    EXPECT_EQ(glyph.pixelColor(3 + 48, 3), QColor(0xC9, 0xC7, 0xBA)); // the greyed cross
    EXPECT_EQ(glyph.pixelColor(47, 31), QColor(Qt::black)); // the corner sign, w = 48 > 32
    EXPECT_EQ(glyph.pixelColor(43, 30), QColor(Qt::black)); // i = 6
    EXPECT_EQ(glyph.pixelColor(41, 30), QColor(0x80, 0x80, 0)); // i = 8: olive, transparent
    EXPECT_TRUE(BuildDropDownGlyph(QSize(8, 40), nullptr).isNull());
    EXPECT_TRUE(BuildDropDownGlyph(QSize(40, 5), nullptr).isNull());
    QImage wide(100, 10, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QImage fitted = BuildDropDownGlyph(QSize(56, 40), &wide);
    EXPECT_EQ(fitted.pixelColor(24, 16), QColor(Qt::blue));
    EXPECT_EQ(fitted.pixelColor(24, 2), QColor(0x80, 0x80, 0)); // olive around the picture

    TZTDropDownButtonEx button;
    QObject* dropSender = nullptr;
    int clicks = 0;
    button.OnDrop = [&](QObject* sender) { dropSender = sender; };
    button.OnClick = [&](QObject*) { ++clicks; };
    button.show();
    button.SetPicture(nullptr);
    EXPECT_FALSE(button.PicturePart()->icon().isNull());
    QTest::mouseClick(button.PicturePart(), Qt::LeftButton);
    EXPECT_EQ(dropSender, &button);
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    EXPECT_FALSE(button.ArrowPart()->isEnabled());
}

} // namespace
} // namespace albumen
