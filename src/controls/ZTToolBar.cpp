/*
 * Lays out the direct children of a tool bar in one row and offers helpers that fill such a bar.
 * ArrangeButtons is the centre: it updates the remembered order, describes each child as a
 * TToolItem, lets ArrangeToolItems compute the rectangles and moves the visible children there.
 * Resizes, layout requests, added children and a changed button width all lead to it, while the
 * update count holds it back. Newcomers are ordered by x, so the helpers must place each new child
 * to the right of the earlier ones.
 */
#include "controls/ZTToolBar.h"

#include "controls/ImageList.h"
#include "controls/ZTToolButton.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace albumen {

TZTToolBar::TZTToolBar(QWidget* parent) : TZTPanel(parent)
{
    SetBevelInner(TBevelCut::bvNone);
    SetBevelOuter(TBevelCut::bvNone);
    SetEdgeBorders(ebTop);
    setProperty(kNoMirrorProperty, true);
    resize(150, 29);
}

void TZTToolBar::SetButtonWidth(int width)
{
    if (width != m_buttonWidth) {
        m_buttonWidth = width;
        ArrangeButtons();
    }
}

void TZTToolBar::SetImages(const TImageList* images)
{
    // An unchanged pointer is not filtered out: setting the same list again still signals and
    // repaints.
    m_images = images;
    emit ImagesChanged();
    update();
}

void TZTToolBar::SetDisabledImages(const TImageList* images)
{
    m_disabledImages = images;
    emit ImagesChanged();
    update();
}

void TZTToolBar::SetFlat(bool flat)
{
    if (flat == m_flat)
        return;
    m_flat = flat;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(kToolButtonProperty).toBool())
            child->setProperty("flat", flat);
        child->update();
    }
}

void TZTToolBar::EndUpdate()
{
    // A surplus call is ignored, so the count cannot go negative. Nothing is arranged here: an
    // ArrangeButtons call dropped during the update has to be repeated by the caller.
    if (m_updateCount > 0)
        --m_updateCount;
}

QList<QWidget*> TZTToolBar::ButtonOrder() const
{
    QList<QWidget*> order;
    for (const auto& child : m_order) {
        if (child)
            order.append(child);
    }
    return order;
}

TToolItem TZTToolBar::itemOf(QWidget* child) const
{
    TToolItem item;
    item.bounds = child->geometry();
    // isHidden asks about the child itself; isVisible would be false for every child as long as
    // the bar is not shown.
    item.visible = !child->isHidden();
    item.alignRight = child->property(kAlignRightProperty).toBool();
    if (child->property(kToolButtonProperty).toBool()) {
        item.kind = TToolItemKind::ToolButton;
        item.style = static_cast<TToolItemStyle>(child->property(kToolStyleProperty).toInt());
    } else if (qobject_cast<QLabel*>(child) || qobject_cast<QComboBox*>(child)) {
        item.kind = TToolItemKind::LabelOrCombo;
    }
    return item;
}

void TZTToolBar::ArrangeButtons()
{
    if (m_updateCount > 0)
        return;
    // Moving children can lead back into this method. The raised count makes such a nested call
    // return at once.
    ++m_updateCount;
    // The order is taken once, by x, and kept: buttons that move later keep their place.
    // Children added afterwards join at the end; children gone are dropped.
    m_order.removeAll(nullptr);
    QList<QWidget*> newcomers;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Child windows such as dialogs have the bar as parent but take no place in the row.
        if (!child->isWindow() && !m_order.contains(child))
            newcomers.append(child);
    }
    // The sort is stable, so children with the same x stay in the order findChildren returned
    // them.
    std::stable_sort(newcomers.begin(), newcomers.end(),
        [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    for (QWidget* child : newcomers)
        m_order.append(child);

    const QList<QWidget*> order = ButtonOrder();
    QList<TToolItem> items;
    for (QWidget* child : order)
        items.append(itemOf(child));
    TToolBarMetrics metrics;
    metrics.clientWidth = width();
    metrics.borderWidth = BorderWidth();
    metrics.edgeTop = EdgeBorders() & ebTop;
    metrics.buttonWidth = m_buttonWidth;
    metrics.buttonHeight = m_buttonHeight;
    QList<QRect> bounds = ArrangeToolItems(items, metrics);
    // Mirrors each rectangle within the bar: at width 200, an item covering 10 to 29 moves to 200
    // - 29 - 1 = 170 and covers 170 to 189.
    if (m_mirroredRightToLeft && layoutDirection() == Qt::RightToLeft)
        for (QRect& bound : bounds)
            bound.moveLeft(width() - bound.right() - 1);
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Hidden children keep their old geometry, and children already in place are not touched.
        if (items[i].visible && order[i]->geometry() != bounds[i])
            order[i]->setGeometry(bounds[i]);
    }
    --m_updateCount;
}

