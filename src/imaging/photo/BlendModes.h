#pragma once

#include "platform/bitmap/Color32.h"

namespace albumen {

// Pixel-combine functions for Bitmap32's custom draw mode: source f, target t changed in
// place, the source bitmap's master alpha m.

// Each colour channel moves towards min(t, f) by w / 256, w = alpha(f) * m div 256; alpha kept.
void PixelCombineDarken(Color32 f, Color32& t, unsigned m);
// Each colour channel moves towards t * f div 256 by w / 256; alpha kept.
void PixelCombineMultiply(Color32 f, Color32& t, unsigned m);
// The target's alpha becomes the source's blue value; colours kept.
void PixelCombineSetAlpha(Color32 f, Color32& t, unsigned m);
// Each colour channel moves towards f by alpha(f) / 256; the result is opaque.
void PixelCombineTint(Color32 f, Color32& t, unsigned m);

} // namespace albumen
