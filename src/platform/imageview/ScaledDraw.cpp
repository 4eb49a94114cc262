/*
 * Draws a bitmap into a target rectangle by one of three routes. Equal sizes draw straight from
 * the source, a target no larger in either direction draws from a cached resampled copy, and any
 * other target resamples just the visible window into a scratch bitmap. Prepare runs before each
 * draw from a copy, so a new alpha or draw mode takes effect without resampling.
 */
#include "platform/imageview/ScaledDraw.h"

#include "platform/bitmap/Resampler.h"

namespace albumen {

void ScaledCopy::Reset()
{
    cache_ = Bitmap32();
    cachedPixels_ = nullptr;
}

void ScaledCopy::Prepare(const Bitmap32& source, Bitmap32& copy) const
{
    copy.setDrawMode(source.drawMode());
    copy.setCombineMode(source.combineMode());
    copy.setMasterAlpha(source.masterAlpha());
    if (source.drawMode() == DrawMode::Custom)
        copy.setPixelCombine(source.pixelCombine());
}

void ScaledCopy::Draw(
    const Bitmap32& source, Bitmap32& buffer, const QRect& targetRect, const QRect& clip)
{
    if (source.empty() || targetRect.isEmpty())
        return;
    const QRect area = targetRect & clip & buffer.boundsRect();
    if (area.isEmpty())
        return;
    // The visible part in the target's own coordinates: a target at x = 100 painted from x = 130
    // gives a window starting at 30.
    const QRect window = area.translated(-targetRect.topLeft());
    const QSize sourceSize(source.width(), source.height());

    if (targetRect.size() == sourceSize) {
        source.drawTo(buffer, area.left(), area.top(), window);
        return;
    }
    if (targetRect.width() <= sourceSize.width() && targetRect.height() <= sourceSize.height()) {
        // The picture is recognised by its pixel address, so pixels edited in place go unnoticed
        // until Reset is called.
        if (cache_.empty() || cache_.width() != targetRect.width()
            || cache_.height() != targetRect.height() || cachedPixels_ != source.bits()
            || cachedSourceSize_ != sourceSize || cachedFilter_ != source.stretchFilter()) {
            cache_ = resampled(source, targetRect.size(), source.stretchFilter());
            cachedPixels_ = source.bits();
            cachedSourceSize_ = sourceSize;
            cachedFilter_ = source.stretchFilter();
        }
        Prepare(source, cache_);
        cache_.drawTo(buffer, area.left(), area.top(), window);
        return;
    }
    // Enlarged: resample just the painted window; the full picture at this size may be huge.
    cache_ = Bitmap32();
    if (scratch_.width() < area.width() || scratch_.height() < area.height())
        scratch_.setSize(
            std::max(scratch_.width(), area.width()), std::max(scratch_.height(), area.height()));
    resampleInto(source, source.boundsRect(), targetRect.size(), window, source.stretchFilter(),
        scratch_.bits(), scratch_.width());
    // The scratch bitmap never shrinks here, so its width, not the window's, is the row stride
    // passed above.
    Prepare(source, scratch_);
    scratch_.drawTo(buffer, area.left(), area.top(), QRect(QPoint(0, 0), area.size()));
}

} // namespace albumen
