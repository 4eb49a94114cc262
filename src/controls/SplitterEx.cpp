/*
 * Resizes the panel beside it, by dragging or by a button in its middle that collapses and reopens
 * the panel. The panel is found by position, on the side m_align names, and moveTo makes the size
 * changes, with one set of limits for drags and another for the rest. A press pins the panel and
 * its starting size, moves resize it, and the release settles the state and fires the events.
 * m_restoreSize keeps the size to reopen to, while m_maximized and m_minimized tell how the panel
 * stands.
 */
#include "controls/SplitterEx.h"

#include "controls/ControlColors.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace albumen {

TSplitterEx::TSplitterEx(QWidget* parent) : QWidget(parent)
{
    resize(10, 100);
    // Without tracking, move events come only while a button is held, and the hover cursor and the
    // hot button would not follow the pointer.
    setMouseTracking(true);
}

// Horizontal describes the bar itself: it lies between upper and lower panels, so heights change
// and drags count along y.
bool TSplitterEx::IsHorizontal() const
{
    return m_align == TSplitterAlign::alTop || m_align == TSplitterAlign::alBottom;
}

void TSplitterEx::SetAlign(TSplitterAlign align)
{
    m_align = align;
    update();
}

void TSplitterEx::SetAllowDrag(bool allow)
{
    m_allowDrag = allow;
    // The pointer may already rest on the splitter, and no move event would then come to correct
    // the cursor.
    const QPoint cursorAt = mapFromGlobal(QCursor::pos());
    if (rect().contains(cursorAt))
        setCursor(HitTest(cursorAt) == HitResult::Button
                ? ButtonCursor
                : (HitTest(cursorAt) == HitResult::Drag
                        ? (IsHorizontal() ? Qt::SizeVerCursor : Qt::SizeHorCursor)
                        : Qt::ArrowCursor));
}

// A width of 0 leaves ButtonRect empty, so there is neither a button to draw nor one to hit.
void TSplitterEx::SetButtonWidth(int width)
{
    m_buttonWidth = std::max(0, width);
    update();
}

void TSplitterEx::SetShowButton(bool show)
{
    m_showButton = show;
    update();
}

void TSplitterEx::SetAutoHighlightColor(bool automatic)
{
    // While this is on, drawButton recalculates ButtonHighlightColor at each paint and overwrites
    // an assigned colour. Switching it off stores a fixed colour, so a colour of one's own has to
    // be assigned after this call.
    m_autoHighlight = automatic;
    if (!automatic)
        ButtonHighlightColor = 16764879;
    update();
}

// Looks one pixel beyond the splitter's edge for the first enabled, unhidden sibling that covers
// that point. An alLeft splitter at x = 200 probes x = 199, level with its own top. The result is
// null without a parent or a match, and callers must expect that.
QWidget* TSplitterEx::FindNeighbour() const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    const QRect g = geometry();
    QPoint probe;
    switch (m_align) {
    case TSplitterAlign::alTop:
        probe = QPoint(g.left(), g.top() - 1);
        break;
    case TSplitterAlign::alBottom:
        probe = QPoint(g.left(), g.bottom() + 1);
        break;
    case TSplitterAlign::alLeft:
        probe = QPoint(g.left() - 1, g.top());
        break;
    case TSplitterAlign::alRight:
        probe = QPoint(g.right() + 1, g.top());
        break;
    }
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == this || widget->isWindow() || widget->isHidden()
            || !widget->isEnabled())
            continue;
        // An alLeft panel at x = 0 with no width has its splitter at x = 0 too, and the probe
        // falls on x = -1. Moving the left edge of the copied bounds to -1 makes that pixel belong
        // to the panel, so a collapsed panel can be found and reopened.
        QRect bounds = widget->geometry();
        // A collapsed panel of no width or height still counts as one pixel.
        if (bounds.width() == 0)
            bounds.setLeft(bounds.left() - 1);
        if (bounds.height() == 0)
            bounds.setTop(bounds.top() - 1);
        if (bounds.contains(probe))
            return widget;
    }
    return nullptr;
}

