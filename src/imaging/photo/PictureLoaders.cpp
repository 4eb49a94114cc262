/*
 * Loads whole pictures into bitmaps, writes bitmaps as JPEG, and finds a picture's dimensions from
 * its header without decoding the pixels. Each format has one parser that works on a HeaderFile.
 * The by-name functions open the file and hand it to that parser, while HeaderSizeText runs the
 * same parser on a source the caller already holds, so both ways give the same answer. Sizes
 * travel as "WxH" text, empty when the header yields none, and GetImageDimensions turns that text
 * back into numbers.
 */
#include "imaging/photo/PictureLoaders.h"

#include "imaging/photo/ImageFileFormats.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureClaims.h"

#include "platform/bitmap/BoundedSourceDevice.h"
#include "platform/bitmap/PictureSource.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace albumen {

namespace {

// Reads pieces of a picture file at offsets, through its one source; every read says whether
// it got all its bytes. A name that cannot be opened, or leads to no regular file, reads as
// nothing.
class HeaderFile {
public:
    explicit HeaderFile(const QString& fileName)
    {
        try {
            m_own.emplace(fileName);
            m_source = &*m_own;
        } catch (const ImageFileError&) {
        }
    }
    // Borrows the caller's source, which must outlive this object; m_own stays empty.
    explicit HeaderFile(const PictureSource& source) : m_source(&source) {}
    bool isOpen() const { return m_source != nullptr; }
    const PictureSource* source() const { return m_source; }
    qint64 size() const { return m_source ? m_source->size() : 0; }
    bool read(qint64 offset, void* out, qint64 count)
    {
        try {
            // A short read counts as a failure, so callers may use the buffer only after true. The
            // size is not checked first: running past the end shows up as fewer bytes than asked
            // for.
            return m_source && offset >= 0 && m_source->readAt(offset, out, count) == count;
        } catch (const ImageFileError&) {
            return false;
        }
    }
    std::optional<std::uint8_t> byte(qint64 offset)
    {
        std::uint8_t b;
        return read(offset, &b, 1) ? std::optional(b) : std::nullopt;
    }

private:
    std::optional<PictureSource> m_own;
    // Points into m_own when this object opened the file itself, so a copy would point into the
    // original. The parsers therefore take a HeaderFile by reference. Null means that opening
    // failed.
    const PictureSource* m_source = nullptr;
};

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters: 0x34
// 0x12 gives 0x1234.
std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::int32_t le32(const std::uint8_t* p)
{
    // Widened to unsigned before shifting, because a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int. Such values come out negative, which the BMP parser relies on for its
    // height.
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8)
        | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}
