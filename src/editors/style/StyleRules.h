#pragma once

// What the style editor decides about one property of a style class, as plain functions:
// which in-place editor a property gets, how its value is shown in the value column and
// how an edited value is written back into the style. Stored values are read leniently
// (a "," decimal separator, garbage) and never make these functions throw.

#include "foundation/text/StringFields.h"

#include <QString>

#include <optional>

namespace albumen {

enum class TStylePropertyKind {
    None, // shown as stored, not editable
    FontFamily,
    FontSize,
    FontStyle, // "font-styleex": bits 1 bold, 2 italic, 4 underline
    Anchor, // "text-anchor", "baseline-anchor"
    Colour, // "fill", "stroke"
    Width, // "width", "height", "indent" and "stroke-width"
    Translate,
    Scale,
    Display,
};

// The kind of a property by its name; a name is of a listed kind when it occurs in the
// kind's list ("fill;stroke", "width;height;indent", ...) as a substring.
TStylePropertyKind StylePropertyKind(const QString& name);
// Kinds that get an in-place editor.
bool StylePropertyEditable(TStylePropertyKind kind);

// Ranges and steps of the three number editors.
struct TStyleNumberRange {
    double Min;
    double Max;
    double Step;
};
TStyleNumberRange StyleNumberRange(TStylePropertyKind kind);

// A stored number: "." or "," as separator; none when nothing reads.
std::optional<double> ReadStyleNumber(const QString& value);

// The value column's text for the kinds shown as text: sizes with one decimal, widths and
// translations with two, scales with three (the user's decimal separator, no ellipsis),
// any other value as stored; empty for a number that does not read.
QString StyleDisplayText(TStylePropertyKind kind, const QString& value);

// A font size as typed: limited to 1..256 and written with "." whatever the locale;
// none when nothing reads (the old value stays).
std::optional<QString> FontSizeValue(const QString& typed);
// A number field's value: three decimals rounded half away from zero, written with ".".
QString StyleNumberValue(double value);

// "#" or "$" followed by RRGGBB, or bare hex digits; empty and unreadable values give
// the empty-cell colour $1FFFFFFF. The result has red in the low byte.
TColor ReadStyleColour(const QString& value);
// "#RRGGBB" in upper case.
QString StyleColourValue(TColor colour);
// An opacity 0..1 (stored as a plain decimal); 1 for a value that does not read.
double ReadStyleOpacity(const QString& value);
QString StyleOpacityValue(double opacity);

// "start", "middle", "end" (ignoring case) -> 0, 1, 2; anything else -1.
int StyleAnchorIndex(const QString& value);
QString StyleAnchorValue(int index);

// The style bits of "font-styleex"; 0 for a value that does not read.
int ReadStyleFontBits(const QString& value);

// "inline" shows the object; anything else hides it.
bool StyleDisplayed(const QString& value);

// The empty grid cell's colour, the default of a colour cell without a value.
inline constexpr TColor kStyleEmptyColour = 0x1FFFFFFF;

} // namespace albumen
