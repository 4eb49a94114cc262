#pragma once

#include "document/objects/FBLayoutObject.h"

#include <memory>

namespace albumen {

class TZTClipart;

// The page objects that show a vector drawing (clip-art and calendars). The drawing lives
// in the project folder as "<data>.clp" with its compact copy "<data>.cac" beside it,
// which later loads read instead of parsing the XML again.
class TFBClipartObjectBase : public TFBLayoutObject {
public:
    TFBClipartObjectBase(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);
    ~TFBClipartObjectBase() override;

    // Nothing for an empty drawing (no placeholder); else the drawing scaled to the
    // object's box and turned by its rotation.
    void Paint(Bitmap32& buffer) override;
    bool IsEmpty() const override;
    // A clip-art file, or "library|entry", copied into the project folder as "<id>.clp";
    // a failed copy changes nothing.
    void AssignFile(const QString& fileName) override;

    TZTClipart& Document() const { return *FDocument; }
    // "<data>.clp" and "<data>.cac" of the object (native names); empty without `data`.
    QString ClipartFileName() const;
    QString CacheFileName() const;

protected:
    // Reads the keys, then loads "<data>.cac", or builds the drawing (BuildDrawing) when
    // there is no cache or the mode is `rebuildMode`; then fixes a missing width or height
    // by the drawing's aspect. Failures leave the drawing as far as it got; true when it
    // is not empty.
    bool loadDrawing(const QString& mode, const QString& rebuildMode);
    // Makes the drawing when no cache is used: here "<data>.clp" read and cached.
    virtual void BuildDrawing();

private:
    std::unique_ptr<TZTClipart> FDocument;
};

// A clip-art object (kind "clp"): the drawing assigned from a file or a library.
class TFBClipartObject : public TFBClipartObjectBase {
public:
    using TFBClipartObjectBase::TFBClipartObjectBase;
    // Rebuilds the cache from "<data>.clp" with the mode "recreate".
    bool LoadFromIni(const QString& argument) override;
};

} // namespace albumen
