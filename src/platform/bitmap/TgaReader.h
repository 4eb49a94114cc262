#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>

namespace albumen {

// Truevision TGA pictures: true-colour (15, 16, 24, 32 bits), grey (8 bits) and
// colour-mapped, plain or run-length coded, in any of the four scan orders, with or without
// the version 2.0 footer (whose extension area can say the alpha bits mean nothing).
// Damaged and truncated files raise ImageFileError.
Bitmap32 readTga(const QByteArray& data);

} // namespace albumen
