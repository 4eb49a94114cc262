/*
 * Reads a TIFF's first directory through libtiff and measures how much of the file its strips or
 * tiles take up. A QIODevice is put behind libtiff's client procedures, with one TiffDeviceReading
 * shared between them and the error handler: reads raise its high-water mark and the first error
 * fills its text. readTiffDirectory copies the tags, then goes through the strip or tile tables,
 * starting the extent at the high-water mark and only ever raising it.
 */
#include "platform/bitmap/TiffDirectory.h"

#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"

#include <QBuffer>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>

namespace albumen {

namespace {

// No single table of a directory (strip offsets, a profile) is worth more: a directory that
// names more is refused here rather than allocated.
constexpr tmsize_t tiffLargestDirectoryTable = tmsize_t(256) << 20;

// Returns fewer bytes than asked, down to 0, for a failed read or a decode that is to end; libtiff
// treats the shortfall as a read error.
tmsize_t tiffReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* reading = static_cast<TiffDeviceReading*>(handle);
    if (reading->reads == TiffDeviceReading::Reads::UntilDecodeIsDue && DecodeWatch::due())
        return 0;
    // Taken before the read, which moves the position. The mark is the end of the furthest read,
    // so seeking back and reading again does not lower it.
    const qint64 at = reading->device->pos();
    const qint64 got = reading->device->read(static_cast<char*>(buffer), size);
    if (got > 0)
        reading->highWater = std::max<std::int64_t>(reading->highWater, at + got);
    return got < 0 ? 0 : tmsize_t(got);
}

tmsize_t tiffWriteProc(thandle_t, void*, tmsize_t)
{
    // Nothing is ever written: 0 bytes taken makes a write by libtiff fail.
    return 0;
}

toff_t tiffSeekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = static_cast<TiffDeviceReading*>(handle)->device;
    qint64 target = qint64(offset);
    if (whence == SEEK_CUR)
        target += device->pos();
    else if (whence == SEEK_END)
        target += device->size();
    // The all-ones value is how libtiff is told that a seek failed.
    if (offset > toff_t(std::numeric_limits<qint64>::max()) || target < 0 || !device->seek(target))
        return toff_t(-1);
    return toff_t(target);
}

int tiffCloseProc(thandle_t)
{
    // TIFFClose calls this, but the device belongs to the caller and stays open.
    return 0;
}

toff_t tiffSizeProc(thandle_t handle)
{
    return toff_t(static_cast<TiffDeviceReading*>(handle)->device->size());
}

int tiffMapProc(thandle_t, void**, toff_t*)
{
    // 0 declines a memory mapping, so libtiff goes through tiffReadProc, where the high-water mark
    // and the check for an ending decode are.
    return 0;
}

void tiffUnmapProc(thandle_t, void*, toff_t)
{
}

// Keeps the first message only, cut to 299 characters. Returning 1 tells libtiff the message is
// dealt with, so its global handler is not called.
int tiffOnError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* reading = static_cast<TiffDeviceReading*>(user);
    if (reading->error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, arguments);
        reading->error = text;
    }
    return 1;
}

// Warnings are dropped and must not land in `error`: readTiffFrom takes a text there as damage.
int tiffOnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Callers add amounts of zero or more, so an overflow can only be upwards and the largest value
// stands for it.
std::int64_t tiffSaturatingSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// Whether the file's header names a first directory that begins at or past its end.
bool tiffDirectoryLiesPastTheEnd(QIODevice& device)
{
    if (!device.seek(0))
        return false;
    const QByteArray head = device.read(16);
    if (head.size() < 8)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    const bool little = b[0] == 'I';
    // 0x2B is BigTIFF's version number. Its directory offset is 8 bytes at 8, where a classic
    // header has 4 bytes at 4.
    const bool big = (little ? b[2] : b[3]) == 0x2B;
    const int at = big ? 8 : 4, width = big ? 8 : 4;
    if (head.size() < at + width)
        return false;
    std::uint64_t offset = 0;
    // The bytes 00 00 10 00 after a big-endian header put byte 2 at shift 8, giving 4096;
    // little-endian, the same value is written 00 10 00 00.
    for (int i = 0; i < width; ++i)
        offset |= std::uint64_t(b[at + i]) << (8 * (little ? i : width - 1 - i));
    return offset >= std::uint64_t(device.size());
}

} // namespace

