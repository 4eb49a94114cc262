#pragma once

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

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

// The most bytes that are no marker a walk passes over between two segments. libjpeg passes
// over any number (with a warning); pictures in the wild have a few stray bytes at most.
constexpr qint64 JpegMostStrayBytes = 64 * 1024;

// The one walk over a JPEG's markers that every header reader of ours uses. It starts at
// the device's current position, which must hold the start-of-picture marker (else it
// answers false and visits nothing), and ends after the first scan's header, at the end of
// the picture, at a second start marker, at a length field that cannot be, at the end of
// the device, after more than JpegMostStrayBytes between two segments, or when the visitor
// says Stop. Bytes between segments that are no marker are passed over, as libjpeg passes
// over them (with a warning there); so are fill bytes.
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

// What the scans of an in-memory JPEG really hold, up to its end marker (to the end of the
// data when there is none): the bytes of entropy-coded data, without restart markers, the
// segments between scans and whatever follows the end marker, and the number of scans. It
// is the measure a picture's claimed size is checked against.
struct JpegScanData {
    qint64 bytes = 0;
    int scans = 0;
    // The components of each scan header (up to four ids) and the coefficients of its band:
    // an arithmetic-coded scan may walk each of them in every block it covers.
    struct Scan {
        std::uint8_t components[4] = {};
        int count = 0;
        int band = 1;
    };
    std::vector<Scan> headers;
};
JpegScanData jpegScanData(const QByteArray& data);

// Reads up to `count` bytes at `offset` into `out`; the bytes got (as PictureSource::readAt).
using JpegByteReader
    = std::function<std::int64_t(std::int64_t offset, void* out, std::int64_t count)>;

// The same for a JPEG of `size` bytes read through `read` a block at a time, that stops
// counting once the scans hold `mostDataBytes`: a measure that only has to reach a bound need
// not walk a file's every byte (a picture followed by a gigabyte of zeros with no end marker
// between). Raises ImageFileError where the file cannot be read or becomes shorter.
JpegScanData jpegScanData(
    const JpegByteReader& read, std::int64_t size, std::int64_t mostDataBytes);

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
