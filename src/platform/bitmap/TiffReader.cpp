#include "platform/bitmap/TiffReader.h"

#include "platform/bitmap/BoundedSourceDevice.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/RowShrinker.h"
#include "platform/bitmap/TiffDirectory.h"

#include <QBuffer>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace albumen {

namespace {

// libtiff's RGBA words hold red in the low byte; ours hold blue there.
inline Color32 fromRgba(std::uint32_t abgr)
{
    return (abgr & 0xFF00FF00u) | ((abgr & 0xFFu) << 16) | ((abgr >> 16) & 0xFFu);
}

} // namespace

namespace {

// Unassociated alpha comes from libtiff multiplied in; ours is not.
void unmultiply(std::uint32_t* row, std::int64_t count)
{
    for (std::int64_t x = 0; x < count; ++x) {
        const std::uint32_t c = row[x], a = c >> 24;
        if (a == 0 || a == 255)
            continue;
        const auto channel = [&](int shift) {
            return std::min<std::uint32_t>(255, (((c >> shift) & 0xFF) * 255 + a / 2) / a) << shift;
        };
        row[x] = (c & 0xFF000000u) | channel(16) | channel(8) | channel(0);
    }
}

// Rows of 16-bit cyan, magenta, yellow and black (and any extra samples) as libtiff's
// RGBA words: each ink takes its share of the light the black leaves, as libtiff converts
// 8-bit inks.
void inksToColours(const unsigned char* samples, std::int64_t rowBytes, int perPixel,
    std::uint32_t* raster, std::int64_t width, std::int64_t rows)
{
    for (std::int64_t r = 0; r < rows; ++r) {
        const auto* ink = reinterpret_cast<const std::uint16_t*>(samples + r * rowBytes);
        std::uint32_t* out = raster + r * width;
        for (std::int64_t x = 0; x < width; ++x, ink += perPixel) {
            const std::uint64_t light = 65535u - ink[3];
            const auto channel = [&](std::uint16_t c) {
                return std::uint32_t(((65535u - c) * light / 65535u + 128) / 257);
            };
            out[x]
                = channel(ink[0]) | (channel(ink[1]) << 8) | (channel(ink[2]) << 16) | 0xFF000000u;
        }
    }
}

Bitmap32 readTiffFrom(
    QIODevice& device, const TiffDirectory& directory, std::int64_t fileBytes, QSize wanted)
{
    // A decode that is to end reads nothing more: libtiff fails at its next strip.
    TiffDeviceReading reading{&device, TiffDeviceReading::Reads::UntilDecodeIsDue, 0, {}};
    const TiffHandle tiff = OpenTiffOnDevice(reading, "rm");
    if (!tiff) {
        // A decode that was ended reads nothing, and libtiff then finds no header.
        DecodeWatch::check();
        throw ImageFileError("tiff file: "
            + (reading.error.empty() ? std::string("no directory can be read") : reading.error));
    }
    TIFF* t = tiff.get();
    char why[1024] = {};
    // libtiff's conversion to colours takes inks of 8 bits only; 16-bit CMYK, which print
    // work writes, is read row by row and turned into colours here.
    std::uint16_t inkSet = INKSET_CMYK, bitsPerSample = 1, samplesPerPixel = 1,
                  layout = PLANARCONFIG_CONTIG, colours = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &layout);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &colours);
    const bool wideInks = colours == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK
        && bitsPerSample == 16 && samplesPerPixel >= 4 && layout == PLANARCONFIG_CONTIG
        && !TIFFIsTiled(t);
    if (!wideInks && !TIFFRGBAImageOK(t, why))
        throw ImageFileError(std::string("tiff file: ") + why);
    const std::int64_t width = directory.width, height = directory.height;
    if (width <= 0 || height <= 0 || width > (1 << 30) || height > (1 << 30))
        throw ImageFileError("tiff file: no picture size");
    if (directory.cutShort)
        refuseCutShort("tiff file", width, height, fileBytes);
    // A band is what libtiff decodes at once: a strip, or a row of tiles.
    std::uint32_t bandRows = 0;
    if (TIFFIsTiled(t))
        TIFFGetField(t, TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &bandRows);
    std::int64_t rows = std::clamp<std::int64_t>(bandRows, 1, height);
    // Strips read row by row where libtiff's conversion takes rows as they are stored: one
    // plane, top row first, no chroma subsampling to gather rows for.
    std::uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, photometric = 0,
                  subX = 1, subY = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &subX, &subY);
    const std::int64_t scanlineBytes = std::int64_t(TIFFScanlineSize64(t));
    constexpr std::int64_t ScanlineRows = 16;
    const bool scanlines = wideInks
        || (!TIFFIsTiled(t) && planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT
            && subX == 1 && subY == 1 && scanlineBytes > 0 && rows > ScanlineRows
            && photometric != PHOTOMETRIC_YCBCR);
    const std::int64_t scanlineRows = ScanlineRows;
    if (scanlines)
        rows = ScanlineRows;
    const int factor = RowShrinker::factorFor(QSize(int(width), int(height)), wanted);
    const std::int64_t smallBytes
        = ((width + factor - 1) / factor) * ((height + factor - 1) / factor) * 4;
    const std::int64_t bandBytes = factor > 1 ? width * rows * 4 : 0;
    // libtiff's own buffers: a decoded strip or tile beside the band.
    const std::int64_t libtiffBytes = scanlines
        ? scanlineBytes * (ScanlineRows + 1)
        : std::min<std::int64_t>(
            TIFFIsTiled(t) ? TIFFTileSize64(t) : TIFFStripSize64(t), std::int64_t(1) << 40);
    DecodeMemory::Lease lease = DecodeMemory::take(
        smallBytes + bandBytes + libtiffBytes + (factor > 1 ? RowShrinker::workingBytes(width) : 0),
        "tiff file", width, height);

    TIFFRGBAImage image{};
    // Stopping at the first error: a strip that cannot be read is damage, not a grey band.
    if (!wideInks && !TIFFRGBAImageBegin(&image, t, 1, why))
        throw ImageFileError(std::string("tiff file: ") + why);
    const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> ended(
        wideInks ? nullptr : &image, TIFFRGBAImageEnd);
    if (!wideInks && scanlines && !image.put.contig)
        throw ImageFileError("tiff file: no conversion for its colour");
    image.req_orientation = ORIENTATION_TOPLEFT;
    const bool unassociated = !wideInks && image.alpha == EXTRASAMPLE_UNASSALPHA;
    std::vector<std::uint32_t> band;
    Bitmap32 whole;
    std::optional<RowShrinker> shrinker;
    if (factor > 1) {
        band.resize(std::size_t(width * rows));
        shrinker.emplace(int(width), int(height), factor);
    } else {
        whole.setSize(int(width), int(height));
    }
    // The rows of a band, in our colours, to the shrinker.
    const auto took = [&](std::uint32_t* raster, std::int64_t count) {
        for (std::int64_t r = 0; r < count; ++r) {
            std::uint32_t* row = raster + r * width;
            for (std::int64_t x = 0; x < width; ++x)
                row[x] = fromRgba(row[x]);
            if (unassociated)
                unmultiply(row, width);
            if (shrinker)
                shrinker->addRow(row);
        }
    };
    const auto damaged = [&] {
        DecodeWatch::check();
        // libtiff decodes what its coding and colour allow: a failure here is its data's.
        throw PictureRefused(PictureRefusalReason::Damaged, "tiff file", width, height, fileBytes);
    };
    if (scanlines) {
        // A strip of many rows (a fax page is often one strip) is read a few rows at a time,
        // each row decoded once, and turned into colours by libtiff's own conversion.
        std::vector<unsigned char> samples(std::size_t(scanlineBytes * scanlineRows));
        for (std::int64_t y = 0; y < height; y += scanlineRows) {
            DecodeWatch::check();
            const std::int64_t count = std::min(scanlineRows, height - y);
            for (std::int64_t r = 0; r < count; ++r) {
                // Row by row: a Cancel ends a strip of a whole page where it is.
                DecodeWatch::check();
                if (TIFFReadScanline(t, samples.data() + r * scanlineBytes, std::uint32_t(y + r), 0)
                        < 0
                    || !reading.error.empty())
                    damaged();
            }
            auto* raster = factor > 1 ? band.data()
                                      : reinterpret_cast<std::uint32_t*>(whole.scanLine(int(y)));
            if (wideInks)
                inksToColours(samples.data(), scanlineBytes, samplesPerPixel, raster, width, count);
            else
                image.put.contig(&image, raster, 0, std::uint32_t(y), std::uint32_t(width),
                    std::uint32_t(count), 0, 0, samples.data());
            took(raster, count);
        }
    } else {
        for (std::int64_t y = 0; y < height; y += rows) {
            DecodeWatch::check();
            const std::int64_t count = std::min(rows, height - y);
            auto* raster = factor > 1 ? band.data()
                                      : reinterpret_cast<std::uint32_t*>(whole.scanLine(int(y)));
            image.row_offset = int(y);
            image.col_offset = 0;
            if (!TIFFRGBAImageGet(&image, raster, std::uint32_t(width), std::uint32_t(count))
                || !reading.error.empty())
                damaged();
            took(raster, count);
        }
    }
    DecodeWatch::check();
    return shrinker ? shrinker->take() : std::move(whole);
}

} // namespace

Bitmap32 readTiff(const PictureSource& source, QSize wanted)
{
    const TiffDirectory directory = [&] {
        BoundedSourceDevice head(source, std::int64_t(16) << 20);
        head.open(QIODevice::ReadOnly);
        return readTiffDirectory(head);
    }();
    checkTiffClaims(directory, source.size());
    // The picture's strips or tiles reach no further than its extent: nothing after is read.
    BoundedSourceDevice device(source, std::max<std::int64_t>(directory.extent, 1 << 16));
    device.open(QIODevice::ReadOnly);
    return readTiffFrom(device, directory, source.size(), wanted);
}

Bitmap32 readTiff(const QByteArray& data, QSize wanted)
{
    const TiffDirectory directory = readTiffDirectory(data);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return readTiffFrom(buffer, directory, data.size(), wanted);
}

} // namespace albumen
