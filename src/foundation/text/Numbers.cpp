/*
 * Turns doubles into locale-independent text, rounds them to integers and converts between dates
 * and day numbers. For text, a finite value is first broken into decimal digits and an exponent;
 * rounding, stripping and layout then work on those digits and not on the binary value. NaN and
 * infinities must be filtered out before that step, as each public text function does. Day numbers
 * carry the date in the integer part and the time of day in the size of the fraction, also before
 * the epoch.
 */
#include "foundation/text/Numbers.h"

#include <QTime>

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace albumen {
namespace {

// A finite double as decimal digits d1 d2 ... with value = d1.d2... x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits; // no leading zeros except for the value 0 ("0")
    // The power of ten of the first digit: 123 is held as "123" with exponent 2.
    int exponent = 0;
    bool isZero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

// 17 significant digits identify every double; the stored formats then rounded those
// decimal digits half away from zero, which the helpers below reproduce.
Decimal decompose(double value)
{
    Decimal d;
    // signbit also reports negative zero; the text functions drop the sign again when the digits
    // are all zero.
    d.negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0) {
        d.digits = "0";
        return d;
    }
    char buffer[40];
    // Precision 16 counts digits after the point, which with the one before it makes 17. 125 is
    // written as "1.2500000000000000e+02", giving exponent 2.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 16);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            d.digits += text[i];
    }
    d.exponent = std::stoi(text.substr(e + 1));
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void roundDigits(Decimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    // The value lies below a tenth of the last kept place, so it cannot round up: 0.001 at one
    // decimal has exponent -3 and keep -1.
    if (keep < 0) {
        d.digits = "0";
        d.exponent = 0;
        return;
    }
    // With keep 0 the first digit itself decides: 0.06 at one decimal keeps nothing, rounds up and
    // becomes "1" with exponent -1, which is 0.1.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (!up) {
        if (d.digits.empty()) {
            d.digits = "0";
            d.exponent = 0;
        }
        return;
    }
    // Carries through trailing nines. 9.99 kept to two digits turns "99" into "00", then a leading
    // 1 goes in, the last digit goes out and the exponent rises, giving "10" with exponent 1.
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
        d.digits[static_cast<std::size_t>(i)] = '0';
        --i;
    }
    if (i >= 0) {
        ++d.digits[static_cast<std::size_t>(i)];
    } else {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        if (d.digits.empty())
            d.digits = "1";
        ++d.exponent;
    }
}

Decimal significantDigits(double value, int precision)
{
    Decimal d = decompose(value);
    roundDigits(d, precision);
    return d;
}

void stripTrailingZeros(Decimal& d)
{
    // One digit always stays, so zero remains "0" and mantissaText has a first digit to read.
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
}

// Gives the digit at a power of ten, with zero for places outside the stored digits; fixedText
// relies on this for leading and trailing zeros. For 123, power 1 is index 1, the 2.
char digitAt(const Decimal& d, int power)
{
    const int index = d.exponent - power;
    if (index < 0 || index >= static_cast<int>(d.digits.size()))
        return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

QString specialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

std::string fixedText(Decimal d, int decimals, bool grouped)
{
    // Digits to keep are the integer digits plus the decimals: 123.456 at one decimal keeps 2 + 1
    // + 1 = 4 digits and becomes 123.5. Rounding comes before the sign test, so -0.001 at two
    // decimals prints "0.00".
    roundDigits(d, d.exponent + 1 + decimals);
    std::string out;
    if (d.negative && !d.isZero())
        out += '-';
    // Starting at power 0 or higher puts a "0" before the point for values below one.
    const int top = std::max(d.exponent, 0);
    for (int power = top; power >= 0; --power) {
        out += digitAt(d, power);
        if (grouped && power > 0 && power % 3 == 0)
            out += ',';
    }
    if (decimals > 0) {
        out += '.';
        for (int power = -1; power >= -decimals; --power)
            out += digitAt(d, power);
    }
    return out;
}

std::string mantissaText(const Decimal& d)
{
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1, std::string::npos);
    }
    return out;
}

} // namespace

