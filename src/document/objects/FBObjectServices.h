#pragma once

#include <QRect>
#include <QString>
#include <functional>

namespace albumen {

class TFBLayoutObject;

// What the photo and background kinds need of the document beyond the pages they stand
// on: the resolution thresholds of the warnings, the undo module's step around an edit,
// and the area of the double page that objects may paint into. The document installs
// them; until it does, the defaults below hold and an edit records no undo step.
struct TFBObjectServices {
    // Resolution thresholds of photo warnings, pixels per inch.
    std::function<int()> BadResolution;
    std::function<int()> MinResolution;
    // Begins an undo step of a type; false: no step was begun (nothing is recorded).
    std::function<bool(int undoType)> BeginUndo;
    // Saves an object into the undo step (kind, what, id).
    std::function<void(int kind, int what, const QString& id)> UndoRedoSave;
    std::function<void(int extraFlags)> EndUndo;
    // The view rectangle an object may paint into (the double page clips its objects to
    // the page they stand on); empty: the whole buffer.
    std::function<QRect(const TFBLayoutObject& object)> ObjectClipRect;
};

void SetObjectServices(TFBObjectServices services);
const TFBObjectServices& ObjectServices();

// The thresholds with their defaults (150 and 250 pixels per inch).
int BadResolutionDpi();
int MinResolutionDpi();

// The undo type of a photo assignment or edit.
inline constexpr int UndoTypeImageAssign = 15;

} // namespace albumen
