#pragma once

#include <cstdint>
#include <vector>

namespace albumen {

// What one paint stage of an image view does.
enum class PaintStageKind {
    Custom = 1, // the view's paint-stage handler draws it
    ClearBuffer = 2, // the whole buffer is filled with the view's colour
    ClearBackground = 3, // the part of the buffer the bitmap does not cover is filled
    DrawBitmap = 4, // the view's bitmap is drawn into its rectangle
    DrawLayers = 5, // every layer whose options share a bit with the parameter paints
    ControlFrame = 6, // a one-pixel frame around the control
    BitmapFrame = 7, // a one-pixel frame around the bitmap rectangle
};

struct PaintStage {
    PaintStageKind Stage = PaintStageKind::Custom;
    std::uint32_t Parameter = 0;
};

// The ordered stages that compose a view's picture, bottom to top.
class PaintStages {
public:
    int Count() const { return int(stages_.size()); }
    const PaintStage& operator[](int index) const { return stages_.at(std::size_t(index)); }
    PaintStage& operator[](int index) { return stages_.at(std::size_t(index)); }

    PaintStage& Add(PaintStageKind stage, std::uint32_t parameter = 0);
    PaintStage& Insert(int index, PaintStageKind stage, std::uint32_t parameter = 0);
    void Delete(int index);
    void Clear() { stages_.clear(); }
    // Index of the first stage of a kind, or -1.
    int IndexOf(PaintStageKind stage) const;

private:
    std::vector<PaintStage> stages_;
};

} // namespace albumen
