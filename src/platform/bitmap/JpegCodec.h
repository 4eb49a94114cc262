#pragma once

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/JpegSegments.h"

#include <QByteArray>
#include <QRect>
#include <QSize>

class QIODevice;
class QString;

namespace albumen {

class PictureSource;

enum class JpegColourSpace { Grey, Rgb, YCbCr, Cmyk, Ycck, Unknown };

struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    JpegColourSpace colourSpace = JpegColourSpace::Unknown;
    bool progressive = false;
    bool isCmyk() const
    {
        return colourSpace == JpegColourSpace::Cmyk || colourSpace == JpegColourSpace::Ycck;
    }
};

// JPEG through libjpeg. Errors raise ImageFileError with libjpeg's own text.

// The header alone (markers up to the first frame), without decoding pixels.
JpegInfo readJpegInfo(const QByteArray& data);

// readJpegInfo on the header segments of a file; ImageFileError when it cannot be read.
JpegInfo readJpegInfoOfFile(const QString& fileName);
// The same for a file already opened.
JpegInfo readJpegInfo(const PictureSource& source);

// Decodes the picture. With a non-empty `wanted` size, libjpeg's DCT scaling (1/2, 1/4, 1/8)
// gives the smallest picture that still covers `wanted` on both sides, which is far quicker
// for thumbnails and screen copies. CMYK and YCCK pictures (Adobe's inverted form too) are
// turned into RGB. A file cut short or broken inside its data is refused as damaged
// (PictureRefused) rather than given with its rest grey.
Bitmap32 decodeJpeg(const QByteArray& data, QSize wanted = QSize());
// The same read from its file as libjpeg pulls the bytes: nothing after the picture's end,
// and nothing of the segments libjpeg passes over, is read.
Bitmap32 decodeJpeg(const PictureSource& source, QSize wanted = QSize());

// Decodes only `region` of the picture reduced by `denominator` (1, 2, 4 or 8; the region is
// in the reduced picture's pixels and is clipped to it). The pixels are the very ones a decode
// of the whole picture at that scale gives there, with the careful transform and smooth chroma
// at every scale; rows below the region are never decoded, and of the rows above only what
// libjpeg needs to find its place. An empty region, or one wholly outside, raises.
Bitmap32 decodeJpegRegion(const QByteArray& data, const QRect& region, int denominator = 1);
Bitmap32 decodeJpegRegion(const PictureSource& source, const QRect& region, int denominator = 1);

// The scale denominator (1, 2, 4 or 8) decodeJpeg uses for a picture of `size`.
int jpegScaleDenominator(QSize size, QSize wanted);

enum class JpegColour { Colour, Greyscale };

// Encodes the bitmap (alpha dropped) with quality 1 to 100 (clamped), baseline, 4:2:0.
QByteArray encodeJpeg(const Bitmap32& bitmap, int quality, JpegColour colour = JpegColour::Colour);

} // namespace albumen
