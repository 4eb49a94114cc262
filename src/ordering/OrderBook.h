#pragma once

// What the order archive builder needs of the open book. The document implements it; the
// builder reads nothing else of the book.

#include "foundation/text/StringFields.h"

#include <QByteArray>
#include <QString>

namespace albumen {

// The style of a simple text as its `simpletext` key stores it: font name; size; style bits
// (1 bold, 2 italic, 4 underline); alignment (0 left, 1 centre, 2 right); colour.
struct TOrderSimpleTextStyle {
    QString FontName;
    int Size = 0;
    int Style = 0;
    int Alignment = 1;
    TColor Color = 0; // red in the low byte
};

class TOrderBook {
public:
    virtual ~TOrderBook() = default;

    // Writes the book's project description with every double page to `targetFile` (the
    // document's WriteProjectDat in mode 1, copy to the target). False when it failed.
    virtual bool WriteProjectDat(const QString& targetFile) = 0;

    // The working folder (native path) that `{home}` names while the book is open. Only
    // files below it are taken into an order.
    virtual QString WorkingFolder() const = 0;

    // Pixels per inch of the order renderings: [engine] `printresdpi` for the book's
    // product code, 300 by default.
    virtual int PrintResolution() const = 0;

    virtual int DoublePageCount() const = 0;

    // Double page `index` rendered to a temporary JPEG of that pixel width and quality; the
    // file's name, or empty when rendering failed. The builder moves the file away.
    virtual QString RenderDoublePageToJpeg(int index, int pixelWidth, int quality) = 0;

    // The text as RTF in the simple style (the document's SimpleTextToRTF).
    virtual QByteArray SimpleTextToRtf(const QString& text, const TOrderSimpleTextStyle& style) = 0;
};

} // namespace albumen
