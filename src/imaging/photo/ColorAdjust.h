#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <array>
#include <cstdint>

namespace albumen {

using TByteTable = std::array<std::uint8_t, 256>;

// Fills entries i0..i1 with a straight line from lo to hi in 16.16 fixed point; nothing for
// i1 <= i0; entries above 255 become 255.
void FillRamp(TByteTable& table, int i0, int i1, int lo, int hi);

// The tables of the brightness, contrast and colour-shift steps (values -255..255).
TByteTable BrightnessTable(int b);
TByteTable ContrastTable(int c);

// Red, green and blue pass brightness then contrast; alpha kept. The target takes the
// source's size; source and target may be the same bitmap.
void AdjustBrightnessContrast(const Bitmap32& source, Bitmap32& target, int b, int c);
// Each channel passes a brightness-shaped table of its own value; alpha kept.
void AdjustColorShift(const Bitmap32& source, Bitmap32& target, int r, int g, int b);

// Red, green and blue each through their own table, alpha kept, over all cores.
void ApplyChannelTables(
    Bitmap32& bitmap, const TByteTable& red, const TByteTable& green, const TByteTable& blue);

// The integer hue, saturation and lightness of a pixel on the 0..255 scale, and back.
void RGBToHSL(Color32 color, int& h, int& s, int& l);
Color32 HSLToRGB(int h, int s, int l, unsigned alpha = 255);

// The shared tables of the hue, saturation and lightness step (h in degrees, s and l in percent).
struct THSLTables {
    std::array<std::int32_t, 256> Hue;
    std::array<std::int32_t, 256> Saturation;
    std::array<std::int32_t, 256> Lightness;
};
void BuildHSLTables(int h, int s, int l);
const THSLTables& HSLTables();
// Every pixel through the shared tables built by the last BuildHSLTables; alpha kept.
void AdjustHueSaturationLightness(Bitmap32& bitmap);

} // namespace albumen
