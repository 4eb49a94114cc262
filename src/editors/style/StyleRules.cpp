/*
 * Sorts style property names into kinds and converts their text to and from the values the editors
 * use. The kind from StylePropertyKind decides whether a row can be edited, which number range
 * applies and how its text is shown. Number input goes through ReadStyleNumber, so the comma and
 * error rules are the same for sizes, widths and opacity. Readers answer unusable text with a
 * neutral result instead of an error.
 */
#include "editors/style/StyleRules.h"

#include "controls/ControlNumbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace albumen {

namespace {

bool containedIn(const QString& name, const char* list)
{
    // The name is looked up as a case-sensitive substring of the list. The empty name is ruled out
    // first because every string contains it.
    return !name.isEmpty() && QLatin1String(list).contains(name);
}

// Halves go away from zero, as the stored numbers do; the shown text then needs no
// further rounding.
double roundHalfAway(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // From 2 to the power 52 upwards a double has no fractional part left to round, so such
    // values, and products that overflow, return unchanged.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return value;
    double whole = 0;
    const double fraction = std::modf(scaled, &whole);
    // Doubling the fraction and cutting it off gives 1, 0 or -1. For 2.25 at one decimal, 22.5
    // splits into 22 and 0.5, which gives 23 and so 2.3; -2.25 gives -2.3.
    return (std::trunc(fraction * 2) + whole) / scale;
}

QString shownNumber(const QString& value, int decimals)
{
    const std::optional<double> number = ReadStyleNumber(value);
    if (!number)
        return {};
    return FormatControlFloat(roundHalfAway(*number, decimals), decimals);
}

} // namespace

TStylePropertyKind StylePropertyKind(const QString& name)
{
    if (name == QLatin1String("font-family"))
        return TStylePropertyKind::FontFamily;
    if (name == QLatin1String("font-size"))
        return TStylePropertyKind::FontSize;
    if (name == QLatin1String("font-styleex"))
        return TStylePropertyKind::FontStyle;
    if (name.contains(QLatin1String("anchor")))
        return TStylePropertyKind::Anchor;
    // The list must contain the name, not the name a list entry, so "stroke-width" does not match
    // here and reaches the width test.
    if (containedIn(name, "fill;stroke"))
        return TStylePropertyKind::Colour;
    // "stroke-width" is written back like a width everywhere, so it edits like one too
    if (containedIn(name, "width;height;indent") || name == QLatin1String("stroke-width"))
        return TStylePropertyKind::Width;
    if (containedIn(name, "translatex;translatey"))
        return TStylePropertyKind::Translate;
    if (containedIn(name, "scale"))
        return TStylePropertyKind::Scale;
    if (containedIn(name, "display"))
        return TStylePropertyKind::Display;
    return TStylePropertyKind::None;
}

bool StylePropertyEditable(TStylePropertyKind kind)
{
    return kind != TStylePropertyKind::None;
}

TStyleNumberRange StyleNumberRange(TStylePropertyKind kind)
{
    // Only Translate may go below zero. Font size has no case of its own and falls to the default;
    // FontSizeValue applies its own limits.
    switch (kind) {
    case TStylePropertyKind::Translate:
        return {-999, 999, 0.5};
    case TStylePropertyKind::Scale:
        return {0.01, 99, 0.01};
    default:
        return {0.3, 999, 0.5};
    }
}

std::optional<double> ReadStyleNumber(const QString& value)
{
    QString text = value.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString StyleDisplayText(TStylePropertyKind kind, const QString& value)
{
    // Numeric kinds show rounded text, so a width of "3,14159" is rounded to 3.14, and text that
    // is no number shows as empty. Other kinds show their value as stored.
    switch (kind) {
    case TStylePropertyKind::FontSize:
        return shownNumber(value, 1);
    case TStylePropertyKind::Width:
    case TStylePropertyKind::Translate:
        return shownNumber(value, 2);
    case TStylePropertyKind::Scale:
        return shownNumber(value, 3);
    default:
        return value;
    }
}

std::optional<QString> FontSizeValue(const QString& typed)
{
    const std::optional<double> number = ReadStyleNumber(typed);
    if (!number)
        return std::nullopt;
    // Typed sizes are pulled into 1 to 256 rather than refused: 0.2 becomes 1 and 300 becomes 256.
    // Only text that is no number gives no value.
    return FloatToStrRound(2, std::clamp(*number, 1.0, 256.0));
}

QString StyleNumberValue(double value)
{
    return FloatToStrRound(3, value);
}

TColor ReadStyleColour(const QString& value)
{
    // Exactly six hex digits are needed, with or without a leading # or $; names such as "red" and
    // the short form "#FFF" give the empty colour.
    static const QRegularExpression rgb(QStringLiteral("^[#$]?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = rgb.match(value.trimmed());
    if (!match.hasMatch())
        return kStyleEmptyColour;
    const quint32 v = match.captured(1).toUInt(nullptr, 16);
    // The text has red first but TColor keeps red in the lowest byte, so the outer bytes change
    // places: "#FF8000" becomes 0x0080FF.
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

QString StyleColourValue(TColor colour)
{
    return ColorToHex(colour & 0xFFFFFF, QStringLiteral("#"));
}

double ReadStyleOpacity(const QString& value)
{
    const std::optional<double> number = ReadStyleNumber(value);
    // Unreadable text counts as fully opaque, and numbers outside the range are clamped, so "7"
    // gives 1.
    return number ? std::clamp(*number, 0.0, 1.0) : 1.0;
}

QString StyleOpacityValue(double opacity)
{
    return FloatToStrRound(3, std::clamp(opacity, 0.0, 1.0));
}

int StyleAnchorIndex(const QString& value)
{
    // The order fixes the index and must stay the same as in StyleAnchorValue. Case is ignored but
    // spaces are not trimmed, so " end" gives -1.
    static const char* const names[] = {"start", "middle", "end"};
    for (int i = 0; i < 3; ++i)
        if (value.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString StyleAnchorValue(int index)
{
    static const char* const names[] = {"start", "middle", "end"};
    // An index of -1, meaning no anchor recognised, turns into an empty string.
    return index >= 0 && index < 3 ? QString::fromLatin1(names[index]) : QString();
}

int ReadStyleFontBits(const QString& value)
{
    bool ok = false;
    const int bits = value.trimmed().toInt(&ok);
    // The mask keeps the three bits that TZTFontStyleEdit works with: "13" gives 5.
    return ok ? bits & 7 : 0;
}

bool StyleDisplayed(const QString& value)
{
    // Only "inline" counts as displayed; any other value, an empty one included, counts as hidden.
    return value.trimmed().compare(QLatin1String("inline"), Qt::CaseInsensitive) == 0;
}

} // namespace albumen
