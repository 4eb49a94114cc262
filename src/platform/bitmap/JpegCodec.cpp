#include "platform/bitmap/JpegCodec.h"

#include "platform/bitmap/BoundedSourceDevice.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace albumen {

namespace {

// libjpeg reports fatal errors through a callback that must not return; we jump back to the
// function that called libjpeg. The functions holding the setjmp keep no C++ objects with
// destructors alive across the jump.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool damaged = false;
    // Once the header is read, the data's end met before the end marker is not yet damage
    // (seenEnd): only data missing where the decoder wants it is.
    bool forgiveEnd = false;
    bool seenEnd = false;
};

void errorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void quietMessage(j_common_ptr, int)
{
}

// libjpeg only warns where the data ends before the picture does or breaks off inside it,
// and then paints the rest grey: a person would place, and print, half a photo without a
// word. Such a picture is refused as damaged; the first warning ends the decode. Stray bytes
// between segments are harmless and common in cameras' files, so they are let through.
// The end of the file met before the end marker is told apart: libjpeg's reader warns of it
// as it reads ahead, also where the picture's data is whole and only the two bytes of the end
// marker are missing (other readers show such a picture whole). A Huffman decoder that then
// wants bits the file does not hold says so (JWRN_HIT_MARKER), and a picture of several scans
// is checked for all of them once they are read (wholeOnceRead).
void noteDamage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
        if (manager->forgiveEnd) {
            manager->seenEnd = true;
            break;
        }
        [[fallthrough]];
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        manager->damaged = true;
        std::longjmp(manager->jump, 1);
    default:
        break;
    }
}

void setUpErrors(ErrorManager& manager)
{
    jpeg_std_error(&manager.base);
    manager.base.error_exit = errorExit;
    manager.base.emit_message = quietMessage;
    manager.message[0] = 0;
}

JpegColourSpace colourSpaceOf(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE:
        return JpegColourSpace::Grey;
    case JCS_RGB:
        return JpegColourSpace::Rgb;
    case JCS_YCbCr:
        return JpegColourSpace::YCbCr;
    case JCS_CMYK:
        return JpegColourSpace::Cmyk;
    case JCS_YCCK:
        return JpegColourSpace::Ycck;
    default:
        return JpegColourSpace::Unknown;
    }
}

// The most pixels a header may claim: a gigapixel. Even a decode at 1/8 walks every block of
// the picture, and a few hundred bytes may claim 65500 x 65500 pixels.
constexpr std::int64_t JpegLargestPixelCount = std::int64_t(1) << 30;

std::int64_t roundUp(std::int64_t value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The 8 x 8 blocks the frame holds: every one of them is coded in some scan.
std::int64_t frameBlocks(const jpeg_decompress_struct& info)
{
    std::int64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks
            += std::int64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks;
}

// What libjpeg takes for itself. A picture of several scans (progressive, or sequential with
// the components in scans of their own) is held whole as DCT coefficients until the last
// scan, two bytes a sample in blocks padded to whole MCUs; a single scan needs rows of MCUs
// and a few rows of samples at each stage.
std::int64_t decoderBytes(const jpeg_decompress_struct& info)
{
    std::int64_t bytes = std::int64_t(info.image_width) * info.num_components * 64;
    if (info.progressive_mode || info.comps_in_scan < info.num_components)
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            bytes += roundUp(component.width_in_blocks, component.h_samp_factor)
                * roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2
                * std::int64_t(sizeof(JCOEF));
        }
    return bytes;
}

// libjpeg walks every block a scan covers, whatever data the scan holds: an empty scan of a
// progressive picture costs ten bytes and a walk over the whole picture, and the arithmetic
// coder writes a flat picture of any size in a few bytes. The blocks walked, summed over the
// scans, are bounded by the data: this many for any picture (a flat 180-megapixel colour
// picture in one scan, or 16 megapixels in ten progressive scans, about a second), beyond it
// so many for each byte of scan data. A photo holds hundreds of times more data than that
// asks; a flat picture of its ten scans or so passes too.
// The arithmetic coder has no end-of-band run: every block of a scan decides for itself, up
// to a decision for each coefficient of the scan's band, so a few hundred bytes of scans over
// the whole band cost seconds. There a block counts once for each coefficient of its band,
// and the free allowance covers a flat 16-megapixel colour picture in libjpeg's progressive
// script (about 66 million).
constexpr std::int64_t FreeBlockVisits = std::int64_t(1) << 24;
constexpr std::int64_t FreeArithmeticVisits = std::int64_t(1) << 26;
constexpr std::int64_t BlockVisitsPerByte = 1024;

