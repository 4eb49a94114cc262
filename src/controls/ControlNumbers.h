#pragma once

// Numbers as controls show and read them: the user's decimal separator, never a group
// separator, halves rounded to the even neighbour, and the classic MulDiv for layout
// sizes (the only place where halves round away from zero).

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace albumen {

// number x numerator / denominator computed in 64 bits, rounded half away from zero;
// -1 when the denominator is 0 or the result does not fit an int (as layout code expects).
int MulDiv(int number, int numerator, int denominator);

// The user's locale with group separators left out on output and refused on input.
QLocale ControlLocale();

// Fixed-point text with `decimals` decimals (a negative count is 0), the last decimal
// rounded half to even.
QString FormatControlFloat(double value, int decimals);
// The value rounded half to even, in decimal.
QString FormatControlInteger(double value);
// The value rounded half to even, in upper-case hexadecimal digits without prefix
// (negative values as their 32-bit two's complement, as the edit fields always showed).
QString FormatControlHex(double value);

// The number in the user's format (decimal separator, optional sign and exponent); none
// when the text is no number or holds a group separator.
std::optional<double> ParseControlFloat(const QString& text);
// A decimal integer with optional sign, or "$" and hexadecimal digits; a number beyond
// the 32-bit range is clamped to it. None when the text is no integer.
std::optional<std::int64_t> ParseControlInteger(const QString& text);
// Hexadecimal digits with an optional "$" prefix, clamped to 0..0xFFFFFFFF; none when
// the text holds anything else.
std::optional<std::int64_t> ParseControlHex(const QString& text);

} // namespace albumen
