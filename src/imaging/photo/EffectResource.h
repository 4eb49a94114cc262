#pragma once

#include "imaging/photo/TRect.h"
#include "platform/bitmap/Bitmap32.h"

#include <QString>

#include <functional>
#include <memory>

namespace albumen {

// A loaded mask, frame or decoration effect. The record that loaded it holds the owning
// handle; plain copies of a record share the handle but never free the resource, and
// FreeEffectResources only lets go of the record's own reference.
class TEffectResource {
public:
    virtual ~TEffectResource() = default;
};

// The coverage picture of a mask effect (kinds 1 and 2).
class TMaskEffectResource : public TEffectResource {
public:
    Bitmap32 Bitmap;
};

using TEffectResourceHandle = std::shared_ptr<TEffectResource>;

// The picture-frame engine as the pipeline calls it (tests may stand in for a part of
// it). DrawFrameEffect (ImageFilter.h) is the one caller of ApplyFrame.
struct TFrameEffectServices {
    // A frame read from its file with the colour and the width in pixels (kind 3). Throws
    // on a broken frame file.
    std::function<TEffectResourceHandle(const QString& frameFile, Color32 color, int widthPixels)>
        LoadFrame;
    // The shape list of a decoration's ".data" file (kind 4). Throws when it cannot be read.
    std::function<TEffectResourceHandle(const QString& dataFile)> LoadShapes;
    // Draws the frame of `frameFile` onto `rect` of the bitmap (right and bottom exclusive).
    // Throws on a broken frame file.
    std::function<void(Bitmap32& bitmap, const QString& frameFile, const TRect& rect, Color32 color,
        double widthPixels)>
        ApplyFrame;
};

// Members left empty are the frame engine's own.
void SetFrameEffectServices(TFrameEffectServices services);
const TFrameEffectServices& FrameEffectServices();

} // namespace albumen
