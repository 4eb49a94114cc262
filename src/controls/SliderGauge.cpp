/*
 * Paints the edit's value as a bar and turns mouse positions on the bar back into values. The
 * gauge keeps no value of its own: painting reads it from the edit, and a press or drag writes it
 * back through SetValue. Both directions share RangeMin and Range.
 */
#include "controls/SliderGauge.h"

#include "controls/ControlColors.h"
#include "controls/JvxSliderSpinEdit.h"
#include "foundation/text/Numbers.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace albumen {

TSliderGauge::TSliderGauge(TJvxSliderSpinEdit* edit) : QWidget(edit), m_edit(edit)
{
}

double TSliderGauge::RangeMin() const
{
    if (m_edit->GaugeMinValue == 0 && m_edit->GaugeMaxValue == 0)
        return m_edit->MinValue();
    return m_edit->GaugeMinValue;
}

// The fallback of 100 keeps the result above zero, so FillEnd and paintEvent can divide by it.
double TSliderGauge::Range() const
{
    double range = m_edit->GaugeMaxValue - m_edit->GaugeMinValue;
    if (m_edit->GaugeMinValue == 0 && m_edit->GaugeMaxValue == 0)
        range = m_edit->MaxValue() - m_edit->MinValue();
    return range > 0 ? range : 100;
}

// With width 101, minimum 0 and range 100, the value 50 gives 50 * 100 / 100 + 1 = 51; the value
// 100 would give 101 and is cut to 100.
int TSliderGauge::FillEnd(double value, double min, double range, int width)
{
    const int w = width - 1;
    return std::min(w, RoundHalfEvenToInt((value - min) * w / range + 1));
}

double TSliderGauge::ValueAt(int x) const
{
    // Gauges up to two pixels wide leave here, which keeps the divisor below positive.
    if (x <= 1 || width() <= 2)
        return RangeMin();
    double value = RangeMin() + Range() * x / (width() - 2);
    // Snapping counts from 0, not from RangeMin: with a step of 5, 51 becomes 10 * 5 = 50.
    if (m_edit->IncrementGauge > 0)
        value = RoundHalfEven(value / m_edit->IncrementGauge) * m_edit->IncrementGauge;
    return value;
}

void TSliderGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_edit->palette().color(QPalette::Base));
    const double min = RangeMin();
    const double range = Range();
    const double max = min + range;
    const double value = m_edit->Value();
    const double centre = m_edit->GaugeAroundCenter;
    // The centre must lie strictly inside the range; this keeps both divisors of the centred
    // fraction above zero.
    const bool centred = centre > min && centre < max;
    const int p = FillEnd(value, min, range, width());
    double f = (value - min) * 256 / range + 1;
    if (centred) {
        f = value >= centre ? (value - centre) * 256 / (max - centre) + 1
                            : (centre - value) * 256 / (centre - min) + 1;
    }
    // The share of the way from BeginColor to EndColor in 256ths. For 0 .. 100 the value 50 gives
    // 129; with the centre at 50, 75 gives 129 as well, as each side has its own scale.
    const int fraction = std::clamp(RoundHalfEvenToInt(f), 0, 256);
    const QColor begin = ControlColorToQColor(BeginColor, palette(), SystemColorScheme::Palette);
    const QColor end = ControlColorToQColor(EndColor, palette(), SystemColorScheme::Palette);
    const auto mix = [&](int a, int b) { return a + (b - a) * fraction / 256; };
    const QColor fill(mix(begin.red(), end.red()), mix(begin.green(), end.green()),
        mix(begin.blue(), end.blue()));
    if (!centred) {
        if (p > 0)
            painter.fillRect(QRect(0, 0, p, height()), fill);
    } else {
        const int c = FillEnd(centre, min, range, width());
        if (value != centre)
            painter.fillRect(
                QRect(QPoint(std::min(c, p), 0), QPoint(std::max(c, p), height() - 1)), fill);
        // The centre mark is drawn after the fill, which includes column c, and is all that shows
        // when the value equals the centre.
        painter.fillRect(QRect(c, 0, 1, height()), ControlColorToQColor(clWindowFrame, palette()));
    }
    painter.setPen(ControlColorToQColor(clBtnFace, palette()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TSliderGauge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_edit->setFocus(Qt::MouseFocusReason);
    m_edit->deselect();
    // The pressed button is already part of buttons(), so the move handler sets the value for a
    // plain click too.
    mouseMoveEvent(event);
}

void TSliderGauge::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_edit->GaugeHeight() != 0) {
        m_edit->SetValue(ValueAt(event->position().toPoint().x() + 1));
        update();
    }
}

void TSliderGauge::mouseReleaseEvent(QMouseEvent*)
{
    if (m_edit->AutoSelect())
        m_edit->selectAll();
}

} // namespace albumen
