/*
 * Moves a zoom percentage along an ascending list of steps and works out zooms from sizes. IndexOf
 * turns a zoom into a table position, and StepBelow and StepAbove take that position to the
 * neighbouring whole step, stopping at the ends. The two functions that compute a zoom from sizes
 * use no table.
 */
#include "platform/imageview/ZoomStepTable.h"

#include <algorithm>
#include <cmath>

namespace albumen {

ZoomStepTable::ZoomStepTable() : steps_(DefaultSteps())
{
}

ZoomStepTable::ZoomStepTable(std::vector<float> steps) : steps_(std::move(steps))
{
    // An empty table would leave nothing to limit to; the default table stands in.
    if (steps_.empty())
        steps_ = DefaultSteps();
    // Limit hands the first and last step to std::clamp, which needs them in ascending order.
    std::sort(steps_.begin(), steps_.end());
}

float ZoomStepTable::Limit(float zoom) const
{
    return std::clamp(zoom, steps_.front(), steps_.back());
}

float ZoomStepTable::IndexOf(float zoom) const
{
    zoom = Limit(zoom);
    int below = 0;
    for (int i = 0; i < Count(); ++i) {
        if (steps_[std::size_t(i)] == zoom)
            return float(i);
        if (steps_[std::size_t(i)] < zoom)
            below = i;
    }
    return below + 0.5f;
}

int ZoomStepTable::StepBelow(float index) const
{
    const bool whole = index == std::floor(index);
    // With the default steps a zoom of 120 has index 2.5, which goes to 2. Without the 0.1,
    // nearbyint would take an exact half to the even neighbour, so 3.5 would step to 4.
    const int step = whole ? int(index) - 1 : int(std::nearbyint(index - 0.1));
    return std::clamp(step, 0, LastIndex());
}

int ZoomStepTable::StepAbove(float index) const
{
    const bool whole = index == std::floor(index);
    const int step = whole ? int(index) + 1 : int(std::trunc(index)) + 1;
    return std::clamp(step, 0, LastIndex());
}

std::optional<float> ZoomStepTable::FitZoom(
    int clientWidth, int clientHeight, int bitmapWidth, int bitmapHeight, int margin)
{
    const double roomW = clientWidth - 2.0 * margin, roomH = clientHeight - 2.0 * margin;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || roomW <= 0 || roomH <= 0)
        return std::nullopt;
    // An 800 x 600 client with margin 10 and a 1600 x 900 bitmap gives min(0.4875, 0.644), so 48.
    return float(std::trunc(std::min(roomW / bitmapWidth, roomH / bitmapHeight) * 100));
}

std::optional<float> ZoomStepTable::DragZoom(
    int clientWidth, int clientHeight, double rectWidth, double rectHeight)
{
    const double w = std::nearbyint(std::abs(rectWidth)), h = std::nearbyint(std::abs(rectHeight));
    if (w <= 0 || h <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return std::nullopt;
    const double zoom = h >= w ? clientHeight / h * 100 : clientWidth / w * 100;
    return float(std::nearbyint(zoom * 10) / 10);
}

} // namespace albumen
