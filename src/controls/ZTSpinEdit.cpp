/*
 * Keeps a number field, its unit suffix and its up-down pair in step. Arrow clicks arrive at Step,
 * which asks the model for the next value and then raises the events. Changes of unit or decimals
 * read the value first, reconfigure the model and show the same number again. Resizing and
 * alignment changes both lead to placeUpDown, which positions the buttons and reserves room for
 * them in the text margins.
 */
#include "controls/ZTSpinEdit.h"

#include "controls/ZTUpDown.h"
#include "foundation/ui/UnitWords.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QApplication>
#include <QStyle>

namespace albumen {

TZTSpinEdit::TZTSpinEdit(QWidget* parent) : TCustomSpinEdit(parent), m_upDown(new TZTUpDown(this))
{
    setMinimumHeight(MinimumFieldHeight());
    m_upDown->OnClick = [this](QObject*, TUDBtnType button) {
        if (CanFocus() && focusPolicy() != Qt::NoFocus)
            setFocus(Qt::OtherFocusReason);
        Step(button == TUDBtnType::btNext ? 1 : -1);
    };
    placeUpDown();
}

void TZTSpinEdit::SetMeasure(int measure)
{
    if (measure == m_measure)
        return;
    // The number is kept, not converted: 10 shown in millimetres becomes 10 in centimetres. It has
    // to be read before the model's settings change.
    const double value = Value();
    m_measure = measure;
    if (measure == -1) {
        m_model.ValueAdd.clear();
        m_model.SetDecimals(2);
    } else {
        // A measure outside the range from pixels to points, other than -1, gets a single space as
        // its suffix and is treated as a decimal number.
        m_model.ValueAdd = measure >= LengthUnitPixels && measure <= LengthUnitPoints
            ? UnitSuffix(static_cast<UnitWord>(measure))
            : QStringLiteral(" ");
        m_model.ValueType
            = measure == LengthUnitPixels ? TValueType::vtInteger : TValueType::vtFloat;
        m_model.SetDecimals(measure == LengthUnitPixels ? 0 : 2);
    }
    m_model.Increment = 1;
    Reshow(value);
}

double TZTSpinEdit::ValueAsMM() const
{
    return ConvertToMM(m_measure, 0, Value());
}

void TZTSpinEdit::SetDecimal(int decimals)
{
    if (decimals == m_model.Decimals())
        return;
    const double value = Value();
    m_model.SetDecimals(std::max(0, decimals));
    Reshow(value);
}

void TZTSpinEdit::SetAlignment(Qt::Alignment alignment)
{
    setAlignment(alignment);
    placeUpDown();
}

void TZTSpinEdit::Step(int direction)
{
    if (isReadOnly()) {
        Refuse();
        return;
    }
    // OnSpin fires after the new value is set, so its handler reads the result of the step. The
    // top or bottom click event follows once the quiet section has ended.
    ChangeQuietly([&] {
        SetValue(m_model.StepBy(Value(), direction));
        Fire(OnSpin, this);
    });
    Fire(direction >= 0 ? OnTopClick : OnBottomClick, this);
}

void TZTSpinEdit::EnterPressed()
{
    switch (EnterBehaviour) {
    case TEnterBehaviour::ebNone:
        break;
    case TEnterBehaviour::ebTab:
        focusNextChild();
        break;
    case TEnterBehaviour::ebExit:
        SetValue(Value());
        break;
    case TEnterBehaviour::ebHighlight:
        SetValue(Value());
        selectAll();
        break;
    }
}

// With a system font 16 high and a field font 20 high the result is 4 + 16 / 4 + 20 + 1 = 29.
int TZTSpinEdit::MinimumFieldHeight() const
{
    // 4 border heights + the smaller of the system and the field font's height div 4 + the
    // field font's height + 1.
    const int field = fontMetrics().height();
    const int system = QFontMetrics(QApplication::font()).height();
    return 4 * 1 + std::min(system, field) / 4 + field + 1;
}

void TZTSpinEdit::placeUpDown()
{
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool left = alignment() & Qt::AlignRight;
    // In a field 100 wide with buttons 17 wide, they start at 82 and leave one pixel free at the
    // right; right-justified text puts them at 1 instead.
    m_upDown->setGeometry(left ? 1 : this->width() - width - 1, 1, width, height() - 2);
    setTextMargins(left ? width + 1 : 0, 0, left ? 0 : width + 2, 0);
}

void TZTSpinEdit::resizeEvent(QResizeEvent* event)
{
    TCustomSpinEdit::resizeEvent(event);
    placeUpDown();
}

void TZTSpinEdit::changeEvent(QEvent* event)
{
    TCustomSpinEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        setMinimumHeight(MinimumFieldHeight());
    if (event->type() == QEvent::EnabledChange)
        m_upDown->setEnabled(isEnabled());
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Right to left only moves the text and the buttons; the field itself stays left
        // to right.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        // This overwrites the direction, so it was read beforehand. The call sends the same event
        // again, now left to right, and that nested pass changes nothing more.
        setLayoutDirection(Qt::LeftToRight);
        if (rightToLeft)
            SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

} // namespace albumen
