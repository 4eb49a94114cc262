#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>

namespace albumen {

// ZSoft PCX pictures: 1, 2, 4 and 8 bits in 1 to 4 planes (monochrome, 16 colours from the
// header, 256 colours from the trailing table or grey, 24-bit RGB, 32-bit RGBA), plain or
// run-length coded. Damaged files raise ImageFileError.
Bitmap32 readPcx(const QByteArray& data);

} // namespace albumen