std::int32_t be32(const std::uint8_t* p)
{
    return std::int32_t((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
        | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

QString sizeText(qint64 width, qint64 height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

Color32 windowColour()
{
    // A palette needs a QGuiApplication. Under a plain QCoreApplication, or with no application
    // object, an opaque light grey stands in.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Window).rgb();
    return 0xFFF0F0F0u;
}

} // namespace

ImageKind CheckLoadableExtension(const QString& fileName)
{
    const QString extension = ImageFileExtension(fileName);
    const ImageFileFormat* format = FindImageFileFormat(extension);
    // Being a known format is not enough: the entry must also carry the LoadedAsBitmap use. The
    // message supplies its own dot, hence mid(1) on the extension.
    if (!format || !(format->uses & LoadedAsBitmap))
        throw EInvalidGraphic(QStringLiteral("Unbekannte Bilddateierweiterung (.%1)")
                                  .arg(extension.mid(1))
                                  .toStdString());
    return format->kind;
}

void LoadBitmap32FromFile(Bitmap32& bitmap, const QString& fileName, QSize wanted)
{
    // An empty name or a missing file leaves the caller's bitmap as it was and raises nothing,
    // unlike an unsuitable extension.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    const ImageKind kind = CheckLoadableExtension(fileName);
    // Decoded into a local bitmap, so an exception from here leaves the caller's bitmap untouched.
    Bitmap32 loaded = DecodeImageFile(fileName, kind, wanted);
    // Icons are blended over the window colour, so the result holds no transparency of the icon's
    // own but looks as it would on a window.
    if (kind == ImageKind::Ico) {
        Bitmap32 background(loaded.width(), loaded.height());
        background.clear(windowColour());
        loaded.setDrawMode(DrawMode::Blend);
        loaded.drawTo(background, 0, 0);
        loaded = std::move(background);
    }
    bitmap.assignImage(loaded.image());
}

QImage LoadPictureOrNone(const QString& fileName)
{
    try {
        const ImageFileFormat* format = FindImageFileFormat(ImageFileExtension(fileName));
        // An unlisted extension does not end the attempt; the decoder is called with Unknown.
        // Anything derived from std::exception becomes a null image.
        return DecodeImageFile(fileName, format ? format->kind : ImageKind::Unknown).toImage();
    } catch (const std::exception&) {
        return {};
    }
}

void SaveBitmap32AsJpeg(
    const Bitmap32& bitmap, const QString& fileName, int quality, JpegGrayscale grayscale)
{
    // The JPEG is encoded completely before the file function is entered, so a failing encoder
    // never touches an existing file.
    writeFileAtomically(fileName,
        encodeJpeg(bitmap, quality,
            grayscale == JpegGrayscale::Yes ? JpegColour::Greyscale : JpegColour::Colour));
}

QString GetImageSize(const QString& fileName)
{
    CheckLoadableExtension(fileName);
    // The lookup result needs no null test, since the check above throws for an extension without
    // an entry.
    return FindImageFileFormat(ImageFileExtension(fileName))->headerSize(fileName);
}

QSize GetImageDimensions(const QString& fileName)
{
    // A missing file gives -1 x -1, but an existing one with an unsuitable extension still throws
    // through GetImageSize.
    if (!QFileInfo::exists(fileName))
        return QSize(-1, -1);
    const QString text = GetImageSize(fileName);
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    bool okWidth = false, okHeight = false;
    // "640x480" splits at index 3 into 640 and 480. Empty text has no 'x', so both flags stay
    // false and both sides become -1.
    const int width = x < 0 ? 0 : text.left(x).toInt(&okWidth);
    const int height = x < 0 ? 0 : text.mid(x + 1).toInt(&okHeight);
    return QSize(okWidth ? width : -1, okHeight ? height : -1);
}

namespace {

QString bmpSizeOf(HeaderFile& file)
{
    std::uint8_t h[26];
    if (!file.read(0, h, 18) || h[0] != 'B' || h[1] != 'M')
        return {};
    // The first 18 bytes are the 14-byte file header and the length of the info header, which
    // decides how wide the size fields are.
    const std::int32_t headerSize = le32(h + 14);
    if (headerSize == 12) { // OS/2 core header: 16-bit sizes
        if (!file.read(18, h + 18, 4))
            return {};
        return sizeText(le16(h + 18), le16(h + 20));
    }
    if (!file.read(18, h + 18, 8))
        return {};
    const qint64 width = le32(h + 18);
    const qint64 height = le32(h + 22);
    if (width <= 0 || height == 0)
        return {};
    // A negative height marks rows stored top-down. The value is held in 64 bits, so even the
    // lowest 32-bit number can be negated.
    return sizeText(width, height < 0 ? -height : height);
}

} // namespace

QString GetBmpSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return bmpSizeOf(file);
}

namespace {

QString jpegSizeOf(HeaderFile& file)
{
    // The same walk as every other JPEG header reader of ours: stray bytes between two
    // segments, which libjpeg passes over, do not hide the frame header.
    if (!file.isOpen())
        return {};
    BoundedSourceDevice device(*file.source(), HeaderProbeBytes);
    device.open(QIODevice::ReadOnly);
    const QSize size = readJpegFrameSize(device);
    return size.isEmpty() ? QString() : sizeText(size.width(), size.height());
}

} // namespace

QString GetJpegSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return jpegSizeOf(file);
}

namespace {

QString pngSizeOf(HeaderFile& file)
{
    std::uint8_t h[24];
    if (!file.read(0, h, 24) || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0
        || std::memcmp(h + 12, "IHDR", 4) != 0)
        return {};
    // Big-endian, right after the IHDR tag. A value above 2^31 - 1 turns negative in be32 and is
    // refused below.
    const qint64 width = be32(h + 16), height = be32(h + 20);
    if (width <= 0 || height <= 0)
        return {};
    return sizeText(width, height);
}

} // namespace

QString GetPngSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return pngSizeOf(file);
}

namespace {

QString tiffSizeOf(HeaderFile& file)
{
    // libtiff's reading of the directory, the one Qt's TIFF reader decodes by.
    if (!file.isOpen())
        return {};
    try {
        const TiffDirectory directory = TiffDirectoryOf(*file.source());
        if (directory.width <= 0 || directory.height <= 0)
            return {};
        return sizeText(directory.width, directory.height);
    } catch (const ImageFileError&) {
        return {};
    }
}

} // namespace

QString GetTiffSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return tiffSizeOf(file);
}

namespace {

QString psdSizeOf(HeaderFile& file)
{
    std::uint8_t h[22];
    if (!file.read(0, h, 22) || std::memcmp(h, "8BPS", 4) != 0)
        return {};
    // PSD stores the height before the width.
    const qint64 height = be32(h + 14), width = be32(h + 18);
    if (width <= 0 || height <= 0)
        return {};
    return sizeText(width, height);
}

} // namespace

QString GetPsdSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return psdSizeOf(file);
}

