#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QSize>

namespace albumen {

class PictureSource;

// Decodes the first picture of a TIFF file through libtiff, which pulls its bytes from the
// file's one source as it needs them (its client procedures), no further than the picture's
// own strips or tiles reach. Every coding and colour libtiff turns into RGBA is read: 1-bit
// fax pages, 16-bit, tiled, planar, CMYK, JPEG-compressed. The picture is decoded a strip or a
// row of tiles at a time and, with a non-empty `wanted`, made small as the rows come, so a
// thumbnail of a poster holds one band and the thumbnail. A picture whose data ends or breaks
// off before its last row is refused as damaged (PictureRefused); other failures raise
// ImageFileError with libtiff's words.
Bitmap32 readTiff(const PictureSource& source, QSize wanted = QSize());
// The same for a TIFF's bytes in memory.
Bitmap32 readTiff(const QByteArray& data, QSize wanted = QSize());

} // namespace albumen
