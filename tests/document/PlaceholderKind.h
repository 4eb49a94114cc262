#pragma once

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"

#include <QStringList>

namespace albumen::test {

// A kind that shows what the base offers: placeholder, caption and badge, and records what
// its script sent. Tests install it for kinds whose own class is not needed.
class PlaceholderObject : public TFBLayoutObject {
public:
    using TFBLayoutObject::TFBLayoutObject;
    void Paint(Bitmap32& buffer) override
    {
        const Color32 colors[] = {0xFFD0D0D0u, 0x80ADCAFFu, 0x80E3EDFFu, 0x80FFE0A0u, 0x80C0FFC0u,
            0x80FFC0C0u, 0x80C0C0FFu, 0x80FFD9A3u};
        const QString caption = Kind() == otText ? TextCaption()
            : Kind() == otImage                  ? ImageCaption()
                                                 : KeyStore()->KindCode();
        PaintPlaceholder(buffer, caption, colors[Kind() & 7]);
        PaintWarningBadge(buffer);
    }
    void SetText(const QByteArray& utf8Text) override { received << QString::fromUtf8(utf8Text); }
    QStringList received;
};

// Installs the placeholder kind for every registered kind while it lives.
class ScopedPlaceholderKinds {
public:
    ScopedPlaceholderKinds()
    {
        for (int k : kinds) {
            previous[k] = ObjectInfo(k).Class;
            SetObjectKindClass(k, &CreateLayoutObject<PlaceholderObject>);
        }
    }
    // the kinds' own classes come back
    ~ScopedPlaceholderKinds()
    {
        for (int k : kinds)
            SetObjectKindClass(k, previous[k]);
    }

private:
    static constexpr int kinds[]
        = {otBackground, otImage, otText, otSpine, otClipart, otCalendarium, otDynamic};
    TFBLayoutObjectClass previous[ObjectKindCount] = {};
};

} // namespace albumen::test
