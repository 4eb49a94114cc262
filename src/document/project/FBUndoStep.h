#pragma once

#include "document/workspace/FBEdit.h"

namespace albumen {

// One undo step of a command: begins the step when made and ends it when it goes, also
// when the command throws, so the nesting count never drifts. Record() writes the undo
// record; only a record written whole makes "undo" available.
class TFBUndoStep {
public:
    TFBUndoStep(TFBEdit& edit, int kind, int what = 0)
        : edit_(edit),
          what_(what),
          recording_(edit.BeginUndo(kind))
    {
    }
    ~TFBUndoStep() { edit_.EndUndo(what_); }
    TFBUndoStep(const TFBUndoStep&) = delete;
    TFBUndoStep& operator=(const TFBUndoStep&) = delete;

    // Whether this step records (false inside another step).
    bool Recording() const { return recording_; }
    bool Record(int form, const QString& data)
    {
        return recording_ && edit_.UndoRedoSave(1, form, data);
    }

private:
    TFBEdit& edit_;
    int what_;
    bool recording_;
};

} // namespace albumen