int TSplitterEx::NeighbourSize(const QWidget* neighbour) const
{
    return IsHorizontal() ? neighbour->height() : neighbour->width();
}

// Sets the neighbour's height or width and closes the gap between the two. Drags obey MinDragSize
// and MaxDragSize, where a maximum of 0 or less means no upper limit; other calls obey MinSize
// only. Callers use this by passing -3000 to mean as small as allowed.
void TSplitterEx::moveTo(QWidget* neighbour, int size, bool userDrag)
{
    if (!neighbour)
        return;
    if (userDrag) {
        size = std::max(size, MinDragSize);
        if (MaxDragSize > 0)
            size = std::min(size, MaxDragSize);
    } else {
        size = std::max(size, MinSize);
    }
    // The minimums themselves may be negative, a size may not.
    size = std::max(size, 0);
    const bool inLayout = neighbour->parentWidget() && neighbour->parentWidget()->layout();
    if (IsHorizontal()) {
        // A fixed size is needed here because the layout would undo a plain resize at its next
        // pass.
        if (inLayout)
            neighbour->setFixedHeight(size);
        else
            neighbour->resize(neighbour->width(), size);
    } else {
        if (inLayout)
            neighbour->setFixedWidth(size);
        else
            neighbour->resize(size, neighbour->height());
    }
    // In a layout the splitter moves with the layout, at once, so that the next lookup
    // of the neighbour sees the new geometry; without one it follows its panel itself.
    if (inLayout) {
        neighbour->parentWidget()->layout()->activate();
    } else {
        const QRect n = neighbour->geometry();
        switch (m_align) {
        case TSplitterAlign::alLeft:
            // QRect::right() is the last pixel inside: a panel at x = 0 with width 200 ends at
            // 199, and the splitter goes to 200.
            move(n.right() + 1, y());
            break;
        case TSplitterAlign::alRight:
            neighbour->move(geometry().right() + 1, n.y());
            break;
        case TSplitterAlign::alTop:
            move(x(), n.bottom() + 1);
            break;
        case TSplitterAlign::alBottom:
            neighbour->move(n.x(), geometry().bottom() + 1);
            break;
        }
    }
}

// A negative m_restoreSize means not measured yet. The first show that finds a neighbour stores
// its size, so a later restore has one to go back to; after that, collapsing and dragging keep it
// current.
void TSplitterEx::rememberRestoreSize()
{
    if (m_restoreSize < 0) {
        if (QWidget* neighbour = FindNeighbour())
            m_restoreSize = NeighbourSize(neighbour);
    }
}

void TSplitterEx::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rememberRestoreSize();
}

// Maximized means that the neighbour is collapsed to MinSize. Without a neighbour neither the
// state nor the events change. The flag is set before the event fires, so a handler already sees
// the new state.
void TSplitterEx::SetMaximized(bool maximized)
{
    if (maximized == m_maximized)
        return;
    QWidget* neighbour = FindNeighbour();
    if (!neighbour)
        return;
    if (maximized) {
        // Coming from the minimized state, the present size is not one to return to, so the
        // m_restoreSize stored earlier is kept.
        if (m_minimized)
            m_minimized = false;
        else
            m_restoreSize = NeighbourSize(neighbour);
        moveTo(neighbour, -3000, false);
        m_maximized = true;
        Fire(OnMaximize, this);
    } else {
        moveTo(neighbour, m_restoreSize, false);
        m_maximized = false;
        Fire(OnRestore, this);
    }
    update();
}