std::int64_t blockVisitAllowance(qint64 scanBytes, bool arithmetic)
{
    return std::max<std::int64_t>(
        arithmetic ? FreeArithmeticVisits : FreeBlockVisits, scanBytes * BlockVisitsPerByte);
}

// Watches libjpeg as it reads the scans: no more scans than JpegMostScans, and no more blocks
// walked than the data allows. The scans were counted before (jpegScanData), but libjpeg
// reads on past stray bytes the count stops at; this holds whatever it finds.
struct ScanWatch {
    jpeg_progress_mgr base;
    ErrorManager* manager = nullptr;
    int lastScan = 0;
    std::int64_t visits = 0;
    std::int64_t allowance = 0;
    bool tooManyScans = false;
    bool tooMuchWork = false;
    bool stopped = false; // by DecodeWatch: no longer wanted, or out of time
    unsigned componentsSeen = 0; // a bit for each component a scan held
};

void watchScans(j_common_ptr common)
{
    auto* watch = reinterpret_cast<ScanWatch*>(common->progress);
    // libjpeg reports here for every row it decodes and every row of blocks it reads.
    if (DecodeWatch::due()) {
        watch->stopped = true;
        std::longjmp(watch->manager->jump, 1);
    }
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number == watch->lastScan)
        return;
    watch->lastScan = info->input_scan_number;
    for (int c = 0; c < info->comps_in_scan; ++c)
        watch->componentsSeen |= 1u << (info->cur_comp_info[c]->component_index & 31);
    const std::int64_t band = info->arith_code ? std::clamp(info->Se - info->Ss + 1, 1, 64) : 1;
    for (int c = 0; c < info->comps_in_scan; ++c)
        watch->visits += std::int64_t(info->cur_comp_info[c]->width_in_blocks)
            * info->cur_comp_info[c]->height_in_blocks * band;
    watch->tooManyScans = info->input_scan_number > JpegMostScans;
    watch->tooMuchWork = watch->visits > watch->allowance;
    if (watch->tooManyScans || watch->tooMuchWork)
        std::longjmp(watch->manager->jump, 1);
}

// Refuses (PictureRefused) a header whose claims the file cannot back, before libjpeg takes
// any buffer. A Huffman code is at least one bit long and every block's DC difference is
// one, so a Huffman-coded picture holds at least a bit of scan data for each block; libjpeg
// fills what is missing with nothing, which would let a few hundred bytes claim a gigapixel
// (and take its memory and seconds). The arithmetic coder has no such floor: its encoder
// drops the trailing zero bytes its decoder reads back; there the blocks walked are bounded.
// A small copy is refused when libjpeg's own buffers (a progressive picture's coefficients)
// would take more than its data justifies.
void checkJpegClaims(jpeg_decompress_struct& info, JpegScanData scan, qint64 fileBytes,
    std::int64_t decodeBytes, bool smallCopy)
{
    const std::int64_t width = info.image_width, height = info.image_height;
    if (width * height > JpegLargestPixelCount)
        throw ImageFileError("JPEG file: picture of " + std::to_string(width) + " x "
            + std::to_string(height) + " pixels is too large");
    if (scan.scans > JpegMostScans)
        throw PictureRefused(
            PictureRefusalReason::TooManyScans, "JPEG file", width, height, JpegMostScans);
    PictureClaim claim;
    claim.width = width;
    claim.height = height;
    claim.dataBytes = scan.bytes;
    claim.fileBytes = fileBytes;
    claim.decodeBytes = decodeBytes;
    std::int64_t visits = frameBlocks(info) * std::max(scan.scans, 1);
    // The arithmetic coder's work is known from the scan headers before any of it is done.
    if (info.arith_code) {
        std::int64_t weighted = 0;
        for (const JpegScanData::Scan& header : scan.headers)
            for (int c = 0; c < header.count; ++c)
                for (int i = 0; i < info.num_components; ++i)
                    if (info.comp_info[i].component_id == header.components[c])
                        weighted += std::int64_t(info.comp_info[i].width_in_blocks)
                            * info.comp_info[i].height_in_blocks * header.band;
        visits = std::max(visits, weighted);
    }
    claim.leastBytes = info.arith_code ? 0 : frameBlocks(info) / 8;
    if (visits > blockVisitAllowance(scan.bytes, info.arith_code))
        claim.leastBytes = std::max(claim.leastBytes, visits / BlockVisitsPerByte);
    checkClaim("JPEG file", claim, smallCopy, JpegSmallCopyBytesPerDataByte);
}

