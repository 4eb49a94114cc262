#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QSize>

namespace albumen {

class PictureSource;

// ZSoft PCX pictures: 1, 2, 4 and 8 bits in 1 to 4 planes (monochrome, 16 colours from the
// header, 256 colours from the trailing table or grey, 24-bit RGB, 32-bit RGBA), plain or
// run-length coded. Damaged files raise ImageFileError. Scan lines are decoded one at a time;
// with a non-empty `wanted` the picture comes back made small as they are (PictureRows).
Bitmap32 readPcx(const QByteArray& data, QSize wanted = QSize());
// The same for a file read through its source: the header, the scan lines and the table of
// 256 colours at its end are read, nothing else.
Bitmap32 readPcx(const PictureSource& source, QSize wanted = QSize());

} // namespace albumen
