#pragma once

#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

namespace albumen {

class PictureSource;
struct TiffDirectory;

// Why a picture from outside is refused before it is decoded, with the numbers a person is
// shown ("the picture claims 16384 × 16383 pixels that its 35 bytes cannot hold").
enum class PictureRefusalReason {
    Unbacked, // its data cannot hold a picture of the size its header claims
    TooLargeForPreview, // a small copy would take more memory than its data justifies
    TooManyScans, // a JPEG written in more scans than any encoder writes
    TookTooLong, // its decode took longer than any picture of its size takes (DecodeWatch)
    Damaged, // its data ends before the picture does, or breaks off inside it
    NoPicture, // no header of a kind we read begins it
    NotAFile, // its name leads to a device, a pipe, a socket or a folder (NotAFileKind)
};

class PictureRefused : public ImageFileError {
public:
    PictureRefused(PictureRefusalReason reason, const char* kind, std::int64_t width,
        std::int64_t height, std::int64_t bytes);
    PictureRefusalReason reason() const { return reason_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    // The bytes of data (Unbacked, TooLargeForPreview, Damaged, NoPicture), the scans
    // (TooManyScans), the seconds the decode was allowed (TookTooLong) or what the name leads
    // to (NotAFile: a NotAFileKind).
    std::int64_t count() const { return count_; }

private:
    PictureRefusalReason reason_;
    std::int64_t width_, height_, count_;
};

// What a picture's headers claim, read before any pixel is allocated.
struct PictureClaim {
    std::int64_t width = 0; // the picture the decoder draws (a GIF's logical screen)
    std::int64_t height = 0;
    std::int64_t dataBytes = 0; // the data there is to hold it
    std::int64_t leastBytes = 0; // the least data a picture of that size can be written in
    std::int64_t decodeBytes = 0; // the memory the decode takes at the size asked for
    std::int64_t fileBytes = 0; // the whole file, as a person sees its size
    int entry = 0; // the entry of an icon that is decoded: its largest picture
    // Its data ends before the picture does, or breaks off inside it, where the decoder would
    // give what it has over nothing without a word (a GIF, a run-length BMP) or fail in words
    // of its own.
    bool damaged = false;
    // Every row's bytes are in the file, uncompressed (a BMP without runs): its decode costs
    // what its data holds, however few bits a pixel, so no small copy of it is refused for
    // its claim (a 1-bit scan of 35 megapixels was).
    bool rowsInFile = false;
};

// A picture whose data ends before its pixels do: refused as damaged, with its size where its
// header told it before the data ended (0 × 0 otherwise).
[[noreturn]] void refuseCutShort(
    const char* kindName, std::int64_t width, std::int64_t height, std::int64_t bytes);

// The most entries of an icon that are looked at: an icon holds a few sizes of one picture.
constexpr std::int64_t IcoMostEntries = 64;

// The most scans a JPEG may have; encoders write ten or so, and a scan without data still
// makes libjpeg walk every block it covers.
constexpr int JpegMostScans = 256;

// The memory a small copy (a thumbnail, a preview) may take whatever its file holds, and how
// much more each byte of the file's data lets it take: a picture that decodes into far more
// than its data (a flat one, or a crafted one) is refused there, a photo never is. A JPEG's
// coefficients are counted against its data more generously, for DCT scaling makes the
// pixels small but a progressive picture keeps every coefficient until its last scan.
constexpr std::int64_t SmallCopyFreeBytes = std::int64_t(192) << 20;
constexpr std::int64_t SmallCopyBytesPerDataByte = 8;
constexpr std::int64_t JpegSmallCopyBytesPerDataByte = 64;

// The rules, one table for every kind we read. Reads the headers of `data` as `kind` and
// raises PictureRefused when the data cannot hold what they claim or when a small copy
// (`wanted` not empty) would cost more than the data justifies; raises ImageFileError for a
// header that cannot be read at all. JPEG is measured by the decoder itself, with libjpeg's
// reading of the header (checkClaim below); here it passes.
PictureClaim checkPictureClaims(const QByteArray& data, ImageKind kind, QSize wanted);

// The rules for a PNG read from a file, its chunks walked through the source without their
// data: refuses a claim its data cannot hold and a file cut short before its picture data.
// A small copy is decoded made small as its rows come, so it is not measured against its data.
PictureClaim checkPngClaims(const PictureSource& source);
// The rules for a PSD, PCX or TGA read from a file by our own readers: its headers read
// through the source, a claim its data cannot hold refused. A small copy is made as the rows
// are read, so it is not measured against its data either.
PictureClaim checkPictureClaims(const PictureSource& source, ImageKind kind);
// The same for a TIFF by libtiff's reading of its first directory.
PictureClaim checkTiffClaims(const TiffDirectory& directory, std::int64_t fileBytes);

// The rules applied to a claim measured elsewhere (the JPEG decoder's): refuses a claim whose
// least data exceeds its data, and a small copy beyond its allowance.
void checkClaim(const char* kindName, const PictureClaim& claim, bool smallCopy,
    std::int64_t bytesPerDataByte = SmallCopyBytesPerDataByte);

// A copy asked for at most this many pixels is a small one: a thumbnail, a preview, a
// measure; a screen copy of a placed picture or a print is larger.
constexpr std::int64_t SmallCopyLargestPixels = std::int64_t(1) << 20;
inline bool isSmallCopy(QSize wanted)
{
    return !wanted.isEmpty()
        && std::int64_t(wanted.width()) * wanted.height() <= SmallCopyLargestPixels;
}

// A picture up to this many pixels is never refused for its data: a few bytes of it cost
// milliseconds.
constexpr std::int64_t FreelyClaimedPixels = std::int64_t(1) << 22;

} // namespace albumen
