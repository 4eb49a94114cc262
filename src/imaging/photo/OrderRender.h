#pragma once

#include "imaging/photo/TRect.h"

#include <QString>

namespace albumen {

// Renders a photo with all its settings (read from the ".flt" file beside it) at its placed
// size (millimetres) and resolution, and writes it into the folder as "<name>.image" (JPEG,
// quality 90), with "<name>.ach" holding the transparency when a mask cuts the photo. False,
// with nothing written, when the photo cannot be loaded, its settings cannot be read, a step
// fails or the picture cannot be written.
bool RenderOrderImage(const QString& sourceFile, const QString& targetFolder, int resolution,
    float width, float height);

// The picture cut to the rectangle (clipped to the picture; a rectangle covering it all cuts
// nothing), written into the folder under its lower-case name in the format its extension
// names (JPEG quality 90). False on any failure.
bool CropImageFile(const QString& sourceFile, const QString& targetFolder, const TRect& rect);

} // namespace albumen