namespace {

QString gifSizeOf(HeaderFile& file)
{
    std::uint8_t h[13];
    if (!file.read(0, h, 13) || std::memcmp(h, "GIF", 3) != 0)
        return {};
    qint64 pos = 13;
    // Skips the global colour table of 3 x 2^(n+1) bytes, n being the low three bits. With flags
    // 0xF7, n is 7, the table takes 768 bytes and the first block starts at 781.
    if (h[10] & 0x80)
        pos += 3 * (qint64(1) << ((h[10] & 7) + 1));
    // Walk the blocks: extensions are skipped sub-block by sub-block, so a 0x2C byte inside
    // a comment or an application block is never taken for an image descriptor.
    for (;;) {
        // The position grows with every read, so a file without an image ends the walk when a read
        // passes its end.
        const auto introducer = file.byte(pos++);
        if (!introducer)
            return {};
        if (*introducer == 0x2C) {
            std::uint8_t d[9];
            if (!file.read(pos, d, 9))
                return {};
            // The first image's own size, not that of the logical screen in the header.
            const int width = le16(d + 4), height = le16(d + 6);
            if (width == 0 || height == 0)
                return {};
            return sizeText(width, height);
        }
        if (*introducer != 0x21)
            return {}; // the trailer (0x3B) or damage
        if (!file.byte(pos++))
            return {}; // the extension label
        for (;;) {
            const auto blockSize = file.byte(pos++);
            if (!blockSize)
                return {};
            if (*blockSize == 0)
                break;
            pos += *blockSize;
        }
    }
}

} // namespace

QString GetGifSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return gifSizeOf(file);
}

namespace {

QString pcxSizeOf(HeaderFile& file)
{
    std::uint8_t h[12];
    if (!file.read(0, h, 12) || h[0] != 0x0A)
        return {};
    // The header holds inclusive edges, hence the + 1: columns 0 to 639 are 640 wide. Reversed
    // edges give zero or less and are refused.
    const int width = le16(h + 8) - le16(h + 4) + 1, height = le16(h + 10) - le16(h + 6) + 1;
    if (width <= 0 || height <= 0)
        return {};
    return sizeText(width, height);
}

} // namespace

QString GetPcxSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return pcxSizeOf(file);
}

namespace {

QString tgaSizeOf(HeaderFile& file)
{
    std::uint8_t h[18];
    if (!file.read(0, h, 18))
        return {};
    // No signature is tested here, so the caller must already know that the file is a TGA.
    const int width = le16(h + 12), height = le16(h + 14);
    if (width == 0 || height == 0)
        return {};
    return sizeText(width, height);
}

} // namespace

QString GetTgaSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return tgaSizeOf(file);
}

namespace {

QString icoSizeOf(HeaderFile& file)
{
    std::uint8_t h[6];
    if (!file.read(0, h, 6) || le16(h) != 0 || le16(h + 2) != 1)
        return {};
    // No more entries than the decoder looks at.
    const int count = int(std::min<qint64>(le16(h + 4), IcoMostEntries));
    int bestWidth = 0, bestHeight = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t entry[16];
        // One unreadable entry within the count discards the whole result, even if earlier entries
        // were read.
        if (!file.read(6 + 16 * qint64(i), entry, 16))
            return {};
        // A side is one byte, where 0 stands for 256. Entries of 32x32, 0x0 and 48x48 therefore
        // give 256x256; of equal areas the first wins.
        const int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        if (width * height > bestWidth * bestHeight) {
            bestWidth = width;
            bestHeight = height;
        }
    }
    if (bestWidth == 0)
        return {};
    return sizeText(bestWidth, bestHeight);
}

} // namespace

QString GetIcoSize(const QString& fileName)
{
    HeaderFile file(fileName);
    return icoSizeOf(file);
}

QString HeaderSizeText(const PictureSource& source, ImageKind kind)
{
    // The file is not opened again, and the kind is taken as given, whatever the file's extension.
    HeaderFile file(source);
    switch (kind) {
    case ImageKind::Bmp:
        return bmpSizeOf(file);
    case ImageKind::Jpeg:
        return jpegSizeOf(file);
    case ImageKind::Png:
        return pngSizeOf(file);
    case ImageKind::Tiff:
        return tiffSizeOf(file);
    case ImageKind::Psd:
        return psdSizeOf(file);
    case ImageKind::Gif:
        return gifSizeOf(file);
    case ImageKind::Pcx:
        return pcxSizeOf(file);
    case ImageKind::Tga:
        return tgaSizeOf(file);
    case ImageKind::Ico:
        return icoSizeOf(file);
    case ImageKind::Unknown:
        break;
    }
    return {};
}

std::optional<std::uint8_t> ReadFileByte(const QString& fileName, qint64 offset)
{
    // Opens the file anew on each call; an unopenable file and an offset outside it both give
    // nullopt.
    return HeaderFile(fileName).byte(offset);
}

std::optional<std::uint16_t> ReadFileWord(const QString& fileName, qint64 offset)
{
    std::uint8_t b[2];
    if (!HeaderFile(fileName).read(offset, b, 2))
        return std::nullopt;
    return le16(b);
}

std::optional<std::int32_t> ReadFileInt32(const QString& fileName, qint64 offset)
{
    std::uint8_t b[4];
    if (!HeaderFile(fileName).read(offset, b, 4))
        return std::nullopt;
    return le32(b);
}

std::int32_t SwapInt32(std::int32_t value)
{
    // Reverses the four bytes, 0x01020304 becoming 0x04030201, which turns a ReadFileInt32 result
    // into the big-endian reading of the same bytes.
    return std::int32_t(__builtin_bswap32(std::uint32_t(value)));
}

} // namespace albumen