// The counterpart of SetMaximized; entering one state clears the other, and both share
// m_restoreSize.
void TSplitterEx::SetMinimized(bool minimized)
{
    if (minimized == m_minimized)
        return;
    QWidget* neighbour = FindNeighbour();
    if (!neighbour)
        return;
    if (minimized) {
        if (m_maximized)
            m_maximized = false;
        else
            m_restoreSize = NeighbourSize(neighbour);
        // The 3000 passes moveTo uncut, as MaxDragSize counts only for drags.
        const bool grows = m_align == TSplitterAlign::alTop || m_align == TSplitterAlign::alRight;
        moveTo(neighbour, grows ? 3000 : -3000, false);
        m_minimized = true;
        Fire(OnMinimize, this);
    } else {
        moveTo(neighbour, m_restoreSize, false);
        m_minimized = false;
        Fire(OnRestore, this);
    }
    update();
}

// The button is centred along the bar and stays one pixel inside its edges. A bar 300 wide and 10
// high with a button width of 100 gives x = 100, y = 1 and a size of 100 by 8.
QRect TSplitterEx::ButtonRect() const
{
    if (m_buttonWidth <= 0)
        return {};
    QRect button;
    if (IsHorizontal())
        button = QRect((width() - m_buttonWidth) / 2, 1, m_buttonWidth, height() - 2);
    else
        button = QRect(1, (height() - m_buttonWidth) / 2, width() - 2, m_buttonWidth);
    button = button.intersected(rect().adjusted(1, 1, -1, -1));
    // The bevel takes 3 pixels from both long sides: a height of 8 shrinks to 2. A bar only 8
    // thick has 6 left before this and 0 after it, so the rectangle is empty and the button is
    // gone for painting and hit testing alike.
    if (Beveled)
        button = IsHorizontal() ? button.adjusted(0, 3, 0, -3) : button.adjusted(3, 0, -3, 0);
    return button;
}

TSplitterEx::HitResult TSplitterEx::HitTest(const QPoint& point) const
{
    const QRect button = ButtonRect();
    if (!button.isEmpty()) {
        // Only the position along the bar counts, so the margins beside the button belong to it
        // over the full thickness.
        const bool onButton = IsHorizontal()
            ? point.x() >= button.left() && point.x() <= button.right()
            : point.y() >= button.top() && point.y() <= button.bottom();
        if (onButton)
            return HitResult::Button;
    }
    // The button is tested first, so a press on it does not start a drag. With the button shown, a
    // collapsed panel cannot be dragged open, only reopened by the button or by code.
    if (!m_allowDrag || (m_showButton && m_maximized))
        return HitResult::None;
    return HitResult::Drag;
}

void TSplitterEx::setHot(bool hot)
{
    // Mouse moves call this constantly; the comparison limits repaints to real changes.
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void TSplitterEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const HitResult hit = HitTest(event->position().toPoint());
    // Global coordinates are needed because the splitter itself can move during the drag, which
    // would shift local ones under a resting pointer.
    m_pressPoint = event->globalPosition().toPoint();
    if (hit == HitResult::Button) {
        m_buttonPressed = true;
        // Dragging needs a neighbour to start; the button press is recorded even without one, and
        // SetMaximized then does nothing.
        m_neighbour = FindNeighbour();
    } else if (hit == HitResult::Drag && m_allowDrag) {
        m_neighbour = FindNeighbour();
        if (m_neighbour) {
            m_dragging = true;
            m_dragStartSize = NeighbourSize(m_neighbour);
        }
    }
}

void TSplitterEx::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && m_neighbour) {
        const QPoint delta = event->globalPosition().toPoint() - m_pressPoint;
        // The size is worked out from the start of the drag, not from the previous move, so a
        // pointer that overshoots a limit has to come back to the same spot before the size
        // changes again. From 200, a move of 30 to the right gives 230 for alLeft and 170 for
        // alRight.
        int change = IsHorizontal() ? delta.y() : delta.x();
        if (m_align == TSplitterAlign::alRight || m_align == TSplitterAlign::alBottom)
            change = -change;
        moveTo(m_neighbour, m_dragStartSize + change, true);
        return;
    }
    // Cursor and highlight stay as they are until the button is released.
    if (m_buttonPressed)
        return;
    const HitResult hit = HitTest(event->position().toPoint());
    switch (hit) {
    case HitResult::Button:
        setCursor(ButtonCursor);
        break;
    case HitResult::Drag:
        setCursor(IsHorizontal() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        break;
    case HitResult::None:
        setCursor(Qt::ArrowCursor);
        break;
    }
    setHot(hit == HitResult::Button);
}

void TSplitterEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    unsetCursor();
    if (m_buttonPressed) {
        m_buttonPressed = false;
        const QPoint release = event->globalPosition().toPoint();
        // HitTest ignores the position across the bar, so this distance is what tells a click from
        // a press that was pulled away: up to 5 pixels still count. Sliding along the bar is
        // allowed as long as the release is on the button.
        const int across
            = IsHorizontal() ? release.y() - m_pressPoint.y() : release.x() - m_pressPoint.x();
        if (HitTest(event->position().toPoint()) == HitResult::Button && std::abs(across) <= 5)
            SetMaximized(!m_maximized);
    } else if (m_dragging) {
        m_dragging = false;
        if (m_neighbour) {
            const int size = NeighbourSize(m_neighbour);
            const bool wasMaximized = m_maximized;
            // A drag that ends at MinSize or below counts as collapsing. With MinSize 30 and a
            // size of 20, the panel is set to 30 and m_restoreSize keeps the earlier open size.
            // Any larger size becomes the new restore size. The events fire only when the state
            // differs from the one before the drag.
            m_maximized = MinSize >= size;
            if (m_maximized) {
                moveTo(m_neighbour, MinSize, false);
                if (!wasMaximized)
                    Fire(OnMaximize, this);
            } else {
                m_restoreSize = size;
                if (wasMaximized)
                    Fire(OnRestore, this);
            }
        }
    }
    update();
}

void TSplitterEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget would treat the second press of a double click as an ordinary press. Dropped here,
    // it leaves m_buttonPressed false, so the second release does not toggle the panel back.
    event->accept(); // swallowed
}

void TSplitterEx::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // During a drag the pointer may run ahead of the splitter, and the resize cursor has to stay.
    if (!m_dragging) {
        setHot(false);
        unsetCursor();
    }
}

void TSplitterEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (DefaultDraw) {
        const QColor shadow = ControlColorToQColor(clBtnShadow, palette());
        const QColor highlight = ControlColorToQColor(clBtnHighlight, palette());
        // Leaves a gap for the button: with a width of 300 and a button of 100, half is 52 and the
        // lines run from 0 to 97 and from 203 to 299. The highlight line lies one pixel beside the
        // shadow line, which gives an engraved groove.
        const int half = m_buttonWidth / 2 + 2;
        if (IsHorizontal()) {
            const int y = height() / 2;
            const int mid = width() / 2;
            for (int pass = 0; pass < 2; ++pass) {
                painter.setPen(pass == 0 ? shadow : highlight);
                painter.drawLine(0, y + pass, mid - half - 1, y + pass);
                painter.drawLine(mid + half + 1, y + pass, width() - 1, y + pass);
            }
        } else {
            const int x = width() / 2;
            const int mid = height() / 2;
            for (int pass = 0; pass < 2; ++pass) {
                painter.setPen(pass == 0 ? shadow : highlight);
                painter.drawLine(x + pass, 0, x + pass, mid - half - 1);
                painter.drawLine(x + pass, mid + half + 1, x + pass, height() - 1);
            }
        }
    } else if (OnPaint) {
        FireGuarded([&] { OnPaint(this, painter); });
    }
    // The button comes last so that it covers whatever OnPaint has drawn.
    drawButton(painter);
}

