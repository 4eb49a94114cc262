#pragma once

// Colours of the control kit. Controls keep the design's colour values (red in the low
// byte, negative system colours, the "empty" clNone and "no colour" clDefault values);
// painting needs QColor. System colours follow the widget's palette so that the kit looks
// like the rest of the program; the classic desktop scheme of the foundation is used where
// a control draws pixels the design fixes, and for system colours no palette role covers.

#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QColor>
#include <QPalette>

#include <optional>

namespace albumen {

enum class SystemColorScheme {
    Palette, // system colours from the palette given
    Classic, // system colours from the classic desktop scheme (fixed pixels)
};

// The palette role a system colour stands for, none for other values and for system
// colours without a matching role (caption colours, desktop, scroll bar).
std::optional<QPalette::ColorRole> SystemColorRole(TColor color);
// True for the system colours (top byte 0xFF).
bool IsSystemColor(TColor color);
// True for clNone (an empty cell, a missing colour) and clDefault (no colour chosen).
bool IsSpecialColor(TColor color);

// A control colour as QColor. clGrayText is the palette's disabled text. clNone and
// clDefault give an invalid QColor with the Palette scheme, so that callers paint nothing;
// the Classic scheme resolves them as the foundation does (white and black).
QColor ControlColorToQColor(
    TColor color, const QPalette& palette, SystemColorScheme scheme = SystemColorScheme::Palette);
// The same with the application's palette.
QColor ControlColorToQColor(TColor color);
// Any colour as a plain control colour (red in the low byte); alpha is dropped and an
// invalid colour gives clNone.
TColor QColorToControlColor(const QColor& color);
// A system colour resolved to its plain value under the palette; other colours unchanged.
TColor ResolveControlColor(TColor color, const QPalette& palette);

} // namespace albumen
