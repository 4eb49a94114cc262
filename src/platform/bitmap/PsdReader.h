#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QSize>

namespace albumen {

class PictureSource;

// Photoshop documents: the flattened composite picture (raw or PackBits), in bitmap, grey,
// indexed and RGB mode with 1, 8 or 16 bits; an extra channel is the alpha. CMYK, Lab and
// multichannel documents are refused with an ImageFileError that says so; use
// psdIsCmyk to ask beforehand. The composite is read row by row, each channel's row from where
// it lies; with a non-empty `wanted` the picture comes back made small as its rows are read
// (PictureRows), holding a row of each channel and the small picture.
Bitmap32 readPsd(const QByteArray& data, QSize wanted = QSize());
// The same for a file read through its source: nothing but the header, the palette, the
// layer count and the composite's rows is read.
Bitmap32 readPsd(const PictureSource& source, QSize wanted = QSize());
bool psdIsCmyk(const QByteArray& data);

} // namespace albumen
