#pragma once

#include <QByteArray>
#include <QImage>

namespace albumen::test {

// The picture as a JPEG (quality 95) whose EXIF block (big-endian, written by hand after
// the start marker) holds only the orientation tag with the given value, as phones and
// cameras store it.
QByteArray JpegWithExifOrientation(const QImage& image, int orientation);

} // namespace albumen::test
