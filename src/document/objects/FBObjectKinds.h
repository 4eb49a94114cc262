#pragma once

#include "document/objects/FBObjectTypes.h"

#include <QImage>
#include <QString>

namespace albumen {

class LayerCollection;
class TFBEdit;
class TFBLayoutObject;
class TFBObjectIni;

// The "virtual constructor" of a page-object kind: makes the layer in the collection
// (which owns it), reads the key store and returns it. Kinds register one with
// CreateLayoutObject<Kind> (below).
using TFBLayoutObjectClass = TFBLayoutObject* (*)(TFBEdit* edit, std::uint8_t displayMode,
    LayerCollection* layers, TFBObjectIni* keyStore);

// One row of the kind registry.
struct TFBObjectInfo {
    QString Code; // the kind code of the section names ("img"); empty for no kind
    std::uint8_t Index = otNone; // index into the registry
    TFBLayoutObjectClass Class = nullptr; // none for kinds without a layer
};

// The registry has 12 rows indexed by TFBObjectType; row 11 is "no kind".
inline constexpr int ObjectKindCount = 12;

// Fills one row (index, class and code).
void SetObjectKindEntry(int index, TFBLayoutObjectClass objectClass, const QString& code);
// The row whose code equals `code` exactly (case-sensitive); the "no kind" row for an
// unknown code. An empty code is "no kind" as well: such a section keeps its lines but
// gets no layer (the older reading, which gave it the background class, let it cover the
// whole page).
TFBObjectInfo FindObjectInfo(const QString& code);
// The row of a kind index (the "no kind" row for an index out of range).
TFBObjectInfo ObjectInfo(int index);
// Replaces the class of a registered kind, keeping its code (each kind's module calls it
// from RegisterObjectKinds once the kind exists).
void SetObjectKindClass(int index, TFBLayoutObjectClass objectClass);

// Sets the registry and the shared objects up; runs once, before any project is opened,
// and again harmlessly. Kinds whose own class is not built yet get the base class, which
// draws the placeholder outline only.
void RegisterObjectKinds();

// The shared warning icons: 46 x 13 pixels, four icons side by side (normal 14 x 13 at
// x 0, severe at x 14, small normal 9 x 8 at x 28, small severe at x 37), ARGB with alpha.
const QImage& WarningSprite();

// The captions of empty objects, read from the section "FBOBJECTS" of the language file
// in the user's interface language; read again by UpdateObjectCaptions on a language change.
QString ImageCaption(); // "TxtImageDragDrop"
// A frame whose photo is in the book but cannot be shown (its file damaged, missing or
// refused for what it claims) says so, where the empty frame's caption asks for a photo.
QString ImageNotShownCaption(); // "TxtImageNotShown"
// The same for a page's background picture of the person's.
QString BackgroundNotShownCaption(); // "TxtBackgroundNotShown"
QString TextCaption(); // "TxtTextDbl"
QString DynamicCaption(); // [CustomStrings] "TxtDynObj" of {customlng}
QString PageTitles(); // "TxtCaptions" ";" [CustomStrings] "CustomPageTitles"
void UpdateObjectCaptions();
// Tests and the shell may set the captions directly.
void SetObjectCaptions(
    const QString& image, const QString& text, const QString& dynamic, const QString& pageTitles);

// Creates a kind's layer: construct, then read the key store through the virtual
// LoadFromIni (a C++ constructor cannot reach the kind's override itself).
template <class Kind>
TFBLayoutObject* CreateLayoutObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
{
    auto* object = new Kind(edit, displayMode, layers, keyStore); // owned by `layers`
    object->Initialize();
    return object;
}

} // namespace albumen
