#pragma once

#include <QByteArray>
#include <QImage>

namespace albumen::test {

// The picture as a JPEG (quality 95) whose EXIF block (big-endian, written by hand after
// the start marker) holds only the orientation tag with the given value, as phones and
// cameras store it.
QByteArray JpegWithExifOrientation(const QImage& image, int orientation);

// Blocks that phones and editors write before the EXIF block.
enum class LeadingBlock { None, ColourProfile, Xmp };

// The JPEG with about `bytes` of the block right after its first marker, so before every
// other segment (its EXIF block too): a colour profile as the usual chain of APP2
// "ICC_PROFILE" segments, XMP as its main APP1 packet followed by extended-XMP APP1
// segments (one segment holds at most 64 KiB).
QByteArray JpegWithLeadingBlock(const QByteArray& jpeg, LeadingBlock block, int bytes);

} // namespace albumen::test