std::int64_t RoundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // nearbyint follows the current floating-point rounding mode; halves go to even in the default
    // mode.
    const double r = std::nearbyint(value);
    // The limit is 2^63 as a double, one more than INT64_MAX. Clamping must come before the cast,
    // which is undefined for values out of range.
    if (r >= 9.2233720368547758e18)
        return INT64_MAX;
    if (r <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

int RoundHalfEvenToInt(double value)
{
    const std::int64_t r = RoundHalfEven(value);
    if (r > INT_MAX)
        return INT_MAX;
    if (r < INT_MIN)
        return INT_MIN;
    return static_cast<int>(r);
}

QString FloatToStr(double value)
{
    return FloatToGeneral(value, 15);
}

QString FloatToFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return specialText(value);
    decimals = std::clamp(decimals, 0, 18);
    return QString::fromStdString(fixedText(decompose(value), decimals, false));
}

QString FloatToNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return specialText(value);
    decimals = std::clamp(decimals, 0, 18);
    return QString::fromStdString(fixedText(decompose(value), decimals, true));
}

QString FloatToScientific(double value, int precision)
{
    if (!std::isfinite(value))
        return specialText(value);
    precision = std::clamp(precision, 1, 18);
    Decimal d = significantDigits(value, precision);
    if (d.isZero())
        d.exponent = 0;
    // Fills up zero, which has a single digit, and precision 18, which exceeds the 17 digits
    // available; zero at precision 3 gives "0.00E+000".
    d.digits.resize(static_cast<std::size_t>(precision), '0');
    std::string out = d.negative && !d.isZero() ? "-" : "";
    out += mantissaText(d);
    out += d.exponent < 0 ? "E-" : "E+";
    std::string exponent = std::to_string(std::abs(d.exponent));
    if (exponent.size() < 3)
        exponent.insert(0, 3 - exponent.size(), '0');
    out += exponent;
    return QString::fromStdString(out);
}

QString FloatToGeneral(double value, int precision)
{
    if (!std::isfinite(value))
        return specialText(value);
    precision = std::clamp(precision, 1, 18);
    Decimal d = significantDigits(value, precision);
    stripTrailingZeros(d);
    if (d.isZero())
        return QStringLiteral("0");
    std::string out = d.negative ? "-" : "";
    // The exponent is tested after rounding, which may have raised it: 999999.7 at precision 6
    // becomes 1E6.
    if (d.exponent >= precision || d.exponent < -4) {
        out += mantissaText(d);
        out += 'E';
        out += std::to_string(d.exponent);
        return QString::fromStdString(out);
    }
    // Just enough decimals to show every remaining digit, so fixedText does not round again: "15"
    // with exponent -3 needs 2 - 1 + 3 = 4 and gives 0.0015.
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
    return QString::fromStdString(fixedText(d, decimals, false));
}

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr double kMillisecondsPerDay = 86400000.0;
// Far beyond any calendar date, and still safe to convert to a day count.
constexpr double kDayNumberLimit = 1e15;

bool isUsableDayNumber(double dayNumber)
{
    // The bound also keeps the later casts to a 64-bit day count in range.
    return std::isfinite(dayNumber) && std::fabs(dayNumber) < kDayNumberLimit;
}
} // namespace

int DateToDayNumber(const QDate& date)
{
    // daysTo returns 0 for an invalid date, so such a date gives the same number as the epoch
    // itself.
    return static_cast<int>(kDayZero.daysTo(date));
}

QDate DayNumberToDate(double dayNumber)
{
    if (!isUsableDayNumber(dayNumber))
        return QDate();
    // Truncation, not floor, because the fraction is a time of day on either side of the epoch:
    // -1.25 belongs to day -1, 1899-12-29.
    return kDayZero.addDays(static_cast<qint64>(std::trunc(dayNumber)));
}

double DateTimeToDayNumber(const QDateTime& dateTime)
{
    const double days = DateToDayNumber(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
    // Before the epoch the fraction is subtracted so that its size stays the time of day: 06:00 on
    // day -1 gives -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DayNumberToDateTime(double dayNumber)
{
    if (!isUsableDayNumber(dayNumber))
        return QDateTime();
    const double whole = std::trunc(dayNumber);
    qint64 days = static_cast<qint64>(whole);
    // The absolute value undoes the sign used before the epoch: -1.25 leaves 0.25, which is
    // 21600000 milliseconds or 06:00.
    qint64 ms = RoundHalfEven(std::fabs(dayNumber - whole) * kMillisecondsPerDay);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += dayNumber < 0 ? -1 : 1;
    }
    return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace albumen
