#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QRect>

namespace albumen {

// Draws a bitmap stretched into a rectangle of a view buffer, touching only a clip
// rectangle, with the bitmap's own draw mode, master alpha and stretch filter.
// Shrunk pictures come from a copy resampled once for the shown size and kept until
// the size, the filter or the picture changes (Reset); enlarged ones resample only
// the part that is painted.
class ScaledCopy {
public:
    void Draw(const Bitmap32& source, Bitmap32& buffer, const QRect& targetRect, const QRect& clip);
    // Forget the cached copy (the picture changed).
    void Reset();
    bool HasCache() const { return !cache_.empty(); }

private:
    void Prepare(const Bitmap32& source, Bitmap32& copy) const;

    Bitmap32 cache_;
    const void* cachedPixels_ = nullptr;
    QSize cachedSourceSize_;
    StretchFilter cachedFilter_ = StretchFilter::Nearest;
    Bitmap32 scratch_;
};

} // namespace albumen
