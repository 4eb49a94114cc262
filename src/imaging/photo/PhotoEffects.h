#pragma once

#include "platform/bitmap/Bitmap32.h"

namespace albumen {

// Photo-effect presets 0..9 (the number is taken modulo 128; above 9 nothing happens):
// 0..4 gray mixes, 5..9 tints. Toning 1, 2, 3 and 4 are presets 0, 5, 6 and 7.
void ApplyPhotoEffect(Bitmap32& bitmap, int preset);

// Gray = (red cr + green cg + blue cb) x |1 / (cr + cg + cb)| (1 when the sum is 0), rounded
// and limited, written to red, green and blue; alpha kept.
void ChannelMixer(Bitmap32& bitmap, double cr, double cg, double cb);
// Every pixel takes the hue and saturation of the colour and its own luminance as lightness.
void Colorize(Bitmap32& bitmap, int red, int green, int blue);

// The target becomes the source sharpened by amount 0..10 (3x3 kernel, centre 8k + 1,
// neighbours -k, k = amount x 0.02); the outermost rows and columns stay.
void Sharpen(Bitmap32& target, const Bitmap32& source, int amount);

} // namespace albumen
