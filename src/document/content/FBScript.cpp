/*
 * Teaches the script engine the vocabulary of page objects: RegisterFunctions declares the types
 * and the procedure ObjectAdd, and a script's ObjectAdd call is unpacked into plain values and
 * handed to the edit given to the constructor.
 */
#include "document/content/FBScript.h"

#include "document/objects/FBObjectTypes.h"
#include "document/workspace/FBEdit.h"

namespace albumen {

using namespace pascalscript;

TFBScript::TFBScript(TFBEdit* edit) : TZTScriptEngine(nullptr), m_edit(edit)
{
    SetLanguageFile(QStringLiteral("{customlng}"));
}

// Works by table position, so byElement has to keep the order of the script type: a set of
// elements 0 and 2 (value 5) gives losSelected | losSelectable. Bits from 9 up have no entry and
// are ignored.
std::uint16_t TFBScript::StatesFromScriptSet(std::uint16_t scriptSet)
{
    using namespace LayoutObjectState;
    // in the order of the script type's elements
    static constexpr std::uint16_t byElement[]
        = {losSelected, losSelectedCM, losSelectable, losFixedPosition, losSuperFixedPosition,
            losFixedSize, losSizeResizeH, losKeepAspectRatio, losNoCutCopy};
    std::uint16_t state = 0;
    for (int i = 0; i < int(std::size(byElement)); ++i)
        if (scriptSet & (1u << i))
            state |= byElement[i];
    return state;
}

void TFBScript::RegisterFunctions()
{
    TZTScriptEngine::RegisterFunctions();
    // A definition the registry rejects only adds a message; the registrations after it still run.
    auto type = [this](const char* name, const char* definition) {
        QString error;
        if (!Registry().registerType(
                QString::fromLatin1(name), QString::fromLatin1(definition), &error))
            Messages << QStringLiteral("Compiler: ") + error;
    };
    type("TFBObjectType",
        "(otBackground, otImage, otText, otSpine, otClipart, otLine, otCalendarium, otDynamic, "
        "otShape, otPageNumber, otStaticImage)");
    type("TFBLayoutObjectState",
        "(losSelected, losSelectedCM, losSelectable,losFixedPosition, losSuperFixedPosition, "
        "losFixedSize, losSizeResizeH, losFixedAspectRatio, losNoCopyPaste)");
    // The set type names the enumeration before it and is itself named by ObjectAdd, so the order
    // of these calls matters.
    type("TFBLayoutObjectStates", "set of TFBLayoutObjectState");
    AddFunction(QStringLiteral("procedure ObjectAdd(AObjectType: TFBObjectType; const AFileName: "
                               "WideString; AXMM, AYMM, AWMM, AHMM, ARotate: Single; AStates: "
                               "TFBLayoutObjectStates);"),
        [this](HostCall& c) {
            // Element i becomes bit i. An argument that is not a set, or has no contents, counts
            // as the empty set.
            std::uint16_t set = 0;
            const Value& states = c.argument(7);
            if (states.tag == ValueTag::Set && states.set())
                for (int i = 0; i < 16; ++i)
                    if (states.set()->bits.test(std::size_t(i)))
                        set |= std::uint16_t(1u << i);
            if (m_edit)
                m_edit->ScriptObjectAdd(int(c.integer(0)), c.string(1), c.real(2), c.real(3),
                    c.real(4), c.real(5), c.real(6), set);
            return Value();
        });
}

} // namespace albumen
