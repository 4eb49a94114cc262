#pragma once

#include "platform/bitmap/Bitmap32.h"

namespace albumen {

// The automatic corrections of a photo's settings, in place.
void AutoLevels32(Bitmap32& bitmap); // 1: red, green, blue stretched from their 0.6 % levels
void AutoWhitePoints(Bitmap32& bitmap); // 2: every channel stretched from its 0.1 % white point
void AutoEqualize(Bitmap32& bitmap); // 3: histogram equalisation; the picture becomes opaque
void AutoContrastStretch(Bitmap32& bitmap); // 4: darkest to 0, brightest to 255; opaque

} // namespace albumen