[[noreturn]] void fail(const char* message)
{
    throw ImageFileError(std::string("JPEG file: ") + (message[0] ? message : "cannot be decoded"));
}

// A picture file as libjpeg pulls its bytes: a block at a time through the file's one source,
// segments libjpeg passes over (profiles, previews) skipped without being read, and nothing
// read after the point where libjpeg stops. At the end of the file it does what libjpeg's own
// readers do: warns, and hands an end marker.
struct SourceReader {
    jpeg_source_mgr base;
    const PictureSource* source = nullptr;
    std::int64_t offset = 0; // of the next block
    JOCTET* buffer = nullptr;
};

constexpr std::int64_t SourceBlockBytes = 64 * 1024;

void startSource(j_decompress_ptr)
{
}

boolean fillFromSource(j_decompress_ptr info)
{
    auto* reader = reinterpret_cast<SourceReader*>(info->src);
    std::int64_t got = 0;
    try {
        got = reader->source->readAt(reader->offset, reader->buffer, SourceBlockBytes);
    } catch (const std::exception& error) {
        // No exception crosses libjpeg: the failure goes back as libjpeg's own do.
        auto* manager = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(manager->message, sizeof manager->message, "%s", error.what());
        std::longjmp(manager->jump, 1);
    }
    if (got <= 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        reader->buffer[0] = JOCTET(0xFF);
        reader->buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    } else {
        reader->offset += got;
    }
    info->src->next_input_byte = reader->buffer;
    info->src->bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void skipInSource(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* reader = reinterpret_cast<SourceReader*>(info->src);
    jpeg_source_mgr& source = *info->src;
    if (std::size_t(count) <= source.bytes_in_buffer) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // Beyond the block: the next one is read from there, what lies between never.
    reader->offset += std::int64_t(count) - std::int64_t(source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
}

void endSource(j_decompress_ptr)
{
}

void useSource(jpeg_decompress_struct& info, SourceReader& reader)
{
    reader.base.init_source = startSource;
    reader.base.fill_input_buffer = fillFromSource;
    reader.base.skip_input_data = skipInSource;
    reader.base.resync_to_restart = jpeg_resync_to_restart;
    reader.base.term_source = endSource;
    reader.base.next_input_byte = nullptr;
    reader.base.bytes_in_buffer = 0;
    info.src = &reader.base;
}

// Whether a picture of several scans, all read, holds every scan it needs: each component
// in a scan, and of a progressive picture each coefficient of each component down to its last
// bit. Asked only where the file ended before its end marker: a picture cut off between two
// of its scans gives no other sign.
bool wholeOnceRead(const jpeg_decompress_struct& info, unsigned componentsSeen)
{
    for (int c = 0; c < info.num_components; ++c) {
        if (!(componentsSeen & (1u << (info.comp_info[c].component_index & 31))))
            return false;
        if (info.progressive_mode && info.coef_bits)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[info.comp_info[c].component_index][k] != 0)
                    return false;
    }
    return true;
}

// Returns false (with manager.message set) when libjpeg failed.
bool readHeader(
    jpeg_decompress_struct& info, ErrorManager& manager, const QByteArray& data, JpegInfo& out)
{
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
        (unsigned long)data.size());
    jpeg_read_header(&info, TRUE);
    out.width = int(info.image_width);
    out.height = int(info.image_height);
    out.components = info.num_components;
    out.colourSpace = colourSpaceOf(info.jpeg_color_space);
    out.progressive = info.progressive_mode;
    jpeg_destroy_decompress(&info);
    return true;
}

