#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

namespace albumen {

class PictureSource;

// A TGA header as readTga takes it.
struct TgaHeader {
    int idLength = 0;
    int mapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapDepth = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int descriptor = 0;

    bool runLength() const { return imageType >= 9; }
    int kind() const { return imageType & 7; } // 1 colour-mapped, 2 true colour, 3 grey
    int pixelBytes() const { return (depth + 7) / 8; }
    // Where the pixels begin: after the header, the id and the colour map.
    std::int64_t pixelOffset() const;
    // The least data the pixels can be written in: every pixel raw, or with run-length
    // coding a packet of at most 128 pixels for its count byte and one pixel.
    std::int64_t leastPixelBytes() const;
};

// The header at the start of `data` as readTga reads it; a header it does not decode raises
// ImageFileError with its reason.
TgaHeader readTgaHeader(const QByteArray& data);

// TGA has no signature. Whether `head`, the first bytes of a file of `fileSize` bytes, starts
// a picture readTga decodes, told from its header alone: a type, pixel depth and colour map
// the reader takes, the colour-map fields as writers leave them for that type, sizes that are
// not zero, and a file long enough for the colour map and the least pixel data its size
// claims. Bytes of another kind or random ones almost never pass all of it.
bool isTgaPicture(const QByteArray& head, std::int64_t fileSize);

// Truevision TGA pictures: true-colour (15, 16, 24, 32 bits), grey (8 bits) and
// colour-mapped, plain or run-length coded, in any of the four scan orders, with or without
// the version 2.0 footer (whose extension area can say the alpha bits mean nothing).
// Damaged and truncated files raise ImageFileError. Rows are decoded one at a time; with a
// non-empty `wanted` the picture comes back made small as they are (PictureRows).
Bitmap32 readTga(const QByteArray& data, QSize wanted = QSize());
// The same for a file read through its source: the header, the colour map, the rows and the
// footer are read, nothing else.
Bitmap32 readTga(const PictureSource& source, QSize wanted = QSize());

} // namespace albumen
