/*
 * Turns mouse positions into a value on a slider and draws the handle where that value belongs.
 * Presses and drags go through GaugeJumpPosition into userSet and on to SetPosition, which clamps,
 * repaints and notifies; HandleRect maps the value back to pixels for painting and hit tests.
 * Changes made in code enter at SetPosition and so reach OnChange but not OnUserChange.
 */
#include "controls/ZTGauge.h"

#include "controls/ControlColors.h"
#include "controls/PanelPainting.h"
#include "foundation/text/Numbers.h"

#include <QMouseEvent>
#include <QPainter>

namespace albumen {

int GaugeJumpPosition(int x, int width, int handleSize, int min, int max)
{
    const int half = handleSize / 2;
    const int room = width - handleSize;
    if (max == min || room <= 0)
        return min;
    // The early return also guarantees that the clamp's bounds are in order. With width 150,
    // handle 9 and range 0 to 100, x = 75 gives 71 * 100 / 141 = 50.35, so 50.
    x = std::clamp(x, half, width - half);
    return RoundHalfEvenToInt(static_cast<double>(x - half) * (max - min) / room) + min;
}

int GaugeHandleLeft(int position, int width, int handleSize, int min, int max)
{
    if (max == min)
        return -handleSize / 2;
    const int room = std::max(0, width - handleSize);
    return RoundHalfEvenToInt(static_cast<double>(room) * (position - min) / (max - min))
        - handleSize / 2;
}

TZTGauge::TZTGauge(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    resize(150, 18);
}

void TZTGauge::SetMin(int min)
{
    m_min = min;
    // Pulls the position into the new range, which can fire OnChange; the update below is still
    // needed, since the handle moves even when the value stays.
    SetPosition(m_position);
    update();
}

void TZTGauge::SetMax(int max)
{
    m_max = max;
    SetPosition(m_position);
    update();
}

void TZTGauge::SetPosition(int position)
{
    // Min may exceed Max while the two are set one after the other, and std::clamp needs ordered
    // bounds.
    position = std::clamp(position, std::min(m_min, m_max), std::max(m_min, m_max));
    if (position != m_position) {
        m_position = position;
        update();
        Fire(OnChange, this);
    }
}

void TZTGauge::SetHandleSize(int size)
{
    m_handleSize = std::max(1, size);
    update();
}

QRect TZTGauge::HandleRect() const
{
    const int left = GaugeHandleLeft(m_position, width(), m_handleSize, m_min, m_max);
    // Drawn half a handle further right, so that it sits on the track's ends.
    return QRect(left + m_handleSize / 2, 0, m_handleSize, height());
}

void TZTGauge::userSet(int position)
{
    const int before = m_position;
    SetPosition(position);
    // Mouse moves that leave the value as it was stay silent; otherwise OnChange has already
    // fired.
    if (m_position != before)
        Fire(OnUserChange, this);
}

void TZTGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const int half = m_handleSize / 2;
    painter.fillRect(QRect(half, height() / 2, std::max(0, width() - 2 * half), 1), Qt::black);
    QRect handle = HandleRect();
    const QColor face = ControlColorToQColor(isEnabled() ? clBtnFace : clBtnShadow, palette());
    Frame3D(painter, handle, ControlColorToQColor(clBtnHighlight, palette()),
        ControlColorToQColor(clBtnShadow, palette()), 1);
    painter.fillRect(handle, m_hot && isEnabled() ? face.lighter(110) : face);
}

void TZTGauge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const int x = event->position().toPoint().x();
    if (!HandleRect().contains(event->position().toPoint()))
        userSet(GaugeJumpPosition(x, width(), m_handleSize, m_min, m_max));
    m_dragging = true;
    // Measured from the handle after any jump, so that the drag starts without a shift: a press at
    // 75 jumps to 50, the handle's left is 70, the offset 1, and a move at 75 maps back to 50.
    m_dragOffset = x - (HandleRect().left() + m_handleSize / 2);
}

void TZTGauge::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        userSet(GaugeJumpPosition(
            event->position().toPoint().x() - m_dragOffset, width(), m_handleSize, m_min, m_max));
        return;
    }
    const bool hot = HandleRect().contains(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void TZTGauge::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void TZTGauge::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
}

void TZTGauge::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hot = false;
    update();
}

TZTGaugePopup::TZTGaugePopup(QWidget* parent) : TfmDropDown(parent), m_gauge(new TZTGauge(this))
{
    setObjectName(QStringLiteral("ZTGaugePopup"));
    resize(152, 20);
    m_gauge->setGeometry(1, 1, 150, 18);
}

} // namespace albumen
