#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>

namespace albumen {

// Photoshop documents: the flattened composite picture (raw or PackBits), in bitmap, grey,
// indexed and RGB mode with 1, 8 or 16 bits; an extra channel is the alpha. CMYK, Lab and
// multichannel documents are refused with an ImageFileError that says so; use
// psdIsCmyk to ask beforehand.
Bitmap32 readPsd(const QByteArray& data);
bool psdIsCmyk(const QByteArray& data);

} // namespace albumen
