/*
 * Converts between control colours and QColor. ControlColorToQColor asks SystemColorRole for a
 * palette role and falls back to the foundation's ColorToQColor; ResolveControlColor goes through
 * it and back to get a plain value.
 */
#include "controls/ControlColors.h"

#include <QApplication>

namespace albumen {

std::optional<QPalette::ColorRole> SystemColorRole(TColor color)
{
    if (!IsSystemColor(color))
        return std::nullopt;
    switch (color) {
    case clWindow:
        return QPalette::Base;
    case clWindowText:
        return QPalette::Text;
    case clWindowFrame:
        return QPalette::WindowText;
    case clMenu:
    case clMenuBar:
        return QPalette::Window;
    case clMenuText:
        return QPalette::WindowText;
    case clBtnFace:
        return QPalette::Button;
    case clBtnText:
        return QPalette::ButtonText;
    case clBtnShadow:
        return QPalette::Dark;
    case clBtnHighlight:
        return QPalette::Light;
    case cl3DDkShadow:
        return QPalette::Shadow;
    case cl3DLight:
        return QPalette::Midlight;
    case clHighlight:
    case clMenuHighlight:
        return QPalette::Highlight;
    case clHighlightText:
        return QPalette::HighlightedText;
    case clGrayText:
        // The role alone is the same as for clWindowText; ControlColorToQColor picks the disabled
        // group, and any other caller of this function must do so too.
        return QPalette::Text; // read from the disabled group
    case clInfoBk:
        return QPalette::ToolTipBase;
    case clInfoText:
        return QPalette::ToolTipText;
    case clHotLight:
        return QPalette::Link;
    default:
        return std::nullopt;
    }
}

bool IsSystemColor(TColor color)
{
    // All bits of the flag must be set; a value with only some of them is no system colour.
    return (color & kSystemColorFlag) == kSystemColorFlag;
}

bool IsSpecialColor(TColor color)
{
    return color == clNone || color == clDefault;
}

QColor ControlColorToQColor(TColor color, const QPalette& palette, SystemColorScheme scheme)
{
    if (scheme == SystemColorScheme::Palette) {
        // This must come before the fallback below, which would turn these two values into real
        // colours.
        if (IsSpecialColor(color))
            return QColor();
        if (const auto role = SystemColorRole(color)) {
            const auto group = color == clGrayText ? QPalette::Disabled : QPalette::Active;
            return palette.color(group, *role);
        }
    }
    // Reached by plain colours, by system colours without a role, and by everything under the
    // Classic scheme.
    return ColorToQColor(color);
}

QColor ControlColorToQColor(TColor color)
{
    return ControlColorToQColor(color, QApplication::palette());
}

TColor QColorToControlColor(const QColor& color)
{
    // clNone and clDefault both become invalid under the Palette scheme, so converting back gives
    // clNone for either.
    if (!color.isValid())
        return clNone;
    return QColorToColor(color);
}

TColor ResolveControlColor(TColor color, const QPalette& palette)
{
    if (!IsSystemColor(color))
        return color;
    return QColorToControlColor(ControlColorToQColor(color, palette));
}

} // namespace albumen
