/*
 * Helpers for the objects of a page: they load pictures, read stored texts, look up library
 * images, build the names of object files and draw frames. File names may be virtual ones starting
 * with "{", which are expanded to native paths before a file is opened. Failures come back as an
 * empty result or false. The frame functions share one path: paintOn limits the area, and
 * PaintOnBitmapPart draws on a copy of it and writes the pixels back.
 */
#include "document/objects/ObjectHelpers.h"

#include "imaging/photo/ImageFileFormats.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/files/FolderNames.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>

#include <cmath>

namespace albumen {

namespace {

QString extensionOf(const QString& name)
{
    // the file-name part only: a dot in a folder name is no extension
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    // With neither a dot nor a slash both positions are -1, and the result is empty.
    return dot > slash ? name.mid(dot).toLower() : QString();
}

QString nameWithExtension(const QString& name, const QString& extension)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    // "{home}\ab" with ".text" gives "{home}\ab.text"; an empty extension just strips the present
    // one.
    return (dot > slash ? name.left(dot) : name) + extension;
}

QByteArray readWholeFile(const QString& nativeName)
{
    QFile file(nativeName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString existingName(const QString& nativeName)
{
    // The exact name wins; the search that ignores case runs only when it does not exist.
    return QFileInfo::exists(nativeName) ? nativeName : FindPathIgnoringCase(nativeName);
}

void decodeJpegFile(const QString& nativeName, Bitmap32& bitmap, int targetWidth, int targetHeight)
{
    const PictureSource source(existingName(nativeName));
    const JpegInfo info = readJpegInfo(source);
    const int denominator = SetJpegLoadScale(info.width, info.height, targetWidth, targetHeight);
    QSize wanted;
    // Rounded up, so a width of 1001 at denominator 4 asks for (1001 + 3) / 4 = 251. At
    // denominator 1 no size is asked for.
    if (denominator > 1)
        wanted = QSize((info.width + denominator - 1) / denominator,
            (info.height + denominator - 1) / denominator);
    Bitmap32 decoded = decodeJpeg(source, wanted);
    bitmap.takeOver(decoded);
}

} // namespace

int SetJpegLoadScale(int pictureWidth, int pictureHeight, int targetWidth, int targetHeight)
{
    if (targetWidth <= 0 || targetHeight <= 0)
        return 1;
    // The smaller ratio counts, so both sides still reach the target. 4000 x 3000 for 800 x 800
    // gives 3.75, which becomes 3.25, then 3, and the picture is halved.
    const double ratio
        = std::min(double(pictureHeight) / targetHeight, double(pictureWidth) / targetWidth);
    // Taking off 0.5 makes this round down, while exactly 2, 4 and 8 still reach their step: 2.0
    // gives 1.5, which rounds to the even 2. The denominator therefore never exceeds the ratio.
    const std::int64_t r = RoundHalfEven(ratio - 0.5);
    if (r < 2)
        return 1;
    if (r < 4)
        return 2;
    if (r < 8)
        return 4;
    return 8;
}

bool LoadBitmapFile(const QString& fileName, Bitmap32& bitmap, int targetWidth, int targetHeight)
{
    try {
        QString name = fileName.trimmed();
        // A virtual name is decoded as JPEG whatever its extension, and ".image" is added when it
        // has none. For other names the extension decides, and only JPEG files make use of the
        // target size.
        if (name.startsWith(u'{')) {
            if (extensionOf(name).isEmpty())
                name += QStringLiteral(".image");
            decodeJpegFile(
                ToNativePath(ExpandVirtualPath(name)), bitmap, targetWidth, targetHeight);
        } else {
            static const QStringList jpegExtensions
                = {".jpg", ".jpe", ".jpeg", ".image", ".imagex"};
            const QString native = existingName(GivenPathToNative(name));
            if (jpegExtensions.contains(extensionOf(name))) {
                decodeJpegFile(native, bitmap, targetWidth, targetHeight);
            } else {
                Bitmap32 decoded = DecodeImageFile(native, ImageKind::Unknown);
                bitmap.takeOver(decoded);
            }
        }
        return !bitmap.empty();
    } catch (...) {
        // A failed load leaves an empty bitmap, not a partly filled or former one.
        bitmap.setSize(0, 0);
        return false;
    }
}

bool IsReadablePicture(const QString& nativeFileName)
{
    try {
        const PictureSource source(nativeFileName);
        // The first 64 bytes and the file size are enough to tell the kind. A JPEG must also yield
        // a width and height from its headers; other known kinds are accepted without decoding.
        switch (ImageKindOfPicture(nativeFileName, source.read(0, 64), source.size())) {
        case ImageKind::Jpeg: {
            // Walked segment by segment: a large colour profile may put the frame header
            // megabytes into the file.
            const JpegInfo info = readJpegInfo(source);
            return info.width > 0 && info.height > 0;
        }
        case ImageKind::Unknown:
            return false;
        default:
            return true;
        }
    } catch (...) {
        return false;
    }
}

QString ReadTextData(const QByteArray& dataValue)
{
    // A value without a leading "{" is the text itself, not a file name.
    if (!dataValue.startsWith('{'))
        return FromAnsi(dataValue);
    const QString name = nameWithExtension(FromAnsi(dataValue), QStringLiteral(".text"));
    const QByteArray bytes = readWholeFile(ExpandToNativePath(name));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The FF FE mark may be missing; the bytes count as UTF-16 all the same. An odd last byte is
    // dropped, and a file that cannot be read gives an empty text.
    const QByteArray utf16 = bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes;
    return QString::fromUtf16(
        reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
}

QString StripVariantSuffix(const QString& name)
{
    // Exactly two characters must follow the underscore: "abc_01" becomes "abc", while "abc_1"
    // stays.
    if (name.size() >= 3 && name.at(name.size() - 3) == u'_')
        return name.left(name.size() - 3);
    return name;
}

bool LibraryImageExists(const QByteArray& dataValue)
{
    auto imageExists = [](const QString& base) {
        const QString native = ToNativePath(base + QStringLiteral(".image"));
        return QFileInfo::exists(existingName(native));
    };
    QString base = nameWithExtension(ExpandVirtualPath(FromAnsi(dataValue)), QString());
    // The search goes from the exact name to looser ones. For "lib\a_01" without a link file,
    // "lib\a" comes next. If "lib/link" names another folder, "a_01" and then "a" are looked up
    // there instead.
    if (imageExists(base))
        return true;
    const qsizetype slash = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    const QString folder = slash >= 0 ? base.left(slash) : QString();
    const QString fileName = base.mid(slash + 1);
    const QString linkFile = existingName(ToNativePath(folder + QStringLiteral("/link")));
    if (!folder.isEmpty() && QFileInfo(linkFile).isFile()) {
        const QString linked = ExpandVirtualPath(FromAnsi(readWholeFile(linkFile)).trimmed());
        base = linked + u'\\' + fileName;
        if (!imageExists(base))
            base = StripVariantSuffix(base);
    } else {
        base = StripVariantSuffix(base);
    }
    return imageExists(base);
}

bool IsValidObjectId(const QString& id)
{
    // Only ASCII letters, digits, "_" and "-" pass, up to 64 of them. With no dot or slash
    // allowed, an id cannot carry an extension or a folder.
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QStringList ListObjectFiles(const QString& folder, const QString& id)
{
    if (!IsValidObjectId(id) || folder.isEmpty())
        return {};
    return FolderFilesOfStem(folder, id);
}

QString HomeFolder()
{
    return ToNativePath(VirtualPathFolder(QStringLiteral("home")));
}

QString ObjectFileInHome(const QString& id, const QString& extension)
{
    return ExpandToNativePath(QStringLiteral("{home}\\") + id + extension);
}

// ---- outlines ------------------------------------------------------------------------

namespace {

QPolygonF polygonOf(const TFBCorners& corners)
{
    return QPolygonF({corners[0], corners[1], corners[2], corners[3]});
}

template <class Draw>
void paintOn(Bitmap32& bitmap, const QRectF& area, const QRect& clip, Draw draw)
{
    // Two pixels more on each side leave room for the pen and its smoothed edges, which reach
    // beyond the corners. An empty clip means no limit.
    QRect rect = area.toAlignedRect().adjusted(-2, -2, 2, 2);
    if (!clip.isEmpty())
        rect &= clip;
    PaintOnBitmapPart(bitmap, rect, draw);
}

QColor qcolor(Color32 c)
{
    // fromRgba keeps the alpha; the QColor constructor taking a QRgb would ignore it.
    return QColor::fromRgba(c);
}

} // namespace

void PaintOnBitmapPart(
    Bitmap32& bitmap, const QRect& area, const std::function<void(QPainter&)>& draw)
{
    const QRect rect = area & bitmap.boundsRect();
    if (rect.isEmpty())
        return;
    // Only the touched part is copied and converted to the premultiplied format, which QPainter
    // handles best.
    QImage part = bitmap.image().copy(rect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends the painter before the image is converted and replaced. The shift lets
        // draw work in coordinates of the whole bitmap, so a transform set there must be combined
        // with this one, not replace it.
        QPainter painter(&part);
        painter.translate(-rect.topLeft());
        draw(painter);
    }
    part = part.convertToFormat(QImage::Format_ARGB32);
    // Copied back row by row, four bytes a pixel, because the part's rows are shorter than the
    // bitmap's.
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(bitmap.scanLine(rect.top() + y) + rect.left(), part.constScanLine(y),
            std::size_t(rect.width()) * 4);
}

void FillAndFrame(
    Bitmap32& bitmap, const TFBCorners& corners, Color32 outline, Color32 fill, const QRect& clip)
{
    const QPolygonF polygon = polygonOf(corners);
    paintOn(bitmap, polygon.boundingRect(), clip, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        // Colour 0 leaves out the fill or the outline. The fill comes first, so the outline lies
        // on top of it.
        if (fill != 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(qcolor(fill));
            p.drawPolygon(polygon);
        }
        if (outline != 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(qcolor(outline), 1.0));
            p.drawPolygon(polygon);
        }
    });
}

void DashedFrame(Bitmap32& bitmap, const TFBCorners& corners, Color32 color, const QRect& clip)
{
    const QPolygonF polygon = polygonOf(corners);
    paintOn(bitmap, polygon.boundingRect(), clip, [&](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        // A solid white line goes under the dashes, so the gaps show white and the frame stands
        // out on dark and light pictures.
        p.setPen(QPen(QColor(Qt::white), 1.0));
        p.drawPolygon(polygon);
        QPen pen(qcolor(color), 1.0);
        pen.setDashPattern({3.0, 3.0});
        // Flat caps keep the dashes at three pixels; Qt's default square caps would lengthen them
        // into the gaps.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawPolygon(polygon);
    });
}

void SolidFrame(Bitmap32& bitmap, const TFBCorners& corners, Color32 color, const QRect& clip)
{
    QPolygon rounded;
    // Rounded to whole pixels, halves upwards: 2.5 becomes 3 and -2.5 becomes -2. Together with
    // the pen of width 0, which Qt draws one pixel wide, this gives a sharp line.
    for (const QPointF& c : corners)
        rounded << QPoint(int(std::floor(c.x() + 0.5)), int(std::floor(c.y() + 0.5)));
    paintOn(bitmap, QRectF(rounded.boundingRect()), clip, [&](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(qcolor(color), 0));
        p.drawPolygon(rounded);
    });
}

} // namespace albumen