void TSplitterEx::drawButton(QPainter& painter)
{
    const QRect button = ButtonRect();
    if (button.isEmpty() || (!m_showButton && m_buttonWidth == 0))
        return;
    const QPalette& pal = palette();
    if (m_autoHighlight) {
        const QColor caption = ControlColorToQColor(clActiveCaption, pal);
        const QColor face = ControlColorToQColor(clBtnFace, pal);
        // Goes 180/255 of the way from the caption colour to the button face: from 0 to 240 gives
        // 169.
        const auto channel = [](int c, int f) { return c + (f - c) * 180 / 255; };
        ButtonHighlightColor = QColorToControlColor(QColor(channel(caption.red(), face.red()),
            channel(caption.green(), face.green()), channel(caption.blue(), face.blue())));
    }
    const QColor outline = ControlColorToQColor(ButtonColor, pal);
    QColor fill = outline;
    if (m_hot && ButtonHighlightColor != clNone)
        fill = ControlColorToQColor(ButtonHighlightColor, pal);
    // Drawn off-screen, then copied in one piece.
    QImage picture(button.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(fill);
    QPainter p(&picture);
    p.setPen(outline);
    p.drawRect(0, 0, button.width() - 1, button.height() - 1);
    const bool horizontal = IsHorizontal();
    const int length = horizontal ? button.width() : button.height();
    const int thickness = horizontal ? button.height() : button.width();
    int inner = 0;
    if (DrawButtonArrow) {
        // An odd base lets each row grow by one pixel on either side of the tip. A thickness of 8
        // gives n = 7 and 4 rows of 1, 3, 5 and 7 pixels.
        int n = thickness;
        if (n % 2 == 0)
            --n;
        n = std::max(1, n);
        // Arrows point at the neighbour, or away from it while collapsed.
        bool towardsStart = m_align == TSplitterAlign::alTop || m_align == TSplitterAlign::alLeft;
        if (m_maximized)
            towardsStart = !towardsStart;
        const QColor arrow = ControlColorToQColor(ArrowColor, pal);
        const int rows = (n + 1) / 2;
        for (int end = 0; end < 2; ++end) {
            // Both arrows keep 5 pixels from the ends: with a length of 100 and 4 rows they cover
            // 5 to 8 and 91 to 94.
            const int start = end == 0 ? 4 + 1 : length - 4 - 1 - rows;
            for (int r = 0; r < rows; ++r) {
                // Row r counted from the tip: 1, 3, 5 ... pixels; the base is 2n - 1 long
                // when it fits, else as wide as the button allows.
                const int span = std::min(2 * r + 1, thickness);
                // Row 0 is the tip; it lies at start when towardsStart holds, otherwise at start +
                // rows - 1.
                const int along = towardsStart ? start + r : start + rows - 1 - r;
                const int acrossStart = (thickness - span) / 2;
                if (horizontal)
                    p.fillRect(QRect(along, acrossStart, 1, span), arrow);
                else
                    p.fillRect(QRect(acrossStart, along, span, 1), arrow);
            }
        }
        // The space at each end that the texture leaves to the arrow, 12 for 4 rows; it stays 0
        // without arrows.
        inner = 4 + rows + 4;
    }
    if (length > 2 && thickness > 2) {
        const QColor texture1 = ControlColorToQColor(TextureColor1, pal);
        const QColor texture2 = ControlColorToQColor(TextureColor2, pal);
        // Pairs of lines with one free pixel between them, laid from the far end. With a length of
        // 100 and inner 12, along runs 85, 82 and so on down to 16.
        for (int along = length - 1 - inner - 2; along > inner + 1; along -= 3) {
            if (horizontal) {
                p.fillRect(QRect(along, 2, 1, thickness - 2), texture1);
                p.fillRect(QRect(along - 1, 2, 1, thickness - 2), texture2);
            } else {
                p.fillRect(QRect(2, along, thickness - 2, 1), texture1);
                p.fillRect(QRect(2, along - 1, thickness - 2, 1), texture2);
            }
        }
    }
    // Painting on the image has to be finished before the image is drawn elsewhere.
    p.end();
    painter.drawImage(button.topLeft(), picture);
}

} // namespace albumen
