// The stored text defaults, read through the interface utilities' parser.
#include "document/objects/FBTextDefaults.h"

#include "foundation/settings/UserIni.h"
#include "foundation/ui/ZTCommonUtilities.h"

namespace albumen {

TFBTextDefaults ReadTextDefaults()
{
    TZTDefaultTextStyle style;
    ParseTextDefaults(ReadUserIniString(QStringLiteral("texteditor"), QStringLiteral("0")), style);
    TFBTextDefaults result;
    result.fontName = style.fontName;
    result.size = style.size;
    result.style = style.style;
    result.color = style.color;
    result.alignment = style.alignment;
    return result;
}

} // namespace albumen
