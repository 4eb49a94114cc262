#pragma once

#include "document/objects/FBLayoutObject.h"

namespace albumen {

// A placeholder whose content is made elsewhere (kind "dyn"): in the book it shows a tinted
// box with its caption, item `id` + 1 of the edition's dynamic-object caption list.
class TFBDynamicObject : public TFBLayoutObject {
public:
    TFBDynamicObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);

    void Paint(Bitmap32& buffer) override;

    const QString& Caption() const { return FCaption; }

private:
    QString FCaption;
};

// Item `index` (0-based) of a ";"-separated caption list; empty beyond its end.
QString DynamicObjectCaption(const QString& list, int index);

} // namespace albumen
