#pragma once

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ParallelRows.h"

namespace albumen::detail {

// work(row, width) for every row of the bitmap, over all cores when the picture is large;
// rows never depend on each other, so the result does not depend on the split.
// `costPerPixel` weighs the work for the decision to start threads.
template <typename RowWork>
void forEachRow(Bitmap32& bitmap, long long costPerPixel, RowWork work)
{
    if (bitmap.empty())
        return;
    const int width = bitmap.width();
    bitmap.bits(); // detach shared pixels here, not in every worker at once
    parallelChunks(bitmap.height(), 16, (long long)width * bitmap.height() * costPerPixel,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                work(bitmap.scanLine(y), width);
        });
}

} // namespace albumen::detail
