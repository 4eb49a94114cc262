#pragma once

#include "imaging/photo/ImageProperties.h"
#include "platform/bitmap/Bitmap32.h"

#include <cstdint>

namespace albumen {

// Flags of ApplyImageProperties; they combine.
enum : std::uint8_t {
    pfNoMaskFrame = 1, // skip the mask or frame step
    pfNoOrientation = 2, // skip the orientation step
    pfOrientationOnly = 4, // stop after the orientation step
};

// Runs the photo's settings on the bitmap in place, in the fixed order: orientation,
// sharpening, automatic correction, brightness and contrast, colour shift, hue, saturation
// and lightness, toning, mask or frame, transparency. True when every step ran; false when
// one failed (the bitmap may then be partly processed). Writes HasTransparency.
bool ApplyImageProperties(Bitmap32& bitmap, TFBImageProperties& properties, std::uint8_t flags);

// Steps 2 to 7 of the pipeline (sharpening to toning); raises on failure.
// Rectangles here are TRect, right and bottom exclusive (see TRect.h).
void ApplyAdjustments(Bitmap32& bitmap, const TFBImageProperties& properties);

// The step routines; each does nothing when its settings are neutral.
void ApplyOrientation(Bitmap32& bitmap, const QString& orientation);
void ApplyRotation(Bitmap32& bitmap, int quarterTurns); // 1, 2 or 3 clockwise
void ApplyFlip(Bitmap32& bitmap, int flip); // bit 1 left-right, bit 2 top-bottom
void ApplySharpen(Bitmap32& bitmap, int amount);
void ApplyAutoCorrection(Bitmap32& bitmap, int mode);
void ApplyBrightnessContrast(Bitmap32& bitmap, int brightnessPercent, int contrastPercent);
void ApplyColorShift(Bitmap32& bitmap, int redPercent, int greenPercent, int bluePercent);
void ApplyHueSaturationLightness(Bitmap32& bitmap, int hue, int saturation, int lightness);
void ApplyToning(Bitmap32& bitmap, int toning);

// Draws a mask picture stretched (nearest neighbour) onto `rect`; its blue value becomes the
// target's alpha. Pixels outside `rect` keep their alpha.
void DrawMaskAlpha(Bitmap32& bitmap, const Bitmap32& mask, const TRect& rect);

// The mask picture "{libroot}\effects\<name>.image", loaded fresh. Raises when it is missing,
// unreadable or empty.
Bitmap32 LoadMaskPicture(const QString& effectName);

// The mask step (kinds 1 and 2): the bitmap is cut to the effect's mask drawn onto `rect`.
// Raises when the mask picture is missing or unreadable.
void ApplyMaskEffect(Bitmap32& bitmap, const TMaskFrameData& data, const TRect& rect);
// Draws the effect's frame onto `rect` of the bitmap, `widthPixels` wide: the one place the
// screen pipeline and the order rendering reach the frame engine. False, with the reason
// logged and the bitmap untouched, when the name is no effect name. An empty name is no
// frame and gives true.
// Raises what the frame engine raises (a broken frame file).
bool DrawFrameEffect(
    Bitmap32& bitmap, const TMaskFrameData& data, const TRect& rect, double widthPixels);
// The pipeline's frame step (kind 3): DrawFrameEffect, a frame that cannot be drawn left out.
void ApplyFrameEffect(
    Bitmap32& bitmap, const TMaskFrameData& data, const TRect& rect, double widthPixels);

// True when some pixel has alpha below 255.
bool HasTransparentPixels(const Bitmap32& bitmap);

// Free rotation in place about the centre, counter-clockwise for positive angles, on
// transparent white. Fit zooms in so no corner shows; otherwise the whole turned picture
// is zoomed out to stay visible.
enum class RotateFit { ShowWhole, FillFrame };
void RotateBitmap32(Bitmap32& bitmap, RotateFit fit, float angle);
// The zoom RotateBitmap32 uses.
double RotationZoom(int width, int height, RotateFit fit, double angle);

} // namespace albumen
