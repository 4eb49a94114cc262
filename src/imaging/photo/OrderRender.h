#pragma once

#include "imaging/photo/TRect.h"

#include <QString>

#include <exception>
#include <functional>

namespace albumen {

// Reports of an order rendering, made between its steps on the thread that renders: the
// share of the rendering done (0..100); setting `cancel` ends the rendering before its next
// step (false, nothing written). The caller's handler may serve an event loop.
using TOrderRenderProgress = std::function<void(int percent, bool& cancel)>;

// Renders a photo with all its settings (read from the ".flt" file beside it) at its placed
// size (millimetres) and resolution, and writes it into the folder as "<name>.image" (JPEG,
// quality 90), with "<name>.ach" holding the transparency when a mask cuts the photo. False,
// with nothing written, when the photo cannot be loaded, its settings cannot be read, a step
// fails (a frame that cannot be drawn included), the rendering is cancelled or the picture
// cannot be written; the reason is logged, and given in `failure` when asked (an ImageFileError
// for a picture refused or damaged, std::bad_alloc for memory that could not be had).
bool RenderOrderImage(const QString& sourceFile, const QString& targetFolder, int resolution,
    float width, float height, const TOrderRenderProgress& progress = {},
    std::exception_ptr* failure = nullptr);

// The picture cut to the rectangle (clipped to the picture; a rectangle covering it all cuts
// nothing), written into the folder under its lower-case name in the format its extension
// names (JPEG quality 90). False on any failure, whose reason `failure` receives when asked.
bool CropImageFile(const QString& sourceFile, const QString& targetFolder, const TRect& rect,
    std::exception_ptr* failure = nullptr);

} // namespace albumen
