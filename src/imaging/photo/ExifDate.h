#pragma once

#include <QByteArray>
#include <QDateTime>

namespace albumen {

// The EXIF date taken (DateTimeOriginal, else the main DateTime) of a JPEG whose first bytes
// are given (the APP1 segment sits near the start, so 128 KiB are plenty). Every offset
// and count is checked against the bytes; no date or damaged data: an invalid QDateTime.
QDateTime ReadExifDateTaken(const QByteArray& head);

} // namespace albumen