struct DecodeJob {
    // The picture's bytes in memory, or its file.
    const QByteArray* data = nullptr;
    const PictureSource* source = nullptr;
    SourceReader* reader = nullptr;
    std::int64_t size = 0;
    JpegScanData scan;
    DecodeMemory::Lease* lease = nullptr; // taken before libjpeg takes its buffers
    QSize wanted;
    // A part of the picture to decode (in the scaled picture's pixels); empty: all of it.
    QRect region;
    // A fixed scale denominator (printing): 0 takes it from `wanted`, for a quick preview.
    int denominator = 0;
    Color32* pixels = nullptr; // set by the allocation callback
    int width = 0;
    int height = 0;
    bool cmyk = false;
    bool inverted = false;
    std::vector<std::uint8_t>* cmykRow = nullptr;
    std::vector<Color32>* wideRow = nullptr; // a decoded row wider than the part
    Bitmap32* target = nullptr;
    ScanWatch* watch = nullptr;
};

bool decode(jpeg_decompress_struct& info, ErrorManager& manager, DecodeJob& job)
{
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    if (job.source)
        useSource(info, *job.reader);
    else
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(job.data->constData()),
            (unsigned long)job.data->size());
    // libjpeg's own bound, behind the checks below: it refuses to go beyond it rather than
    // take what a header asks for.
    info.mem->max_memory_to_use = long(std::min<std::int64_t>(DecodeMemory::capacity(), LONG_MAX));
    job.watch->manager = &manager;
    // The scans are measured once the frame header tells how far the measure must go.
    job.watch->allowance = std::numeric_limits<std::int64_t>::max();
    job.watch->base.progress_monitor = watchScans;
    info.progress = &job.watch->base;
    jpeg_read_header(&info, TRUE);
    // The arithmetic coder pads its data with zeros silently where the file ends: there the
    // end met early stays damage.
    manager.forgiveEnd = !info.arith_code;
    job.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    job.inverted = info.saw_Adobe_marker;
    info.out_color_space = job.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info.scale_num = 1;
    if (job.denominator > 0) {
        // A print keeps the careful transform and the smooth chroma at every scale.
        info.scale_denom = unsigned(job.denominator);
    } else {
        info.scale_denom = unsigned(
            jpegScaleDenominator(QSize(int(info.image_width), int(info.image_height)), job.wanted));
        if (info.scale_denom > 1) {
            // A reduced picture is resampled further anyway: the quick transform and plain
            // chroma upsampling cost nothing visible there.
            info.dct_method = JDCT_IFAST;
            info.do_fancy_upsampling = FALSE;
        }
    }
    jpeg_calc_output_dimensions(&info);
    const QRect whole(0, 0, int(info.output_width), int(info.output_height));
    const QRect region = job.region.isEmpty() ? whole : job.region & whole;
    if (region.isEmpty()) {
        std::snprintf(manager.message, sizeof manager.message, "the part asked for is outside");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The picture and libjpeg's buffers are measured against the data, and budgeted, before
    // any of them is taken.
    try {
        const std::int64_t bytes = decoderBytes(info)
            + std::int64_t(region.width()) * region.height() * 4
            + std::int64_t(info.output_width) * 4 * (job.cmyk ? 3 : 2);
        // The measure reaches as far as any rule below asks of it (at most 256 scans of a
        // whole band each, a small copy's bytes for each data byte), not to a file's end.
        const std::int64_t enough
            = std::max(frameBlocks(info) * JpegMostScans * DCTSIZE2 / BlockVisitsPerByte,
                  bytes / JpegSmallCopyBytesPerDataByte)
            + 1;
        if (job.source)
            job.scan = jpegScanData(
                [&](std::int64_t offset, void* out, std::int64_t count) {
                    return job.source->readAt(offset, out, count);
                },
                job.size, enough);
        else
            job.scan = jpegScanData(*job.data);
        job.watch->allowance = blockVisitAllowance(job.scan.bytes, info.arith_code);
        checkJpegClaims(
            info, job.scan, job.size, bytes, job.denominator == 0 && isSmallCopy(job.wanted));
        *job.lease = DecodeMemory::take(bytes, "JPEG file", info.output_width, info.output_height);
        // DCT scaling makes the pixels few, not the data: every block is still read.
        DecodeWatch::allowFor(std::int64_t(info.image_width) * info.image_height
                - std::int64_t(info.output_width) * info.output_height,
            "JPEG file", info.image_width, info.image_height);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_start_decompress(&info);
    // A picture of several scans has read them all by now.
    if (manager.seenEnd && jpeg_has_multiple_scans(&info)
        && !wholeOnceRead(info, job.watch->componentsSeen)) {
        manager.damaged = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Only the columns and rows of the part are decoded, with a margin around it: the
    // smoothing of progressive pictures reaches two blocks and the chroma upsampling one
    // sample beyond a pixel, so a pixel of the part comes out as a decode of the whole
    // picture gives it. libjpeg widens the columns further to whole blocks.
    constexpr int Margin = 64;
    int decodedLeft = 0;
    if (region != whole && region.width() < whole.width()) {
        const int wantedLeft = std::max(0, region.left() - Margin);
        JDIMENSION xoffset = JDIMENSION(wantedLeft);
        JDIMENSION width
            = JDIMENSION(std::min(whole.width(), region.right() + 1 + Margin) - wantedLeft);
        jpeg_crop_scanline(&info, &xoffset, &width);
        decodedLeft = int(xoffset);
    }
    const int decodedWidth = int(info.output_width);
    const int firstRow = std::max(0, region.top() - Margin);
    if (firstRow > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(firstRow));
    job.width = region.width();
    job.height = region.height();
    // Rows are decoded straight into the picture unless columns or rows are cut off.
    const bool cut = decodedLeft != region.left() || decodedWidth != region.width();
    try {
        job.target->setSizeUninitialised(job.width, job.height);
        job.cmykRow->resize(std::size_t(decodedWidth) * 4);
        job.wideRow->resize(std::size_t(decodedWidth));
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    job.pixels = job.target->bits();
    const int endRow = region.top() + region.height();
    while (int(info.output_scanline) < endRow) {
        const int y = int(info.output_scanline) - region.top();
        Color32* decoded
            = y < 0 || cut ? job.wideRow->data() : job.pixels + std::size_t(y) * job.width;
        JSAMPROW row = job.cmyk ? job.cmykRow->data() : reinterpret_cast<JSAMPROW>(decoded);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        if (y < 0)
            continue; // a margin row above the part
        if (job.cmyk) {
            const std::uint8_t* s = job.cmykRow->data();
            for (int x = 0; x < decodedWidth; ++x, s += 4) {
                // Adobe writes the inks inverted (0 = full ink); others write them straight.
                unsigned c = s[0], m = s[1], yy = s[2], k = s[3];
                if (!job.inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                decoded[x] = color32(divideBy255(c * k), divideBy255(m * k), divideBy255(yy * k));
            }
        }
        if (cut)
            std::memcpy(job.pixels + std::size_t(y) * job.width,
                decoded + (region.left() - decodedLeft), std::size_t(job.width) * 4);
    }
    // Rows libjpeg never handed out stay transparent black.
    for (int y = std::max(0, int(info.output_scanline) - region.top()); y < job.height; ++y)
        std::fill_n(job.pixels + std::size_t(y) * job.width, job.width, Color32(0));
    // Every row wanted came from the data. What follows the last one (the end marker, or
    // whatever a file holds after its picture) is not read: libjpeg's finishing would read on
    // to the end marker, through all that follows where there is none.
    jpeg_destroy_decompress(&info);
    return true;
}

struct EncodeJob {
    const Bitmap32* bitmap;
    int quality;
    bool grey;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool encode(jpeg_compress_struct& info, ErrorManager& manager, EncodeJob& job)
{
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job.buffer, &job.size);
    info.image_width = JDIMENSION(job.bitmap->width());
    info.image_height = JDIMENSION(job.bitmap->height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    if (job.grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, job.quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            reinterpret_cast<const JSAMPLE*>(job.bitmap->scanLine(int(info.next_scanline))));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

int jpegScaleDenominator(QSize size, QSize wanted)
{
    if (wanted.width() <= 0 || wanted.height() <= 0)
        return 1;
    for (int denominator : {8, 4, 2}) {
        const int w = (size.width() + denominator - 1) / denominator;
        const int h = (size.height() + denominator - 1) / denominator;
        if (w >= wanted.width() && h >= wanted.height())
            return denominator;
    }
    return 1;
}

JpegInfo readJpegInfo(const QByteArray& data)
{
    jpeg_decompress_struct info;
    ErrorManager manager;
    setUpErrors(manager);
    info.err = &manager.base;
    JpegInfo result;
    if (!readHeader(info, manager, data, result))
        fail(manager.message);
    return result;
}

JpegInfo readJpegInfoOfFile(const QString& fileName)
{
    const PictureSource source(fileName);
    return readJpegInfo(source);
}

JpegInfo readJpegInfo(const PictureSource& source)
{
    BoundedSourceDevice file(source, source.size());
    file.open(QIODevice::ReadOnly);
    const QByteArray header = readJpegHeaderSegments(file);
    if (header.isEmpty())
        throw ImageFileError("JPEG file: not a JPEG picture");
    return readJpegInfo(header);
}

namespace {

Bitmap32 runDecode(DecodeJob& job)
{
    const DecodeWatch::Decode timed;
    job.size = job.source ? job.source->size() : job.data->size();
    if (job.source) {
        // libjpeg looks for the frame header through anything at all: a start marker followed
        // by a gigabyte of zeros (what a card reader leaves of a photo) would be read to its
        // end. The header walk gives up after a few kilobytes that are no segment.
        BoundedSourceDevice file(*job.source, job.size);
        file.open(QIODevice::ReadOnly);
        if (readJpegFrameSize(file).isEmpty())
            throw PictureRefused(PictureRefusalReason::NoPicture, "JPEG file", 0, 0, job.size);
    }
    SourceReader reader;
    std::vector<JOCTET> block(job.source ? std::size_t(SourceBlockBytes) : 0);
    reader.source = job.source;
    reader.buffer = block.data();
    job.reader = &reader;
    DecodeMemory::Lease lease;
    job.lease = &lease;
    Bitmap32 result;
    std::vector<std::uint8_t> cmykRow;
    std::vector<Color32> wideRow;
    job.cmykRow = &cmykRow;
    job.wideRow = &wideRow;
    job.target = &result;
    jpeg_decompress_struct info;
    ErrorManager manager;
    setUpErrors(manager);
    manager.base.emit_message = noteDamage;
    info.err = &manager.base;
    ScanWatch watch;
    job.watch = &watch;
    if (!decode(info, manager, job)) {
        if (watch.stopped)
            DecodeWatch::check();
        const auto width = std::int64_t(info.image_width), height = std::int64_t(info.image_height);
        if (manager.damaged)
            throw PictureRefused(
                PictureRefusalReason::Damaged, "JPEG file", width, height, job.size);
        if (watch.tooManyScans)
            throw PictureRefused(
                PictureRefusalReason::TooManyScans, "JPEG file", width, height, JpegMostScans);
        if (watch.tooMuchWork)
            throw PictureRefused(
                PictureRefusalReason::Unbacked, "JPEG file", width, height, job.size);
        // A failure after the file ended early is the end's doing: a segment cut off.
        if (manager.seenEnd)
            throw PictureRefused(
                PictureRefusalReason::Damaged, "JPEG file", width, height, job.size);
        fail(manager.message);
    }
    return result;
}

} // namespace

Bitmap32 decodeJpeg(const QByteArray& data, QSize wanted)
{
    DecodeJob job;
    job.data = &data;
    job.wanted = wanted;
    return runDecode(job);
}

Bitmap32 decodeJpeg(const PictureSource& source, QSize wanted)
{
    DecodeJob job;
    job.source = &source;
    job.wanted = wanted;
    return runDecode(job);
}

namespace {

Bitmap32 decodeRegion(DecodeJob& job, const QRect& region, int denominator)
{
    if (region.isEmpty())
        throw ImageFileError("JPEG file: the part asked for is empty");
    job.region = region;
    job.denominator = denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1;
    return runDecode(job);
}

} // namespace

Bitmap32 decodeJpegRegion(const QByteArray& data, const QRect& region, int denominator)
{
    DecodeJob job;
    job.data = &data;
    return decodeRegion(job, region, denominator);
}

Bitmap32 decodeJpegRegion(const PictureSource& source, const QRect& region, int denominator)
{
    DecodeJob job;
    job.source = &source;
    return decodeRegion(job, region, denominator);
}

QByteArray encodeJpeg(const Bitmap32& bitmap, int quality, JpegColour colour)
{
    if (bitmap.empty())
        throw ImageFileError("JPEG file: cannot write an empty picture");
    jpeg_compress_struct info;
    ErrorManager manager;
    setUpErrors(manager);
    info.err = &manager.base;
    EncodeJob job;
    job.bitmap = &bitmap;
    job.quality = std::clamp(quality, 1, 100);
    job.grey = colour == JpegColour::Greyscale;
    const bool ok = encode(info, manager, job);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char*>(job.buffer), qsizetype(job.size));
    std::free(job.buffer);
    if (!ok)
        fail(manager.message);
    return result;
}

} // namespace albumen
