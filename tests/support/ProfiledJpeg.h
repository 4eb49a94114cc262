#pragma once

#include <QByteArray>

namespace albumen::test {

// The JPEG with a colour profile of about `profileBytes` (a real sRGB profile padded out)
// stored as the usual chain of APP2 "ICC_PROFILE" segments right after its first marker:
// with more than a megabyte of profile, the frame header lies beyond the first megabyte,
// as in photos from some cameras and editors.
QByteArray JpegWithLargeColourProfile(const QByteArray& jpeg, int profileBytes);

} // namespace albumen::test
