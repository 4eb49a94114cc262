#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace albumen {

// The EXIF date taken (DateTimeOriginal, else the main DateTime) of a JPEG whose first bytes
// are given (the APP1 segment sits near the start, so 128 KiB are plenty). Every offset
// and count is checked against the bytes; no date or damaged data: an invalid QDateTime.
QDateTime ReadExifDateTaken(const QByteArray& head);

// The EXIF orientation tag (1 to 8) of a JPEG's first bytes; 0 when there is none or its
// value is not one of the eight.
int ReadExifOrientation(const QByteArray& head);
// The photo settings' orientation text that shows a picture of the given EXIF orientation
// upright; "0123" (no turn, no mirror) for 1 and for anything unknown.
QString OrientationFromExif(int exifOrientation);

} // namespace albumen
