/*
 * Paints and runs the bar's own buttons without QToolButton. Mouse events move m_state between Up,
 * Pressed and DownState, while m_down holds the lasting state that SetDown and the group rules
 * decide; paintEvent draws from both the state and the hot flag. A button that goes down tells its
 * siblings, and those of the same group come up. The split button joins a main and an arrow part,
 * which share their hot light, and passes the main part's click on as its own.
 */
#include "controls/ZTToolbarButton.h"

#include "foundation/ui/ReadingDirection.h"

#include "controls/ControlColors.h"
#include "controls/ImageList.h"
#include "controls/PanelPainting.h"
#include "controls/ZTToolBar.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace albumen {
namespace {

// Frame3D gets a copy of the rectangle, so paintEvent has to shrink its own area by the edge.
void drawEdge(QPainter& painter, const QRect& rect, bool sunken, const QPalette& palette)
{
    const QColor highlight = ControlColorToQColor(clBtnHighlight, palette);
    const QColor shadow = ControlColorToQColor(clBtnShadow, palette);
    QRect area = rect;
    if (sunken)
        Frame3D(painter, area, shadow, highlight, 1);
    else
        Frame3D(painter, area, highlight, shadow, 1);
}

} // namespace

TZTToolbarButton::TZTToolbarButton(QWidget* parent) : QWidget(parent)
{
    resize(23, 22);
    setProperty(kToolButtonProperty, true);
    setProperty(kToolStyleProperty, static_cast<int>(TToolItemStyle::Button));
    setMouseTracking(true);
}

TZTToolBar* TZTToolbarButton::ToolBar() const
{
    QWidget* parent = parentWidget();
    if (auto* bar = qobject_cast<TZTToolBar*>(parent))
        return bar;
    if (qobject_cast<TZTToolbarDropDownButton*>(parent))
        return qobject_cast<TZTToolBar*>(parent->parentWidget());
    return nullptr;
}

void TZTToolbarButton::rearrange()
{
    // Looks at the direct parent alone, unlike ToolBar: a part of a split button is placed by the
    // split button, not by the bar.
    if (auto* bar = qobject_cast<TZTToolBar*>(parentWidget()))
        bar->ArrangeButtons();
}

void TZTToolbarButton::SetAlignRight(bool alignRight)
{
    m_alignRight = alignRight;
    setProperty(kAlignRightProperty, alignRight);
    rearrange();
}

void TZTToolbarButton::SetAllowAllUp(bool allow)
{
    m_allowAllUp = allow;
    announceToGroup();
}

void TZTToolbarButton::SetGroupIndex(int index)
{
    m_groupIndex = index;
    // A button that is down when it joins a group releases the one held there; one that is up
    // changes nothing.
    announceToGroup();
}

void TZTToolbarButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    update();
}

void TZTToolbarButton::SetStyle(TZTToolbarButtonStyle style)
{
    m_style = style;
    // The styles are translated one by one, so the two enums need not share an order.
    TToolItemStyle item = TToolItemStyle::Button;
    switch (style) {
    case TZTToolbarButtonStyle::zttbsButton:
        break;
    case TZTToolbarButtonStyle::zttbsCheck:
        item = TToolItemStyle::Check;
        break;
    case TZTToolbarButtonStyle::zttbsDivider:
        item = TToolItemStyle::Divider;
        break;
    case TZTToolbarButtonStyle::zttbsSeparator:
        item = TToolItemStyle::Separator;
        break;
    }
    setProperty(kToolStyleProperty, static_cast<int>(item));
    rearrange();
    update();
}

void TZTToolbarButton::SetDown(bool down)
{
    // A plain button outside a group cannot stay down, so a request for it turns into up.
    if (m_groupIndex == 0 && m_style == TZTToolbarButtonStyle::zttbsButton)
        down = false;
    if (down == m_down)
        return;
    // Within a group the held button refuses to come up by itself unless AllowAllUp is set. Check
    // buttons are exempt and toggle freely.
    if (m_down && !down && m_style == TZTToolbarButtonStyle::zttbsButton && !m_allowAllUp)
        return;
    // m_down must be set before the group is told, since the siblings ignore a sender that is not
    // down.
    m_down = down;
    if (down) {
        m_state = DownState;
        announceToGroup();
    } else {
        m_state = Up;
    }
    update();
}

