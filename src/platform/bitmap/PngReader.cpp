#include "platform/bitmap/PngReader.h"

#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace albumen {

namespace {

// A side of a million pixels is libpng's own default, which we keep: with 16-bit channels one
// row buffer is then at most 8 MB.
constexpr png_uint_32 kLargestSide = 1000000;
// Ancillary chunks are read whole, decompressed ones too; 32 MB is far above any ICC profile
// or text a photo carries.
constexpr png_alloc_size_t kLargestChunk = png_alloc_size_t(32) << 20;

struct MemorySource {
    const png_byte* data;
    std::size_t size;
    std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->size - source->position)
        png_error(png, "the file is truncated");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

void onError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp)
{
}

// libpng reports every row it has decoded: a decode that is to end leaves by its error path.
void onRowDone(png_structp png, png_uint_32, int)
{
    if (DecodeWatch::due())
        png_error(png, "the decode was ended");
}

// libpng leaves by longjmp on an error: nothing in here may need a destructor. The rows are
// the caller's, sized after `readHeader` answered.
struct Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemorySource source{};
    std::string error;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

bool readPngHeader(Decoder& d)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_read_fn(d.png, &d.source, readFromMemory);
    png_set_read_status_fn(d.png, onRowDone);
    // libpng's own limits, so its safety does not rest on the caller's chunk check: no side
    // beyond what a picture within our memory bound can have, and no ancillary chunk (a
    // profile, a text) that needs more memory than any sound one does.
    png_set_user_limits(d.png, kLargestSide, kLargestSide);
    png_set_chunk_malloc_max(d.png, kLargestChunk);
    png_set_chunk_cache_max(d.png, 1000);
    png_read_info(d.png, d.info);
    d.width = png_get_image_width(d.png, d.info);
    d.height = png_get_image_height(d.png, d.info);
    // Checked before libpng takes its row buffers and before the caller takes the picture.
    if (std::uint64_t(d.width) * d.height > std::uint64_t(LargestPictureBytes / 4))
        png_error(d.png, "the picture is too large");
    // Whatever the file holds becomes 8-bit blue, green, red, alpha: ARGB words in memory.
    png_set_expand(d.png); // palette and low-bit grey to 8 bits, the transparent colour to alpha
    png_set_scale_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(d.png);
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != std::size_t(d.width) * 4)
        png_error(d.png, "unexpected row layout");
    return true;
}

bool readRows(Decoder& d, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_read_image(d.png, rows);
    return true;
}

// What follows the picture data: its text, its end. A picture whose rows are all there opens
// though its end is missing or cut short, as most readers open it.
void readEnd(Decoder& d)
{
    if (setjmp(png_jmpbuf(d.png)))
        return;
    png_read_end(d.png, nullptr);
}

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace

void checkPngClaims(const QByteArray& data)
{
    checkPictureClaims(data, ImageKind::Png, QSize());
}

bool pngNeedsOwnDecoder(const QByteArray& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n < 33 || std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0
        || std::memcmp(b + 12, "IHDR", 4) != 0)
        return false;
    const int depth = b[24];
    const int colourType = b[25];
    if (depth != 16 || (colourType != 0 && colourType != 2))
        return false;
    // The transparent colour comes before the picture data.
    for (qsizetype at = 8; at + 8 <= n;) {
        const std::uint32_t length = be32(b + at);
        if (std::memcmp(b + at + 4, "tRNS", 4) == 0)
            return true;
        if (std::memcmp(b + at + 4, "IDAT", 4) == 0 || length > std::uint32_t(n - at - 8))
            return false;
        at += 12 + qsizetype(length);
    }
    return false;
}

Bitmap32 readPngWithLibpng(const QByteArray& data)
{
    checkPngClaims(data);
    Decoder d;
    d.source = {reinterpret_cast<const png_byte*>(data.constData()), std::size_t(data.size()), 0};
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, onError, onWarning);
    if (!d.png)
        throw ImageFileError("png file: out of memory");
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        throw ImageFileError("png file: out of memory");
    }
    const auto fail = [&d]() {
        if (DecodeWatch::due()) {
            png_destroy_read_struct(&d.png, &d.info, nullptr);
            DecodeWatch::check();
        }
        const std::string reason = d.error.empty() ? "cannot be decoded" : d.error;
        png_destroy_read_struct(&d.png, &d.info, nullptr);
        throw ImageFileError("png file: " + reason);
    };
    if (!readPngHeader(d))
        fail();
    DecodeMemory::Lease lease;
    Bitmap32 bitmap;
    std::vector<png_bytep> rows;
    try {
        // The picture, its row table and libpng's two rows of 16-bit samples.
        lease = DecodeMemory::take(std::int64_t(d.width) * d.height * 4
                + std::int64_t(d.height) * std::int64_t(sizeof(png_bytep))
                + std::int64_t(d.width) * 16,
            "png file", d.width, d.height);
        bitmap.setSize(int(d.width), int(d.height));
        rows.resize(d.height);
    } catch (...) {
        png_destroy_read_struct(&d.png, &d.info, nullptr);
        throw;
    }
    for (png_uint_32 y = 0; y < d.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(bitmap.scanLine(int(y)));
    if (!readRows(d, rows.data())) {
        // The header read, the rows did not: the data ends before the picture does, or breaks
        // off inside it (its zlib stream, a row's filter, a chunk's check sum).
        if (!DecodeWatch::due()) {
            png_destroy_read_struct(&d.png, &d.info, nullptr);
            throw PictureRefused(
                PictureRefusalReason::Damaged, "png file", d.width, d.height, data.size());
        }
        fail();
    }
    readEnd(d);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    DecodeWatch::check();
    return bitmap;
}

} // namespace albumen
