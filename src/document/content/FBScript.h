#pragma once

#include "imaging/script/ZTScript.h"

#include <cstdint>

namespace albumen {

class TFBEdit;

// The document's script engine: a style script sees, besides the engine's own functions,
// the page-object kinds, the object states and the procedure ObjectAdd, with which it puts
// a new object on the current double page.
class TFBScript : public TZTScriptEngine {
public:
    explicit TFBScript(TFBEdit* edit);

    TFBEdit* Edit() const { return m_edit; }

    void RegisterFunctions() override;

    // The state word bits of a script's TFBLayoutObjectStates set (element i is bit i of
    // the set). Each element sets the state bit of its own name, also the last two, whose
    // bit numbers differ from the set's.
    static std::uint16_t StatesFromScriptSet(std::uint16_t scriptSet);

private:
    TFBEdit* m_edit;
};

} // namespace albumen
