#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace albumen {

// The EXIF date taken (DateTimeOriginal, else the main DateTime) of a JPEG whose header
// segments are given (readJpegHeaderSegments, or the whole file): a colour profile or an
// XMP block may put the APP1 segment hundreds of kilobytes into the file, so a fixed number
// of first bytes is not enough. Every offset and count is checked against the bytes; no
// date or damaged data: an invalid QDateTime.
QDateTime ReadExifDateTaken(const QByteArray& head);

// The EXIF orientation tag (1 to 8) of a JPEG's header segments, as above; 0 when there is
// none or its value is not one of the eight.
int ReadExifOrientation(const QByteArray& head);
// The same of a file, wherever in it the EXIF block lies; 0 for a file that is no JPEG.
int ReadExifOrientationOfFile(const QString& fileName);
// The photo settings' orientation text that shows a picture of the given EXIF orientation
// upright; "0123" (no turn, no mirror) for 1 and for anything unknown.
QString OrientationFromExif(int exifOrientation);

} // namespace albumen
