#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QSize>

namespace albumen {

class PictureSource;

// Checks a PNG's chunks before any decoder sees them: no chunk longer than the file holds
// before the picture data is all there (a file cut short is refused as damaged), and picture
// data enough for the size the header claims (deflate makes at most 1032 bytes of one).
// Raises ImageFileError (PictureRefused) with the reason otherwise.
void checkPngClaims(const QByteArray& data);

// True for a PNG whose samples are 16-bit grey or RGB with a transparent colour (tRNS):
// Qt 6.4 turns those into stripes, so they are decoded by libpng directly.
bool pngNeedsOwnDecoder(const QByteArray& data);

// Decodes a PNG through libpng into 8-bit ARGB: the transparent colour becomes alpha 0 (it is
// compared at full 16-bit precision), 16-bit samples are rounded to 8 bits (v x 255 / 65535),
// no gamma is applied. The file is checked with checkPngClaims first and its memory
// budgeted (DecodeMemory). Picture data that ends or breaks off before the last row is
// refused as damaged (PictureRefused); a missing or cut-off end after the last row is not.
// Other failures raise ImageFileError.
//
// Its text and colour profile chunks are passed over unread. With a non-empty `wanted` size a
// picture that is not interlaced comes back made small as its rows are decoded (RowShrinker),
// holding one row at a time, so its memory is the small picture's whatever its size.
Bitmap32 readPngWithLibpng(const QByteArray& data, QSize wanted = QSize());

// The same for a PNG file read through its source, as libpng asks for its bytes: nothing after
// the picture's end is read.
Bitmap32 readPng(const PictureSource& source, QSize wanted = QSize());

} // namespace albumen
