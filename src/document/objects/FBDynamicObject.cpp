/*
 * Fixes the caption once, in the constructor, from the key store's id, so painting only reuses the
 * stored text and a later change of that key does not alter it.
 */
#include "document/objects/FBDynamicObject.h"

#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/StringFields.h"

namespace albumen {

QString DynamicObjectCaption(const QString& list, int index)
{
    const QStringList items = list.split(u';');
    // For "a;b", index 1 gives "b", while 2 and -1 give an empty string.
    return index >= 0 && index < items.size() ? items[index] : QString();
}

TFBDynamicObject::TFBDynamicObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBLayoutObject(edit, displayMode, layers, keyStore)
{
    using namespace LayoutObjectState;
    SetState(TFBLayoutObjectStates(losSuperFixedPosition | losFixedSize | losNoCutCopy));
    // Without a key store the id is 0, which picks the list's first caption.
    const int id = keyStore ? keyStore->GetInt("id", 0) : 0;
    FCaption = DynamicObjectCaption(DynamicCaption(), id);
}

void TFBDynamicObject::Paint(Bitmap32& buffer)
{
    UpdateGeometry(false);
    // The fallback's top byte, 0x80, is its alpha: about half opaque.
    const Color32 color = HexToColor32(
        ReadConfigValue(QStringLiteral("color_dynobj"), QStringLiteral("gui")), 0x80FFD9A3u);
    FillAndFrame(buffer, Corners(), color, color);
    DrawCaption(buffer, FCaption);
}

} // namespace albumen
