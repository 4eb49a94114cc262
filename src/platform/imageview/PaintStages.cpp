/*
 * Keeps paint stages in a vector in painting order; Insert clamps its index into range, while
 * Delete ignores one outside it.
 */
#include "platform/imageview/PaintStages.h"

#include <algorithm>

namespace albumen {

PaintStage& PaintStages::Add(PaintStageKind stage, std::uint32_t parameter)
{
    stages_.push_back({stage, parameter});
    // The reference points into the vector, so a later Add or Insert may leave it dangling.
    return stages_.back();
}

PaintStage& PaintStages::Insert(int index, PaintStageKind stage, std::uint32_t parameter)
{
    index = std::clamp(index, 0, Count());
    return *stages_.insert(stages_.begin() + index, PaintStage{stage, parameter});
}

void PaintStages::Delete(int index)
{
    if (index >= 0 && index < Count())
        stages_.erase(stages_.begin() + index);
}

int PaintStages::IndexOf(PaintStageKind stage) const
{
    for (int i = 0; i < Count(); ++i)
        if (stages_[std::size_t(i)].Stage == stage)
            return i;
    return -1;
}

} // namespace albumen