void TZTToolBar::paintEvent(QPaintEvent* event)
{
    TZTPanel::paintEvent(event);
    QPainter painter(this);
    DrawEtchedEdge(painter, rect(), EdgeBorders(), palette());
}

void TZTToolBar::resizeEvent(QResizeEvent* event)
{
    TZTPanel::resizeEvent(event);
    ArrangeButtons();
}

void TZTToolBar::childEvent(QChildEvent* event)
{
    TZTPanel::childEvent(event);
    if (event->type() == QEvent::ChildRemoved) {
        // The entry of a freed button must not dangle.
        m_order.removeAll(nullptr);
        // A destroyed child has left as a null entry above; this removes a living one that moved
        // to another parent.
        m_order.removeAll(qobject_cast<QWidget*>(event->child()));
    } else if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType()
        && !m_arrangePosted) {
        // Arrange once the new child has its properties.
        m_arrangePosted = true;
        // Children added in the same turn share one queued arrangement. The flag is cleared before
        // arranging, so a child added during it posts a new one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_arrangePosted = false;
                ArrangeButtons();
            },
            Qt::QueuedConnection);
    }
}

void TZTToolBar::SetMirroredRightToLeft(bool mirrored)
{
    if (mirrored != m_mirroredRightToLeft) {
        m_mirroredRightToLeft = mirrored;
        ArrangeButtons();
    }
}

bool TZTToolBar::event(QEvent* event)
{
    // The direction affects the positions only when mirroring is on; otherwise a change of it
    // needs no new arrangement.
    if (event->type() == QEvent::LayoutRequest
        || (event->type() == QEvent::LayoutDirectionChange && m_mirroredRightToLeft))
        ArrangeButtons();
    return TZTPanel::event(event);
}

// The bar's height is fixed from the button height: with the top edge set by the constructor,
// 22-pixel buttons give 22 + 3 + 1 = 26.
TZTToolBar* CreateToolBar(QWidget* parent, const QString& name, QSize buttonSize,
    const TImageList* images, const TImageList* disabledImages)
{
    auto* bar = new TZTToolBar(parent);
    bar->setObjectName(name);
    bar->SetButtonHeight(buttonSize.height());
    bar->SetButtonWidth(buttonSize.width());
    bar->SetImages(images);
    bar->SetDisabledImages(disabledImages);
    // the row starts below the top edge (1 + 1) and keeps one pixel free under it
    bar->setFixedHeight(buttonSize.height() + 3 + ((bar->EdgeBorders() & ebTop) ? 1 : 0));
    return bar;
}

namespace {

// Places the new child after every child made before it: the first arrangement takes the
// order from the x positions.
void placeLast(TZTToolBar* bar, QWidget* child)
{
    if (child->parentWidget() != bar)
        child->setParent(bar);
    // One more than the largest x is enough, since only the order counts: with siblings at 0 and 5
    // the child goes to 6, and the arrangement sets the real position.
    int x = 0;
    for (QWidget* other : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != child)
            x = std::max(x, other->x() + 1);
    }
    child->move(x, 0);
}

} // namespace

TZTToolButton* AddToolButton(TZTToolBar* bar, QAction* action, int imageIndex)
{
    auto* button = new TZTToolButton(bar);
    placeLast(bar, button);
    button->setDefaultAction(action);
    button->SetImageIndex(imageIndex);
    button->FollowsActionVisibility = true;
    // Applies the action's present visibility at once. The action must not be null here.
    button->setVisible(action->isVisible());
    return button;
}

TZTToolButton* ToolButtonOf(const TZTToolBar* bar, const QAction* action)
{
    for (auto* button : bar->findChildren<TZTToolButton*>(Qt::FindDirectChildrenOnly)) {
        // Without the test for null, a null action would match the first button that has no
        // default action.
        if (action && button->defaultAction() == action)
            return button;
    }
    return nullptr;
}

void AddToolItem(TZTToolBar* bar, QWidget* item)
{
    placeLast(bar, item);
}