// libtiff keeps the address of `reading` as its handle and for its messages, so `reading` must
// stay in place and outlive the returned handle. The options are only needed during the opening
// and are freed on return.
TiffHandle OpenTiffOnDevice(TiffDeviceReading& reading, const char* mode)
{
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tiffLargestDirectoryTable);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffOnError, &reading);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffOnWarning, &reading);
    reading.device->seek(0);
    return TiffHandle(
        TIFFClientOpenExt("picture", mode, &reading, tiffReadProc, tiffWriteProc, tiffSeekProc,
            tiffCloseProc, tiffSizeProc, tiffMapProc, tiffUnmapProc, options.get()),
        TIFFClose);
}

TiffDirectory readTiffDirectory(QIODevice& device)
{
    // Declared before the handle and so destroyed after it, as closing still uses it.
    TiffDeviceReading source{&device, TiffDeviceReading::Reads::Whole, 0, {}};
    const TiffHandle tiff = OpenTiffOnDevice(source, "r");
    if (!tiff) {
        // Writers put the directory after the strips, so a file cut short has lost it: the
        // header names where it was to begin, past the end.
        if (tiffDirectoryLiesPastTheEnd(device))
            throw PictureRefused(PictureRefusalReason::Damaged, "tiff file", 0, 0, device.size());
        throw ImageFileError("tiff file: "
            + (source.error.empty() ? std::string("no directory can be read") : source.error));
    }
    TIFF* t = tiff.get();
    TiffDirectory d;
    // libtiff writes through these pointers as variadic arguments, unchecked by the compiler, so
    // the widths must be exactly the tags' own; the 64-bit fields of `d` cannot be passed
    // directly. A missing width or height stays 0.
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, compression = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    d.width = width;
    d.height = height;
    d.bitsPerSample = bits;
    d.samplesPerPixel = samples;
    d.compression = compression;
    std::uint16_t photometric = 0;
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        d.photometric = photometric;
    const bool tiled = TIFFIsTiled(t) != 0;
    const std::uint32_t parts = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // A strip or tile decoded takes this much; its data, however coded, is not more than
    // twice that and a little (a coder's worst case on noise is a few per cent above the raw
    // samples). 0: libtiff found its size too large to tell.
    const std::int64_t partBytes = std::int64_t(std::min<std::uint64_t>(
        tiled ? TIFFTileSize64(t) : TIFFStripSize64(t), std::uint64_t(1) << 56));
    // A strip of 30000 bytes decoded is allowed 2 × 30000 + 65536 = 125536 bytes in the file.
    const std::int64_t partMost = tiffSaturatingSum(tiffSaturatingSum(partBytes, partBytes), 65536);
    const std::int64_t fileBytes = device.size();
    d.extent = source.highWater;
    for (std::uint32_t i = 0; i < parts; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(t, i, &failed);
        const std::uint64_t count = failed ? 0 : TIFFGetStrileByteCountWithErr(t, i, &failed);
        // An entry libtiff cannot read adds nothing and does not count as cut short.
        if (failed)
            continue;
        if (offset >= std::uint64_t(fileBytes)) {
            d.cutShort = true;
            continue;
        }
        // In a file of 1000 bytes, a strip at 900 naming 300 bytes holds 100: the picture is
        // marked cut short and the extent reaches 1000. The count is clamped before its cast, so a
        // huge one cannot turn negative.
        const std::int64_t held = std::min<std::int64_t>(
            std::int64_t(std::min<std::uint64_t>(count, std::uint64_t(fileBytes))),
            fileBytes - std::int64_t(offset));
        if (std::uint64_t(held) < count)
            d.cutShort = true;
        d.dataBytes = tiffSaturatingSum(d.dataBytes, held);
        // Limited by partMost, so an inflated byte count does not stretch the extent over data
        // behind the picture.
        d.extent = std::max(d.extent, std::int64_t(offset) + std::min(held, partMost));
    }
    // Entries may name the same bytes: two of 600 in a file of 1000 sum to 1200, and 1000 is
    // reported.
    d.dataBytes = std::min(d.dataBytes, fileBytes);
    char why[1024];
    // TIFFRGBAImageOK writes its reason into `why`, which is needed for the call but not passed
    // on.
    d.decodable = TIFFIsCODECConfigured(compression) && TIFFRGBAImageOK(t, why);
    return d;
}

TiffDirectory readTiffDirectory(const QByteArray& data)
{
    // The result holds plain numbers only, so the buffer may go when this returns.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return readTiffDirectory(buffer);
}

} // namespace albumen