void TZTToolbarButton::announceToGroup()
{
    if (!m_down || m_groupIndex == 0 || !parentWidget())
        return;
    // A group reaches no further than the direct children of one parent; equal indexes under
    // different parents do not affect each other.
    for (auto* other : parentWidget()->findChildren<TZTToolbarButton*>(Qt::FindDirectChildrenOnly))
        if (other != this)
            other->groupButtonPressed(this);
}

void TZTToolbarButton::groupButtonPressed(TZTToolbarButton* sender)
{
    if (sender->m_groupIndex != m_groupIndex || !m_down || !sender->m_down)
        return;
    // Written directly, because SetDown(false) would refuse when AllowAllUp is off and two buttons
    // would stay down.
    m_down = false;
    m_state = Up;
    update();
}

void TZTToolbarButton::setHot(bool hot)
{
    // This test also ends the exchange between the halves of a split button: the first lights the
    // second, whose hotChanged calls back and finds the value already set. m_hot must therefore
    // change before hotChanged runs.
    if (hot == m_hot)
        return;
    m_hot = hot;
    update();
    hotChanged();
}

void TZTToolbarButton::hotChanged()
{
    // The two parts of a split button light up together.
    if (auto* split = qobject_cast<TZTToolbarDropDownButton*>(parentWidget())) {
        TZTToolbarButton* other = this == split->MainPart()
            ? static_cast<TZTToolbarButton*>(split->ArrowPart())
            : split->MainPart();
        other->setHot(m_hot);
    }
}

void TZTToolbarButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (isEnabled() && !QWidget::mouseGrabber())
        setHot(true);
}

void TZTToolbarButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (isEnabled())
        setHot(false);
}

void TZTToolbarButton::popupMenu()
{
    if (!DropDownMenu)
        return;
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (DropDownMenu->layoutDirection() == Qt::RightToLeft)
        at.rx() += width();
    setHot(false);
    DropDownMenu->popup(at);
}

void TZTToolbarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // With a menu the press ends here. m_pressing stays false, so the release that follows neither
    // toggles the button nor fires OnClick.
    if (DropDownMenu) {
        popupMenu();
        return;
    }
    if (!m_down)
        m_state = Pressed;
    m_pressing = true;
    update();
}

void TZTToolbarButton::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking delivers moves without a held button too; those must not change the state.
    if (!m_pressing)
        return;
    const QPoint p = event->position().toPoint();
    const bool inside = p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
    // Dragging off a raised button shows it up again and dragging back presses it, while a
    // held-down one keeps its look.
    const State state = inside ? (m_down ? DownState : Pressed) : (m_down ? DownState : Up);
    if (state != m_state) {
        m_state = state;
        update();
    }
}

void TZTToolbarButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing)
        return;
    m_pressing = false;
    const bool inside = rect().contains(event->position().toPoint());
    if (m_style == TZTToolbarButtonStyle::zttbsButton && m_groupIndex == 0) {
        m_state = Up;
        if (inside)
            m_hot = false;
    } else if (inside) {
        SetDown(!m_down);
        // Read back from m_down because SetDown may refuse. In group 1 without AllowAllUp, a click
        // on the held button leaves m_down true, so the state returns to DownState.
        m_state = m_down ? DownState : Up;
    } else {
        m_state = m_down ? DownState : Up;
    }
    update();
    // Fired last, so that the handler finds Down and ButtonState already settled.
    if (inside)
        Fire(OnClick, this);
}

void TZTToolbarButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            m_state = Disabled;
            // Drops a press in progress, so its release is ignored even if the button is enabled
            // again before it.
            m_pressing = false;
        } else {
            m_state = m_down && m_groupIndex != 0 ? DownState : Up;
        }
        update();
    }
}

void TZTToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_style == TZTToolbarButtonStyle::zttbsSeparator)
        return;
    if (m_style == TZTToolbarButtonStyle::zttbsDivider) {
        DrawEtchedEdge(painter, QRect(width() / 2 - 1, 0, width() - (width() / 2 - 1), height()),
            ebLeft, palette());
        return;
    }
    try {
        QRect area = rect();
        const bool sunken = m_state == Pressed || m_state == DownState;
        if (sunken) {
            drawEdge(painter, area, true, palette());
            area.adjust(1, 1, -1, -1);
        } else if (m_hot && isEnabled()) {
            drawEdge(painter, area, false, palette());
            area.adjust(1, 1, -1, -1);
        } else {
            area.adjust(1, 1, -1, -1);
        }
        // A held button without the mouse over it gets a dithered face, which sets it apart from
        // one being pressed.
        if (m_state == DownState && !m_hot) {
            painter.fillRect(area, ControlColorToQColor(clBtnFace, palette()));
            painter.fillRect(
                area, QBrush(ControlColorToQColor(clBtnHighlight, palette()), Qt::Dense4Pattern));
        }
        const TZTToolBar* bar = ToolBar();
        const TImageList* images
            = bar ? (isEnabled() ? bar->Images() : bar->DisabledImages()) : nullptr;
        if (images && m_imageIndex >= 0) {
            // Centres the picture, then moves it by one pixel when sunken. A 23 x 22 button with
            // 16 x 16 pictures has its area end at 21, 20, which gives x = 3, y = 2, or 4, 3 when
            // sunken.
            int x = (area.right() + 1 - images->Width()) / 2;
            int y = (area.bottom() + 1 - images->Height()) / 2;
            if (sunken) {
                ++x;
                ++y;
            }
            if (ShowsPictureMirrored(this)) {
                // The arrow points the way the mirrored bar goes.
                painter.save();
                // Flips about the picture's own middle, so it keeps its place. With x = 3 and
                // width 16 the shift is 22: the left edge 3 lands on 19 and the right edge 19 on
                // 3.
                painter.translate(2 * x + images->Width(), 0);
                painter.scale(-1, 1);
                images->Draw(painter, x, y, m_imageIndex);
                painter.restore();
            } else {
                images->Draw(painter, x, y, m_imageIndex);
            }
        }
    } catch (...) {
        // A failed paint leaves the button as drawn so far.
    }
}

void TZTToolbarArrowButton::paintEvent(QPaintEvent* event)
{
    TZTToolbarButton::paintEvent(event);
    QPainter painter(this);
    const QColor color = isEnabled() ? QColor(Qt::black) : ControlColorToQColor(0xBAC7C9);
    // In the usual 13 x 22 part the corners are (4, 10), (8, 10) and (6, 12).
    const int cx = width() / 2 - 2;
    const int cy = height() / 2 - 1;
    const QPoint triangle[] = {{cx, cy}, {cx + 4, cy}, {cx + 2, cy + 2}};
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawPolygon(triangle, 3);
}

void TZTToolbarArrowButton::popupMenu()
{
    auto* split = qobject_cast<TZTToolbarDropDownButton*>(parentWidget());
    if (!split || !DropDownMenu) {
        TZTToolbarButton::popupMenu();
        return;
    }
    QPoint at = split->mapToGlobal(QPoint(0, split->height()));
    if (DropDownMenu->layoutDirection() == Qt::RightToLeft)
        at.rx() += width() + x();
    setHot(false);
    DropDownMenu->popup(at);
}

TZTToolbarDropDownButton::TZTToolbarDropDownButton(QWidget* parent)
    : QWidget(parent),
      m_main(new TZTToolbarButton(this)),
      m_arrow(new TZTToolbarArrowButton(this))
{
    // Not sized as a button, because the common width would leave no room for the arrow part.
    setProperty(kToolButtonProperty, false);
    // The click is passed on with the split button as sender, so handlers do not see the inner
    // part.
    m_main->OnClick = [this](QObject*) { Fire(OnClick, this); };
    resize(35, 22);
}

void TZTToolbarDropDownButton::SetAlignRight(bool alignRight)
{
    setProperty(kAlignRightProperty, alignRight);
    if (auto* bar = qobject_cast<TZTToolBar*>(parentWidget()))
        bar->ArrangeButtons();
}

void TZTToolbarDropDownButton::resizeEvent(QResizeEvent*)
{
    // The main part overlaps the 13-pixel arrow part by one pixel.
    constexpr int arrowWidth = 13;
    // At the default width of 35 the main part takes 0 to 22, as wide as a single button, and the
    // arrow starts at 22.
    m_main->setGeometry(0, 0, width() - arrowWidth + 1, height());
    m_arrow->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
}

void TZTToolbarDropDownButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling a part explicitly outlasts the parent's own enabling in Qt, so the same call
        // must also enable it again.
        m_main->setEnabled(isEnabled());
        m_arrow->setEnabled(isEnabled());
    }
}

} // namespace albumen