TZTToolButton* AddToolButton(TZTToolBar* bar, const QString& name, int imageIndex)
{
    auto* button = new TZTToolButton(bar);
    placeLast(bar, button);
    button->setObjectName(name);
    button->SetImageIndex(imageIndex);
    return button;
}

TZTToolButton* AddToolDivider(TZTToolBar* bar, const QString& name)
{
    auto* divider = new TZTToolButton(bar);
    placeLast(bar, divider);
    divider->setObjectName(name);
    divider->SetStyle(TToolButtonStyle::tbsDivider);
    divider->setFocusPolicy(Qt::NoFocus);
    // Mouse events pass through the divider to the bar beneath.
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    return divider;
}

QAction* AddToolDividerAction(TZTToolBar* bar, const QString& name)
{
    // The bar owns the action as its parent, so callers must not delete it or use it after the bar
    // is gone.
    auto* action = new QAction(bar);
    action->setObjectName(name);
    action->setSeparator(true);
    TZTToolButton* divider = AddToolDivider(bar, QString());
    divider->setDefaultAction(action);
    divider->FollowsActionVisibility = true;
    return action;
}

namespace {

// Works in two passes. The filler shrinks to nothing so that the other items settle, then takes
// what is left between the left-hand items and the first right-aligned one. If the left-hand items
// end at 99 and a right-aligned button starts at 250, the filler becomes 250 - 100 = 150 wide;
// with no room it stays at 0.
void fillGap(TZTToolBar* bar, QWidget* filler)
{
    filler->resize(0, filler->height());
    bar->ArrangeButtons();
    int left = 0;
    int right = bar->width() - bar->BorderWidth() - 1;
    for (QWidget* child : bar->ButtonOrder()) {
        if (child->isHidden())
            continue;
        if (child->property(kAlignRightProperty).toBool())
            right = std::min(right, child->x());
        else
            left = std::max(left, child->geometry().right() + 1);
    }
    filler->resize(std::max(0, right - left), filler->height());
    bar->ArrangeButtons();
}

// Repeats the filling whenever the bar is resized or asked for a new layout. It is a child of the
// bar and dies with it, while the filler may go earlier and is therefore held by a guarded
// pointer.
class GapFiller : public QObject {
public:
    GapFiller(TZTToolBar* bar, QWidget* filler) : QObject(bar), m_bar(bar), m_filler(filler) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && m_filler
            && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            fillGap(m_bar, m_filler);
        // The event goes on to the bar, which then arranges with the filler's new width.
        return false;
    }

private:
    TZTToolBar* m_bar;
    QPointer<QWidget> m_filler;
};

} // namespace

void FillToolBarGap(TZTToolBar* bar, QWidget* filler)
{
    bar->installEventFilter(new GapFiller(bar, filler));
    // The filter reacts only to later events, so the first filling is done directly.
    fillGap(bar, filler);
}

void SizeToolButtonByCaption(TZTToolButton* button)
{
    // Without this mark itemOf no longer reports a ToolButton, and SetFlat no longer passes its
    // setting on to the button.
    button->setProperty(kToolButtonProperty, false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The hint is read after the switch to text only, and the caption must already be set: a hint
    // of 54 gives a width of 60.
    button->resize(button->sizeHint().width() + 6, button->height());
}

QWidget* ToolBarWidget(TZTToolBar* bar)
{
    return bar;
}

void ArrangeToolBar(TZTToolBar* bar)
{
    bar->ArrangeButtons();
}

// Changes fonts only for the two Chinese language names, in any letter case. Bit 1 of the flags
// removes bold, italic, underline and strike-out, bit 2 sets 8 points, and 3 does both; null
// entries in the list are skipped.
void AdjustFontsForLanguage(const QString& languageName, const QList<QWidget*>& controls, int flags)
{
    if (languageName.compare(QStringLiteral("TRADCHINESE"), Qt::CaseInsensitive) != 0
        && languageName.compare(QStringLiteral("SIMPCHINESE"), Qt::CaseInsensitive) != 0)
        return;
    for (QWidget* control : controls) {
        if (!control)
            continue;
        QFont font = control->font();
        if (flags & 1) {
            font.setBold(false);
            font.setItalic(false);
            font.setUnderline(false);
            font.setStrikeOut(false);
        }
        if (flags & 2)
            font.setPointSize(8);
        control->setFont(font);
    }
}

} // namespace albumen
