#pragma once

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <functional>

class QIODevice;

namespace albumen {

// One marker of a JPEG's header as the segment walker meets it.
struct JpegSegment {
    std::uint8_t marker = 0; // the code after the FF
    // The payload the segment's length field claims (after the two length bytes); -1 for a
    // marker without one (start and end of picture, restart and TEM markers).
    qint64 size = -1;
    // Of that payload, the bytes the device still holds: less than `size` only for a
    // segment cut short by the end of the file, which is then the last one met.
    qint64 available = 0;
};

enum class JpegWalkStep { Next, Stop };

// The one walk over a JPEG's markers that every header reader of ours uses. It starts at
// the device's current position, which must hold the start-of-picture marker (else it
// answers false and visits nothing), and ends after the first scan's header, at the end of
// the picture, at a second start marker, at a length field that cannot be, at the end of
// the device, or when the visitor says Stop. Bytes between segments that are no marker are
// passed over, as libjpeg passes over them (with a warning there); so are fill bytes.
//
// The visitor finds the device at the segment's payload and may read any part of the
// `available` bytes; the walk goes on after the payload whatever it read. A segment's
// length is checked against what the device holds, so no length seeks past the end.
bool walkJpegSegments(
    QIODevice& device, const std::function<JpegWalkStep(const JpegSegment&, QIODevice&)>& visit);

// True for the codes of a frame header (C0..CF but C4, C8 and CC).
bool isJpegStartOfFrame(std::uint8_t marker);

// The width and height of the first frame header, from the header segments alone; an
// empty size when the device holds no JPEG, no complete frame header, or a zero side.
QSize readJpegFrameSize(QIODevice& device);

// The markers of the JPEG the device holds from its current position, up to and including
// the header of the first scan, wherever in the file that lies. The metadata segments
// libjpeg passes over (colour profiles, XMP, previews, comments) are seeked past rather
// than read; JFIF, Adobe and EXIF segments are kept, so that readJpegInfo and the EXIF
// reader give on the result what they give on the whole file. A photo with megabytes of
// profile before its frame header is read in a few kilobytes. A truncated or broken file
// gives what could be walked (readJpegInfo then says what is wrong); a device that does
// not start with a JPEG's first marker gives nothing.
QByteArray readJpegHeaderSegments(QIODevice& device);

} // namespace albumen
