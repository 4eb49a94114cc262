/*
 * Draws one rectangle, ellipse or rounded shape that fills the widget, and reports mouse clicks on
 * it. The setters store a value and call update(), so the painting happens later in paintEvent,
 * which reads shape, colors and opacity afresh. Mouse events go to QWidget first, then to the
 * handlers.
 */
#include "controls/XShape.h"

#include "controls/ControlColors.h"

#include <QMouseEvent>
#include <QPainter>

namespace albumen {

TXShape::TXShape(QWidget* parent) : QWidget(parent)
{
    resize(65, 65);
}

void TXShape::SetShape(TShapeType shape)
{
    m_shape = shape;
    update();
}

void TXShape::SetBrushColor(TColor color)
{
    m_brushColor = color;
    update();
}

void TXShape::SetPenColor(TColor color)
{
    m_penColor = color;
    update();
}

void TXShape::SetOpaque(bool opaque)
{
    m_opaque = opaque;
    // With this attribute Qt no longer clears the background, so paintEvent must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    update();
}

void TXShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_opaque)
        painter.fillRect(rect(), palette().color(QPalette::Window));
    const QColor brush = ControlColorToQColor(m_brushColor, palette());
    const QColor pen = ControlColorToQColor(m_penColor, palette());
    // An invalid color means no fill here, and no outline below.
    painter.setBrush(brush.isValid() ? QBrush(brush) : QBrush(Qt::NoBrush));
    painter.setPen(pen.isValid() ? QPen(pen) : QPen(Qt::NoPen));
    // A one-pixel outline falls one pixel beyond the rectangle's width and height; without this
    // the right and bottom edges would be clipped.
    QRect area = rect().adjusted(0, 0, -1, -1);
    if (m_shape == TShapeType::stSquare || m_shape == TShapeType::stRoundSquare
        || m_shape == TShapeType::stCircle) {
        // At 100x40 the area is 99x39, so side is 39 and x moves to 30.
        const int side = std::min(area.width(), area.height());
        area = QRect(area.x() + (area.width() - side) / 2, area.y() + (area.height() - side) / 2,
            side, side);
    }
    switch (m_shape) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        painter.drawRect(area);
        break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare: {
        const int radius = std::min(area.width(), area.height()) / 8;
        painter.drawRoundedRect(area, radius, radius);
        break;
    }
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        painter.drawEllipse(area);
        break;
    }
}

void TXShape::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Fire(OnClick, this);
}

void TXShape::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    Fire(OnDblClick, this);
}

} // namespace albumen
