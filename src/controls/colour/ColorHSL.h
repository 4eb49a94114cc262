#pragma once

// Hue, saturation and lightness in 0 to 1 (hue as a fraction of the full circle), the
// standard HSL model the colour wheel and the colour dialog work in. Colours here are
// the kit's values with red in the low byte.

#include "foundation/text/StringFields.h"

#include <cstdint>

namespace albumen {

struct THSLValue {
    float H = 0;
    float S = 0;
    float L = 0;
};

// The colour's HSL; greys have hue and saturation 0.
THSLValue RGBtoHSL(TColor color);
// The colour of an HSL triple; the hue wraps around, saturation and lightness are taken
// as given (callers keep them inside 0 to 1). Channels are rounded half to even.
TColor HSLtoRGB(float H, float S, float L);
// The same as a 32-bit ARGB pixel with the given alpha.
std::uint32_t HSLtoColor32(float H, float S, float L, int alpha = 255);

} // namespace albumen
