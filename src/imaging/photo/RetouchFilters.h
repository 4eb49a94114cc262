#pragma once

#include "imaging/photo/TRect.h"
#include "platform/bitmap/Bitmap32.h"

#include <functional>
#include <vector>

namespace albumen {

// Progress of the long-running filters: percent 0..100; setting `cancel` ends the run at the
// next report. Called on the thread that runs the filter, every 10 rows; it knows nothing of
// any event loop (the caller's handler may serve one).
using TFilterProgress = std::function<void(int percent, bool& cancel)>;

// The process-wide handler the image editor installs for one filter run; empty: no reports,
// no cancelling.
void SetFilterProgress(TFilterProgress progress);
const TFilterProgress& FilterProgress();

// Installs a handler for the lifetime of the object and restores the previous one.
class TScopedFilterProgress {
public:
    explicit TScopedFilterProgress(TFilterProgress progress);
    ~TScopedFilterProgress();
    TScopedFilterProgress(const TScopedFilterProgress&) = delete;
    TScopedFilterProgress& operator=(const TScopedFilterProgress&) = delete;

private:
    TFilterProgress m_previous;
};

// The blurred mask of red pixels in the rectangle grown by 2 (and clamped to the picture);
// `rect` receives the grown rectangle.
Bitmap32 RedEyeMask(TRect& rect, const Bitmap32& bitmap);
// Corrects the red pixels inside the rectangle grown by 2.
void RemoveRedEye(Bitmap32& bitmap, const TRect& rect);

// ceil(radius) + 1 weights of a Gaussian whose support ends at the radius.
std::vector<double> GaussianWeights(float radius);

// Blurs each byte only with neighbours within `threshold` of it. True when finished, false
// when cancelled (the source may then be partly blurred).
bool SelectiveGaussianBlur(Bitmap32& source, Bitmap32& target, int threshold, float radius);

// The selective blur in place; nothing for a radius below 1. True unless cancelled (the
// bitmap is then unchanged).
bool ReduceNoise(Bitmap32& bitmap, float radius, int threshold = 8);

// Adaptive median of every byte; nothing for a radius below 1, the radius limited to 15.
// Values at or below `blackLevel` and at or above `whiteLevel` stay out of the median.
// True unless cancelled (rows done so far stay filtered).
bool Despeckle(Bitmap32& bitmap, int radius, int blackLevel, int whiteLevel);

// Ascending in-place quicksort of buffer[first..last].
void SortBytes(std::uint8_t* buffer, int first, int last);

} // namespace albumen
