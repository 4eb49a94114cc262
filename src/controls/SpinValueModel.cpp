/*
 * Converts between a spin edit's text and its number, and works out the steps. The model holds
 * only settings, not the value: callers pass the text or number in and get the new one back.
 * Format does not clamp, so callers that need the limits apply Clamp first, as SwitchValueType
 * does.
 */
#include "controls/SpinValueModel.h"

#include "controls/ControlNumbers.h"
#include "foundation/text/Numbers.h"

#include <cmath>

namespace albumen {

void TSpinValueModel::SetDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, -1, 6);
}

double TSpinValueModel::Clamp(double value) const
{
    if (MinValue == MaxValue)
        return value;
    // std::clamp needs its bounds in order, so limits given the wrong way round are swapped here.
    return std::clamp(value, std::min(MinValue, MaxValue), std::max(MinValue, MaxValue));
}

QString TSpinValueModel::Format(double value) const
{
    QString text;
    switch (ValueType) {
    case TValueType::vtFloat:
        text = FormatControlFloat(value, std::max(0, m_decimals));
        break;
    case TValueType::vtHex:
        text = FormatControlHex(value);
        break;
    case TValueType::vtInteger:
        text = FormatControlInteger(value);
        break;
    }
    return text + ValueAdd;
}

double TSpinValueModel::Parse(const QString& text) const
{
    QString number = text;
    if (!ValueAdd.isEmpty()) {
        number.clear();
        for (const QChar c : text) {
            // isDigit also accepts digits of other scripts, hence the ASCII test. With the unit "
            // mm", "12.5 mm" is read as "12.5".
            if (c.unicode() < 128 && (c.isDigit() || QStringLiteral("$+,-.").contains(c)))
                number += c;
        }
    }
    switch (ValueType) {
    case TValueType::vtFloat:
        if (const auto value = ParseControlFloat(number))
            return *value;
        return MinValue;
    case TValueType::vtHex:
        if (const auto value = ParseControlHex(QStringLiteral("$") + number.trimmed()))
            return static_cast<double>(*value);
        break;
    case TValueType::vtInteger:
        if (const auto value = ParseControlInteger(number))
            return static_cast<double>(*value);
        break;
    }
    return std::trunc(MinValue);
}

// Apart from the decimal separator and the exponent letter, which may occur once each, the text is
// not looked at; whether the whole reads as a number is left to Parse.
bool TSpinValueModel::AcceptsChar(QChar c, const QString& text) const
{
    if (c.unicode() < 32)
        return true;
    if (c == u'+' || c == u'-' || (c >= u'0' && c <= u'9'))
        return true;
    if (ValueType == TValueType::vtFloat) {
        const QString separator = ControlLocale().decimalPoint();
        if (QString(c) == separator && !text.contains(separator))
            return true;
        if ((c == u'E' || c == u'e') && !text.toUpper().contains(u'E'))
            return true;
    }
    if (ValueType == TValueType::vtHex)
        return (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    return false;
}

double TSpinValueModel::StepBy(double value, int direction) const
{
    return Clamp(value + (direction >= 0 ? Increment : -Increment));
}

// Only the limit ahead is checked. With a maximum of 100 and an increment of 10, 93 goes to 100. A
// direction of 0 counts as up.
double TSpinValueModel::SlideStep(double value, int direction) const
{
    if (MinValue == MaxValue)
        return value + (direction >= 0 ? Increment : -Increment);
    if (direction >= 0)
        return value >= MaxValue - Increment ? MaxValue : value + Increment;
    return value <= MinValue + Increment ? MinValue : value - Increment;
}

QString TSpinValueModel::SwitchValueType(TValueType type, const QString& text)
{
    // The text must be read before ValueType changes. Going from decimal to integer, "2.5" is read
    // as 2.5 and written as "2", and an increment of 0.25 rounds to 0 and becomes 1.
    const double value = Parse(text);
    ValueType = type;
    if (type != TValueType::vtFloat) {
        Increment = static_cast<double>(RoundHalfEven(Increment));
        if (Increment == 0)
            Increment = 1;
    }
    return Format(Clamp(value));
}

} // namespace albumen
