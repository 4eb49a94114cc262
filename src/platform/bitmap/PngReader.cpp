#include "platform/bitmap/PngReader.h"

#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/RowShrinker.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <optional>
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

// Where libpng pulls its bytes from as it needs them: the picture's file through its one
// descriptor, or bytes in memory. Nothing is read that libpng does not ask for, so whatever
// lies after the picture's end is never read.
struct Input {
    const PictureSource* file = nullptr;
    const png_byte* memory = nullptr;
    std::int64_t size = 0;
    std::int64_t position = 0;
    bool readFailed = false;
};

void readInput(png_structp png, png_bytep out, png_size_t count)
{
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    if (std::int64_t(count) > input->size - input->position)
        png_error(png, "the file is truncated");
    if (input->file) {
        std::int64_t got = 0;
        try {
            got = input->file->readAt(input->position, out, std::int64_t(count));
        } catch (const ImageFileError&) {
            input->readFailed = true;
        }
        if (got != std::int64_t(count)) {
            input->readFailed = true;
            png_error(png, "the file cannot be read");
        }
    } else {
        std::memcpy(out, input->memory + input->position, count);
    }
    input->position += std::int64_t(count);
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
    Input source{};
    std::string error;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
};

bool readPngHeader(Decoder& d)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_read_fn(d.png, &d.source, readInput);
    png_set_read_status_fn(d.png, onRowDone);
    // libpng's own limits, so its safety does not rest on the caller's chunk check: no side
    // beyond what a picture within our memory bound can have, and no ancillary chunk (a
    // profile, a text) that needs more memory than any sound one does.
    png_set_user_limits(d.png, kLargestSide, kLargestSide);
    png_set_chunk_malloc_max(d.png, kLargestChunk);
    png_set_chunk_cache_max(d.png, 1000);
    // Text and the colour profile are never drawn: their chunks are passed over unread, so
    // compressed ones that would each inflate to megabytes cost no more than their bytes.
    static const png_byte passedOver[] = "tEXt\0zTXt\0iTXt\0iCCP";
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, passedOver, 4);
    png_read_info(d.png, d.info);
    d.width = png_get_image_width(d.png, d.info);
    d.height = png_get_image_height(d.png, d.info);
    d.interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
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

// Row by row into the shrinker: only one row of the picture is held at a time.
bool readRowsShrunk(Decoder& d, RowShrinker& shrinker, png_bytep row)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    for (png_uint_32 y = 0; y < d.height; ++y) {
        png_read_row(d.png, row, nullptr);
        shrinker.addRow(reinterpret_cast<const Color32*>(row));
    }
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

namespace {

Bitmap32 decodePng(const Input& input, QSize wanted)
{
    Decoder d;
    d.source = input;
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
    // The header read, the rows did not: the data ends before the picture does, or breaks
    // off inside it (its zlib stream, a row's filter, a chunk's check sum). A file that could
    // not be read, or a decode that was ended, is no damage.
    const auto rowsFailed = [&d, &fail, &input]() {
        if (!DecodeWatch::due() && !d.source.readFailed) {
            png_destroy_read_struct(&d.png, &d.info, nullptr);
            throw PictureRefused(
                PictureRefusalReason::Damaged, "png file", d.width, d.height, input.size);
        }
        fail();
    };
    if (!readPngHeader(d))
        fail();
    const int factor
        = d.interlaced ? 1 : RowShrinker::factorFor(QSize(int(d.width), int(d.height)), wanted);
    DecodeMemory::Lease lease;
    Bitmap32 bitmap;
    std::vector<png_bytep> rows;
    std::vector<png_byte> row;
    std::optional<RowShrinker> shrinker;
    try {
        if (factor > 1) {
            // Made small as the rows come: the small picture, one row and its sums. The time
            // allowed is still the whole picture's, which is decoded whole.
            const std::int64_t smallBytes = ((std::int64_t(d.width) + factor - 1) / factor)
                * ((std::int64_t(d.height) + factor - 1) / factor) * 4;
            lease = DecodeMemory::take(
                smallBytes + RowShrinker::workingBytes(d.width) + std::int64_t(d.width) * 20,
                "png file", d.width, d.height);
            shrinker.emplace(int(d.width), int(d.height), factor);
            row.resize(std::size_t(d.width) * 4);
        } else {
            // The picture, its row table and libpng's two rows of 16-bit samples.
            lease = DecodeMemory::take(std::int64_t(d.width) * d.height * 4
                    + std::int64_t(d.height) * std::int64_t(sizeof(png_bytep))
                    + std::int64_t(d.width) * 16,
                "png file", d.width, d.height);
            bitmap.setSize(int(d.width), int(d.height));
            rows.resize(d.height);
        }
    } catch (...) {
        png_destroy_read_struct(&d.png, &d.info, nullptr);
        throw;
    }
    if (shrinker) {
        if (!readRowsShrunk(d, *shrinker, row.data()))
            rowsFailed();
        bitmap = shrinker->take();
    } else {
        for (png_uint_32 y = 0; y < d.height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(bitmap.scanLine(int(y)));
        if (!readRows(d, rows.data()))
            rowsFailed();
    }
    readEnd(d);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    DecodeWatch::check();
    return bitmap;
}

} // namespace

Bitmap32 readPngWithLibpng(const QByteArray& data, QSize wanted)
{
    checkPngClaims(data);
    Input input;
    input.memory = reinterpret_cast<const png_byte*>(data.constData());
    input.size = data.size();
    return decodePng(input, wanted);
}

Bitmap32 readPng(const PictureSource& source, QSize wanted)
{
    checkPngClaims(source);
    Input input;
    input.file = &source;
    input.size = source.size();
    return decodePng(input, wanted);
}

} // namespace albumen
