#pragma once

#include "imaging/photo/ImageProperties.h"

#include <QStringList>
#include <cstdint>

namespace albumen {

// What auto-fill is asked to do (the auto-fill wizard, the photo list and the template
// insert dialog fill it in). Page 0 is the cover page of layout 0; pages 1 to the page
// count are the book's pages.
struct TZTAutoFillData {
    // Give every photo of the range the mask or frame instead of filling.
    bool FrameOnly = false;
    // Two page numbers at a time, one double page per step.
    bool DoublePageSteps = false;
    // Photo files, used from the top and removed as they are placed.
    QStringList Photos;
    // The photos the fill left out because they cannot be shown (damaged, or refused for what
    // they claim): their frames took the next photo instead. Counted by the fill.
    int Refused = 0;
    // Template items chosen from at random; empty lists skip the step.
    QStringList Backgrounds;
    QStringList Layouts;
    // 1: each photo item gets "|fit" (the whole photo shows in its frame).
    std::uint8_t Fit = 0;
    int FirstPage = 0;
    int LastPage = 0;
    // 0 every page; 1 and 2 one side only.
    std::uint8_t Side = 0;
    // The setting of the frame-only mode.
    TMaskFrameData MaskFrame;
    // Bit 1 mirrors each applied background left-right, bit 2 top-bottom.
    std::uint8_t Mirror = 0;
    // Progress by 0 photos used, 1 pages done, 2 objects visited.
    std::uint8_t ProgressBy = 0;
    // Record the whole fill as one undo step over the double pages UndoFirst to UndoLast.
    bool Undo = false;
    int UndoFirst = 0;
    int UndoLast = 0;
    // Only the wizard reads these.
    QString Folder;
    bool Recursive = false;
    int Sort = 0;
};

} // namespace albumen
