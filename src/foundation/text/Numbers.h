#pragma once

// Numbers as the stored formats want them: rounding with halves to the even neighbour,
// number texts with "." whatever the locale, and day numbers counted from 1899-12-30.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace albumen {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// NaN gives 0; values beyond the 64-bit range are clamped.
std::int64_t RoundHalfEven(double value);
// The same for results that must fit an int (clamped to its range).
int RoundHalfEvenToInt(double value);

// The general number text of the stored formats: 15 significant digits, trailing zeros
// dropped, "." as decimal point, scientific ("1.5E-7", "1E20") when the exponent is below
// -4 or above 14. NaN and infinities give "NAN", "INF" and "-INF".
QString FloatToStr(double value);

// Fixed-point text with `decimals` decimals (0..18), "." as decimal point; the decimal
// digits are rounded half away from zero, as the stored formats always did.
QString FloatToFixed(double value, int decimals);
// As FloatToFixed with "," between groups of three integer digits.
QString FloatToNumber(double value, int decimals);
// "d.dddE+ddd" with `precision` significant digits (1..18) and at least three exponent
// digits.
QString FloatToScientific(double value, int precision);
// Shortest text with at most `precision` significant digits (1..18): fixed when the
// value has at most `precision` integer digits and is at least 0.00001, else scientific.
QString FloatToGeneral(double value, int precision);

// Day numbers: whole days since 1899-12-30, the fraction the time of day. Before the
// epoch the integer part counts back while the fraction still adds the time of day
// (-1.25 is 1899-12-29 06:00). A day number that is not finite, or lies beyond any
// calendar, gives an invalid date.
int DateToDayNumber(const QDate& date);
QDate DayNumberToDate(double dayNumber);
double DateTimeToDayNumber(const QDateTime& dateTime);
// The wall-clock time the day number stands for, in local time; milliseconds rounded.
QDateTime DayNumberToDateTime(double dayNumber);

} // namespace albumen
