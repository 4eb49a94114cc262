/*
 * Runs the rich-text preparation and layout for text objects and keeps their exceptions from
 * reaching the caller.
 */
#include "document/objects/RTFData.h"

#include "foundation/settings/ZTEnvironment.h"

namespace albumen {

// ---- rich text -----------------------------------------------------------------------------

void RTFDataPrepare(TRTFData& data)
{
    try {
        if (data.kind == QLatin1String("simple")) {
            data.rightToLeft = RightToLeftLayout();
            data.missingGlyphs = !FontHasGlyphs(data.text, data.simpleStyle.fontName);
        }
        PrepareRtfData(data);
    } catch (...) {
        // the record keeps its RTF
    }
}

void RTFDataFree(TRTFData& data)
{
    FreeRtfLayout(data);
}

// Direction and glyph flag are worked out again here, so the layout follows the current text, font
// and interface even when they changed after RTFDataPrepare.
bool RTFDataLayout(TRTFData& data)
{
    try {
        if (data.kind == QLatin1String("simple")) {
            data.rightToLeft = RightToLeftLayout();
            data.missingGlyphs = !FontHasGlyphs(data.text, data.simpleStyle.fontName);
        }
        return LayoutRtfData(data);
    } catch (...) {
        return false;
    }
}

} // namespace albumen
