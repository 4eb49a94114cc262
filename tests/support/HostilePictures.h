#pragma once

#include <QByteArray>

#include <cstdint>

// Pictures that claim far more than they cost to write, each made in a few lines: the
// cheapest file of its kind for the picture it claims. Nothing here is copied from
// elsewhere; every byte is written by these functions.
namespace albumen::test::hostile {

// A zlib stream of `count` zero bytes at deflate's best ratio (about 1030 to 1): a piece of
// compressed zeros ending in a full flush is repeated, so a gigabyte takes milliseconds.
QByteArray zlibZeros(std::int64_t count);

enum class JpegColour { Grey, Colour }; // colour: YCbCr with 2 x 2 luma blocks per chroma block

// A flat baseline JPEG at its least: every block is two bits (a DC difference of nothing and
// an end of block, each the only code of its table). 26000 x 11400 in colour is 1.7 MB.
QByteArray flatBaselineJpeg(int width, int height, JpegColour colour);

// A progressive JPEG: a DC scan of every block at a bit each, then `acScans` scans of the
// AC coefficients that hold nothing (runs of 32767 empty blocks in two bytes), taking the
// components in turn. With 2000 scans over 2048 x 2048 grey it is 36 KB.
QByteArray progressiveJpeg(int width, int height, JpegColour colour, int acScans);

// An arithmetic-coded progressive grey JPEG: a DC scan, then `acScans` scans of the whole AC
// band in nine bytes each whose blocks all go on to the band's end. 37 scans over 4096 x 4096
// are 807 bytes.
QByteArray arithmeticFullBandScans(int width, int height, int acScans);

// A GIF whose logical screen is width x height around one frame of 1 x 1 (35 bytes).
QByteArray gifScreenAroundOnePixel(int width, int height);

// A BMP of 8-bit run-length codes: `rowEnds` codes ending a row, then the end of the picture.
QByteArray bmpRle8(int width, int height, int rowEnds);

// A PNG chunk: its length, `type`, `data` and their CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);

// A PNG of rows of zeros: bit depth and colour type as the format numbers them (1/0: 1-bit
// grey, 8/3: palette, 8/6: RGBA).
QByteArray pngZeroRows(int width, int height, int depth, int colourType);

// A 1-bit TIFF whose one strip is deflated zeros.
QByteArray tiffDeflateZeros(int width, int height);

// An RGB PSD whose compressed rows are all empty (the row table alone).
QByteArray psdEmptyRows(int width, int height);

// An RGB PSD of one colour whose rows are PackBits runs of 128: a valid flat picture.
QByteArray psdFlatRows(int width, int height);

// An 8-bit PCX of runs of 63 zeros, or a TGA (grey, run-length) of runs of 128.
QByteArray pcxRuns(int width, int height);
QByteArray tgaRuns(int width, int height);

// An icon of one entry holding `png`.
QByteArray icoHolding(const QByteArray& png);

// An icon of `entries` directory entries (at most 65,535) that all point at the one `png`:
// a reader that decodes every entry to find the largest decodes it that many times.
QByteArray icoOfOnePngManyTimes(const QByteArray& png, int entries);

} // namespace albumen::test::hostile
