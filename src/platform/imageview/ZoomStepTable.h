#pragma once

#include <optional>
#include <vector>

namespace albumen {

// The arithmetic of a table of zoom steps (ascending percent). A position in the
// table is a step index, or an index plus 0.5 for a zoom between two steps.
class ZoomStepTable {
public:
    ZoomStepTable();
    explicit ZoomStepTable(std::vector<float> steps);

    static std::vector<float> DefaultSteps() { return {25, 50, 100, 150, 200, 300, 500}; }

    const std::vector<float>& Steps() const { return steps_; }
    int Count() const { return int(steps_.size()); }
    float operator[](int index) const { return steps_.at(std::size_t(index)); }
    int LastIndex() const { return Count() - 1; }

    // A zoom limited to the first and last step.
    float Limit(float zoom) const;
    // The step index of a zoom (already limited): the index of an equal step, else the
    // index of the last step below it plus 0.5.
    float IndexOf(float zoom) const;
    // One step out: a fractional index becomes Round(index - 0.1), a whole one drops by 1; never
    // below 0.
    int StepBelow(float index) const;
    // One step in: a fractional index becomes Trunc(index) + 1, a whole one rises by 1; never above
    // the last.
    int StepAbove(float index) const;
    bool CanZoomOut(float index) const { return index != 0; }
    bool CanZoomIn(float index) const { return index != float(LastIndex()); }

    // Zoom that fits a bitmap into a client area less a margin on every side:
    // Trunc(min((W - 2m) / w, (H - 2m) / h) x 100); none when either area is empty.
    static std::optional<float> FitZoom(
        int clientWidth, int clientHeight, int bitmapWidth, int bitmapHeight, int margin);
    // Zoom that makes a dragged rectangle (bitmap units) fill the client: by its height
    // when it is at least as high as wide, else by its width, rounded to one decimal;
    // none for a rectangle or client that is empty after rounding.
    static std::optional<float> DragZoom(
        int clientWidth, int clientHeight, double rectWidth, double rectHeight);

private:
    std::vector<float> steps_;
};

} // namespace albumen
