/*
 * Converts between numbers and the text that edit fields show, plus one scaling helper for
 * integers. The floating-point pair goes through ControlLocale, so text written with the user's
 * decimal separator can be read back; the integer and hexadecimal pairs work on plain digits and
 * ignore the locale. Both integer readers hand their digits to readDigits, which limits the range.
 * Unreadable text comes back as an empty optional, so callers can tell it from a real 0.
 */
#include "controls/ControlNumbers.h"

#include "foundation/text/Numbers.h"

#include <climits>
#include <cmath>

namespace albumen {
namespace {

// Held in 64 bits so that kIntMax + 1 and the negation of a magnitude cannot overflow.
constexpr std::int64_t kIntMin = INT_MIN;
constexpr std::int64_t kIntMax = INT_MAX;
constexpr std::int64_t kHexMax = 0xFFFFFFFFLL;

// Digits of the given base with overflow noticed: past `limit` the value sticks there.
std::optional<std::int64_t> readDigits(QStringView digits, int base, std::int64_t limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Once past the limit the value stops growing, which keeps it far from 64-bit overflow,
        // yet the remaining characters are still checked: a long number ending in "x" gives none,
        // not the limit.
        if (value <= limit)
            value = value * base + digit;
    }
    return std::min(value, limit);
}

} // namespace

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t quotient = product / denominator;
    // The rounding direction comes from the signs of product and denominator because the quotient
    // may be 0: -1 x 1 / 2 gives quotient 0 and remainder -1, and ends as -1.
    const std::int64_t remainder = product % denominator;
    // Halves and above move away from zero.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<std::int64_t>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (quotient < kIntMin || quotient > kIntMax)
        return -1;
    return static_cast<int>(quotient);
}

QLocale ControlLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QString FormatControlFloat(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 18);
    if (!std::isfinite(value))
        return ControlLocale().toString(value);
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (std::fabs(scaled) < 1e15) {
        const double rounded = std::nearbyint(scaled);
        // With 2 decimals 0.125 becomes 12.5, then 12, and shows as 0.12. A zero result is
        // replaced by 0.0 so that -0.001 does not keep its minus sign.
        value = rounded == 0 ? 0.0 : rounded / scale;
    }
    return ControlLocale().toString(value, 'f', decimals);
}

QString FormatControlInteger(double value)
{
    return QString::number(RoundHalfEven(value));
}

QString FormatControlHex(double value)
{
    std::int64_t rounded = RoundHalfEven(value);
    if (rounded < 0)
        rounded &= 0xFFFFFFFFLL;
    return QString::number(rounded, 16).toUpper();
}

std::optional<double> ParseControlFloat(const QString& text)
{
    bool ok = false;
    const double value = ControlLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ParseControlInteger(const QString& text)
{
    QStringView rest = QStringView(text).trimmed();
    if (rest.startsWith(u'$'))
        return ParseControlHex(rest.toString());
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    // The limit is one above INT_MAX so that "-2147483648" keeps its full magnitude; without the
    // sign the same digits are cut to 2147483647. A lone sign leaves no digits and gives none.
    const auto magnitude = readDigits(rest, 10, kIntMax + 1);
    if (!magnitude)
        return std::nullopt;
    return negative ? std::max(-*magnitude, kIntMin) : std::min(*magnitude, kIntMax);
}

std::optional<std::int64_t> ParseControlHex(const QString& text)
{
    QStringView rest = QStringView(text).trimmed();
    if (rest.startsWith(u'$'))
        rest = rest.mid(1);
    return readDigits(rest, 16, kHexMax);
}

} // namespace albumen
