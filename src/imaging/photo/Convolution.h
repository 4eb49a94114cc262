#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <array>
#include <cstdint>

namespace albumen {

// 3x3 convolutions of red, green and blue over the inner pixels (the outermost rows and
// columns stay, as does alpha), reading from a copy so results never feed back. Bitmaps
// narrower or lower than 3 pixels are left alone.

// value = sum div divisor (towards zero) + bias, limited to 0..255. A divisor of 0 counts as 1.
void Convolve3x3(const std::array<std::int32_t, 9>& kernel, std::uint16_t divisor, Bitmap32& bitmap,
    std::uint16_t bias);

// value = round-half-even(sum / divisor + bias), limited to 0..255. A divisor of 0 counts as 1.
void Convolve3x3Float(
    const std::array<float, 9>& kernel, Bitmap32& bitmap, float divisor, float bias);

// Every inner pixel becomes the mean of its eight neighbours.
void BlurNeighbours(Bitmap32& bitmap);

} // namespace albumen
