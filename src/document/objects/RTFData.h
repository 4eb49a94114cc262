#pragma once

#include "imaging/text/RtfLayout.h"

namespace albumen {

// ---- rich-text layout of text and spine objects ------------------------------------

// The layout record of the document's text boxes: the record of the rich-text layout plus
// the missing-glyph flag of simple texts.
struct TRTFData : TZTRtfData {
    bool missingGlyphs = false; // the font lacks a glyph for some character
};

// Makes the record's RTF on the shared editor. A simple text in a right-to-left interface
// runs right to left with its alignment mirrored, and sets the missing-glyph flag.
void RTFDataPrepare(TRTFData& data);
// Frees the laid-out picture.
void RTFDataFree(TRTFData& data);
// Lays the text out at the box width; the cut flag is set when the height rounded to
// 0.1 mm exceeds the box. False on failure.
bool RTFDataLayout(TRTFData& data);

} // namespace albumen
