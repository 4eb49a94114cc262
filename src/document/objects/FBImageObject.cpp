#include "document/objects/FBImageObject.h"

#include "document/PageUnits.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CommonUtilities.h"
#include "foundation/text/Format.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/ClipboardPicture.h"
#include "imaging/photo/ExifDate.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/Resampler.h"
#include "platform/crash/CrashReporter.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/imageview/ImageView.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryFile>

#include <cmath>

namespace albumen {

namespace {

bool cropIsSet(const TRect& r)
{
    return !(r.Left == 0 && r.Right == 0);
}

bool quarterTurned(const QString& orientation)
{
    return !orientation.isEmpty() && (orientation[0] == u'1' || orientation[0] == u'3');
}

QString rectText(const QRect& r)
{
    return QStringLiteral("(%1,%2,%3,%4)")
        .arg(r.left())
        .arg(r.top())
        .arg(r.left() + r.width())
        .arg(r.top() + r.height());
}

QString rectText(const TRect& r)
{
    return rectText(r.toQRect());
}

void emptyCachePictures(TZTImageCache& cache)
{
    cache.FullBitmap.setSize(0, 0);
    cache.FilteredBitmap.setSize(0, 0);
}

// Streams the file into the target, which it replaces only once the copy is whole.
bool copyIntoFile(const QString& source, const QString& target)
{
    QFile in(source);
    SafeFileWriter out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open())
        return false;
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (!out.write(buffer))
            return false;
    }
    return in.error() == QFileDevice::NoError && out.commit();
}

QString languageText(const QString& name, const QString& fallback)
{
    QObject owner;
    auto* source = new TLanguageSource(&owner);
    source->SetReadLanguageFromIni(true);
    source->SetSectionName(QStringLiteral("FBOBJECTS"));
    source->Loaded();
    const QString text = source->GetText(name);
    return text.isEmpty() || text == name || text.startsWith(QLatin1String("$ERROR")) ? fallback
                                                                                      : text;
}

// The folder of the program's temporary files; the system's while none is set up.
QString temporaryFolder()
{
    const QString folder = ExpandToNativePath(QStringLiteral("{wtmp}"));
    if (!folder.isEmpty() && !folder.contains(u'{') && QFileInfo(folder).isDir())
        return folder;
    return QDir::tempPath();
}

// A thumbnail of the double page in the workspace draws the very pictures the workspace
// layers hold: reading them from the cache files again was most of a thumbnail's time.
bool borrowShownPictures(TFBImageObject& thumbnail, const QString& key)
{
    TFBObjectIni* keys = thumbnail.KeyStore();
    auto* shown = keys ? dynamic_cast<TFBImageObject*>(keys->Layer) : nullptr;
    if (!shown || shown == &thumbnail || key.isEmpty())
        return false;
    const TZTImageCache& from = shown->Cache();
    if (from.CacheKey != key || from.FullBitmap.empty() || from.FilteredBitmap.empty())
        return false;
    TZTImageCache& to = thumbnail.Cache();
    to.FullBitmap = from.FullBitmap;
    to.FilteredBitmap = from.FilteredBitmap;
    to.CacheKey = key;
    to.FileSize = from.FileSize;
    return true;
}

} // namespace

std::function<bool(const QString&, const QString&)>& TFBImageObject::CopyFileHook()
{
    static std::function<bool(const QString&, const QString&)> hook = copyIntoFile;
    return hook;
}

TFBImageObject::TFBImageObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBLayoutObject(edit, displayMode, layers, keyStore),
      FCache(1, QString(), 90)
{
    CloneImageProperties(FSettings, DefaultImageProperties());
}

TFBImageObject::~TFBImageObject()
{
    FreeEffectResources(FSettings.MaskFrame);
}

QString TFBImageObject::fileName(const QString& extension) const
{
    return ObjectFileInHome(KeyStore() ? KeyStore()->Id : QString(), extension);
}

const Bitmap32& TFBImageObject::DrawPicture() const
{
    return FDrawFromLayer ? Bitmap() : FCache.FilteredBitmap;
}

// ---- sizes -----------------------------------------------------------------------------------

QSize TFBImageObject::CachedSize(
    double sourceWidth, double sourceHeight, double boxWidth, double boxHeight, bool fitWhole)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return {};
    const double c = sourceWidth / sourceHeight;
    // a box of no size has the photo's own aspect (the older code divided by zero)
    const double d = boxWidth > 0 && boxHeight > 0 ? boxWidth / boxHeight : c;
    auto clamp = [](double v) { return std::min(std::max(v, 400.0), 1024.0); };
    double width, height;
    const bool byWidth = fitWhole ? c >= d : d > 1;
    if (byWidth) {
        width = clamp(1.5 * boxWidth);
        height = width / c;
    } else {
        height = clamp(1.5 * boxHeight);
        width = height * c;
    }
    return {std::max(1, RoundHalfEvenToInt(width)), std::max(1, RoundHalfEvenToInt(height))};
}

QSize TFBImageObject::screenBoxSize() const
{
    const FloatRect r = GetAdjustedLocation();
    return {RoundHalfEvenToInt(r.Width()), RoundHalfEvenToInt(r.Height())};
}

TImageDrawGeometry TFBImageObject::GetDrawGeometry() const
{
    TImageDrawGeometry g;
    const int ow = FSettings.OrientedWidth, oh = FSettings.OrientedHeight;
    TRect c = FSettings.CropRect;
    if (!cropIsSet(c))
        c = Rect(0, 0, ow, oh);
    g.CropRect = c;
    const double w = WidthMM(), h = HeightMM();
    const QSize box = screenBoxSize();
    const double a = box.width() > 0 && box.height() > 0 ? double(box.width()) / box.height()
        : h > 0 && w > 0                                 ? w / h
                                                         : 1.0;
    if (FSettings.FitWhole) {
        const QSizeF s = c.Width() > 0 && c.Height() > 0
            ? ScaleToFitF(float(c.Width()), float(c.Height()), float(w), float(h))
            : QSizeF(w, h);
        g.DrawWidthMM = float(s.width());
        g.DrawHeightMM = float(s.height());
        g.SourceRect = c;
    } else {
        g.DrawWidthMM = float(w);
        g.DrawHeightMM = float(h);
        TRect s = c;
        if (c.Width() > 0 && c.Height() > 0 && w > 0 && h > 0) {
            const double cw = c.Width(), ch = c.Height();
            if (w / h > cw / ch) {
                s.Top = c.Top + RoundHalfEvenToInt(ch / 2 - cw / a / 2);
                s.Bottom = c.Top + RoundHalfEvenToInt(cw / a / 2 + ch / 2);
            } else {
                s.Left = c.Left + RoundHalfEvenToInt(cw / 2 - ch * a / 2);
                s.Right = c.Left + RoundHalfEvenToInt(a * ch / 2 + cw / 2);
            }
            s.Left = std::max(s.Left, 0);
            s.Top = std::max(s.Top, 0);
            s.Right = std::min(s.Right, ow - 1);
            s.Bottom = std::min(s.Bottom, oh - 1);
        }
        g.SourceRect = s;
    }
    g.DrawWidthPixels = std::uint32_t(std::max(0, RoundHalfEvenToInt(g.DrawWidthMM * PixelsPerMM)));
    g.DrawHeightPixels
        = std::uint32_t(std::max(0, RoundHalfEvenToInt(g.DrawHeightMM * PixelsPerMM)));
    return g;
}

// ---- the raw photo -------------------------------------------------------------------------

void TFBImageObject::freeRaw()
{
    FRawBitmap = Bitmap32();
    FRawScale = 1;
    FRawSource = QRectF();
    FRawWhole = true;
}

// The part of the photo the screen picture shows, in the stored photo's pixels, and the size
// the screen picture is made at. A frame of any size on screen, even less than a pixel, gets
// the cached picture's size (at least 400 pixels a side), so every frame asks with one rule.
TFBImageObject::ScreenPart TFBImageObject::screenPart(QSize full) const
{
    TFBImageProperties p;
    CloneImageProperties(p, FSettings);
    p.SourceWidth = full.width();
    p.SourceHeight = full.height();
    const bool turned = quarterTurned(p.Orientation);
    // a record that does not fit the file (another photo put in its place) shows all of it
    if ((p.OrientedWidth == 0 && p.OrientedHeight == 0)
        || p.OrientedWidth != (turned ? full.height() : full.width())
        || p.OrientedHeight != (turned ? full.width() : full.height())) {
        p.OrientedWidth = turned ? full.height() : full.width();
        p.OrientedHeight = turned ? full.width() : full.height();
        p.CropRect = TRect();
    }
    if (!cropIsSet(p.CropRect))
        p.CropRect = Rect(0, 0, p.OrientedWidth, p.OrientedHeight);
    const QRect whole(QPoint(0, 0), full);
    QRect source = GetOrientedCropRect(p).toQRect().intersected(whole);
    if (source.isEmpty())
        source = whole;
    QSize box = screenBoxSize();
    if (turned)
        box.transpose();
    const QSize target
        = CachedSize(source.width(), source.height(), box.width(), box.height(), p.FitWhole);
    return {source, target.isEmpty() ? QSize(1, 1) : target};
}

namespace {

// The part of a decoded picture that is kept for the screen, made smaller by halves as long
// as it still covers the size wanted: a photo cut to a small part keeps that part alone.
Bitmap32 keptPart(const Bitmap32& picture, const QRect& part, QSize wanted)
{
    int factor = 1;
    while (part.width() / (factor * 2) >= wanted.width()
        && part.height() / (factor * 2) >= wanted.height())
        factor *= 2;
    const QSize size((part.width() + factor - 1) / factor, (part.height() + factor - 1) / factor);
    Bitmap32 kept(size.width(), size.height());
    resampleInto(picture, part, size, QRect(QPoint(0, 0), size), StretchFilter::Draft, kept.bits(),
        kept.width());
    return kept;
}

} // namespace

bool TFBImageObject::loadRaw(bool forScreen, std::exception_ptr* failure)
{
    freeRaw();
    QString name = fileName(QStringLiteral(".imagex"));
    if (!QFileInfo::exists(name))
        name = fileName(QStringLiteral(".image"));
    try {
        const PictureSource source(name);
        // By its content: a TGA, which has no signature, is told by its header and the data
        // that it claims, and the book's copy is named ".image" whatever it holds.
        const ImageKind kind = imageKindOfContent(source.read(0, 64), source.size());
        QSize full;
        if (kind == ImageKind::Jpeg) {
            const JpegInfo info = readJpegInfo(source);
            full = QSize(info.width, info.height);
        }
        if (forScreen && kind == ImageKind::Jpeg && !full.isEmpty()) {
            // Only the screen picture is made from this copy: the part the frame shows is
            // decoded, just large enough for it (libjpeg's DCT scaling); the full photo is read
            // for edits and copies. A photo cut to a small part decodes that part alone, where
            // it was decoded near whole and kept so, most of a gigabyte a photo.
            const ScreenPart part = screenPart(full);
            const int d = jpegScaleDenominator(part.source.size(), part.wanted);
            if (part.source == QRect(QPoint(0, 0), full)) {
                FRawBitmap = decodeJpeg(source, part.wanted);
                FRawSource = QRectF(QPointF(0, 0), full);
            } else {
                const QRect reduced = QRect(QPoint(part.source.left() / d, part.source.top() / d),
                    QPoint((part.source.right() + d) / d - 1, (part.source.bottom() + d) / d - 1));
                FRawBitmap = decodeJpegRegion(source, reduced, d);
                FRawSource = QRectF(QPointF(reduced.left() * d, reduced.top() * d),
                    QSizeF(FRawBitmap.width() * d, FRawBitmap.height() * d));
            }
        } else if (forScreen) {
            // The screen picture of a frame of any size is made small as the picture is read,
            // through the door the photo browser's thumbnail uses: its memory is the screen
            // copy's whatever the picture claims, and a picture is refused only for what its
            // decode really costs or for damage (a flat 35-megapixel scan was refused here for
            // its claim, so a book holding one could not show or order it).
            full = ImageSizeOfSource(source);
            if (full.isEmpty()) {
                // The decoder says why the picture has no size.
                (void)DecodePictureSource(source, kind, QSize(400, 400));
                throw ImageFileError("the photo's size cannot be read");
            }
            const ScreenPart part = screenPart(full);
            const QSize wanted(
                int(std::ceil(double(full.width()) * part.wanted.width() / part.source.width())),
                int(std::ceil(
                    double(full.height()) * part.wanted.height() / part.source.height())));
            // The picture as decoded counts against the decode budget until its part is kept.
            const DecodeMemory::Holding holding;
            const Bitmap32 picture = DecodePictureSource(source, kind, wanted);
            if (picture.empty())
                throw ImageFileError("empty photo");
            const double fx = double(picture.width()) / full.width();
            const double fy = double(picture.height()) / full.height();
            const QRect inPicture = QRect(QPoint(int(std::floor(part.source.left() * fx)),
                                              int(std::floor(part.source.top() * fy))),
                QPoint(int(std::ceil((part.source.right() + 1) * fx)) - 1,
                    int(std::ceil((part.source.bottom() + 1) * fy)) - 1))
                                        .intersected(picture.boundsRect());
            if (inPicture.isEmpty())
                throw ImageFileError("empty source part");
            FRawBitmap = inPicture == picture.boundsRect()
                ? picture
                : keptPart(picture, inPicture, part.wanted);
            FRawSource = QRectF(inPicture.left() / fx, inPicture.top() / fy, inPicture.width() / fx,
                inPicture.height() / fy);
        } else {
            FRawBitmap = DecodePictureSource(source, kind);
            if (full.isEmpty() && !FRawBitmap.empty())
                full = QSize(FRawBitmap.width(), FRawBitmap.height());
            FRawSource = QRectF(QPointF(0, 0), full);
        }
        if (FRawBitmap.empty() || FRawSource.isEmpty())
            throw ImageFileError("empty photo");
        FRawWhole = FRawSource == QRectF(QPointF(0, 0), full);
        FRawScale = std::max(1, RoundHalfEvenToInt(FRawSource.width() / FRawBitmap.width()));
        FSettings.SourceWidth = full.width();
        FSettings.SourceHeight = full.height();
        return true;
    } catch (...) {
        freeRaw();
        if (failure)
            *failure = std::current_exception();
        // A photo whose file is there but is damaged or refused for what it holds would print
        // as nothing or half grey: the pre-order check lists it as a damaged photo. A failure
        // of the moment (memory, the decode budget) is no mark of the file.
        try {
            throw;
        } catch (const PictureRefused&) {
            if (TFBObjectIni* keys = KeyStore(); keys && QFileInfo::exists(name)) {
                TFBWarningStates warnings = keys->Warnings;
                warnings.Include(wlIntegrity);
                keys->SetWarnings(warnings);
            }
        } catch (...) {
        }
        DebugLog(QStringLiteral("LoadRawBitmap: FRawBitmap = nil; File: %1, Exists: %2, GBmp: %3")
                     .arg(name)
                     .arg(QFileInfo::exists(name) ? 1 : 0)
                     .arg(0));
        return false;
    }
}

bool TFBImageObject::LoadRawBitmap(Bitmap32* target, std::exception_ptr* failure)
{
    if (FRawBitmap.empty() || FRawScale != 1 || !FRawWhole)
        loadRaw(false, failure);
    if (FRawBitmap.empty())
        return false;
    if (target)
        *target = FRawBitmap;
    return true;
}

void TFBImageObject::ReleaseFiles()
{
    freeRaw();
}

// ---- the cached pictures -------------------------------------------------------------------

void TFBImageObject::createCachedBitmap()
{
    QSize box = screenBoxSize();
    if (!cropIsSet(FSettings.CropRect))
        FSettings.CropRect = Rect(0, 0, FSettings.OrientedWidth, FSettings.OrientedHeight);
    const TRect s = GetOrientedCropRect(FSettings);
    if (quarterTurned(FSettings.Orientation))
        box.transpose();
    Bitmap32& full = FCache.FullBitmap;
    const QSize size
        = CachedSize(s.Width(), s.Height(), box.width(), box.height(), FSettings.FitWhole);
    if (size.isEmpty() || FRawBitmap.empty() || FSettings.SourceWidth <= 0
        || FSettings.SourceHeight <= 0) {
        full.setSize(0, 0);
        PictureValid = FDrawValid = false;
        return;
    }
    // the crop rectangle in the pixels of the copy actually decoded, which may hold only the
    // part of the photo shown
    const QRectF covered = FRawSource.isEmpty()
        ? QRectF(0, 0, FSettings.SourceWidth, FSettings.SourceHeight)
        : FRawSource;
    const double fx = double(FRawBitmap.width()) / covered.width();
    const double fy = double(FRawBitmap.height()) / covered.height();
    const double left = s.Left - covered.left(), top = s.Top - covered.top();
    const double right = s.Right - covered.left(), bottom = s.Bottom - covered.top();
    const QRect raw = QRect(QPoint(int(std::floor(left * fx)), int(std::floor(top * fy))),
        QPoint(int(std::ceil(right * fx)) - 1, int(std::ceil(bottom * fy)) - 1))
                          .intersected(FRawBitmap.boundsRect());
    try {
        if (raw.isEmpty())
            throw ImageFileError("empty source part");
        full.setSize(size.width(), size.height());
        const StretchFilter filter = size.width() < 512 || size.height() < 512
            ? StretchFilter::Draft
            : StretchFilter::Linear;
        resampleInto(
            FRawBitmap, raw, size, QRect(QPoint(0, 0), size), filter, full.bits(), full.width());
    } catch (...) {
        DebugLog(
            QStringLiteral("CreateCachedBitmap-StretchError: Bitmap %1; Cache: %2; Clip: %3")
                .arg(rectText(FRawBitmap.boundsRect()), rectText(full.boundsRect()), rectText(s)));
        const QString debug = DebugFolder();
        if (!debug.isEmpty()) {
            QFile::remove(debug + QStringLiteral("/image.jpg"));
            QFile::copy(fileName(QStringLiteral(".image")), debug + QStringLiteral("/image.jpg"));
            QFile::remove(debug + QStringLiteral("/image.flt"));
            QFile::copy(fileName(QStringLiteral(".flt")), debug + QStringLiteral("/image.flt"));
        }
        crash::CrashReporter::ReportHandledError(QStringLiteral("General Error"));
    }
    // a transparent one-pixel border gives rotated drawing soft edges
    if (!full.empty()) {
        const int w = full.width(), h = full.height();
        for (int y = 0; y < h; ++y) {
            Color32* row = full.scanLine(y);
            if (y == 0 || y == h - 1) {
                for (int x = 0; x < w; ++x)
                    row[x] &= 0x00FFFFFFu;
            } else {
                row[0] &= 0x00FFFFFFu;
                row[w - 1] &= 0x00FFFFFFu;
            }
        }
        ApplyOrientation(full, FSettings.Orientation);
    }
    PictureValid = FDrawValid = false;
    UpdateWarnings();
}

void TFBImageObject::Rebuild(std::uint16_t flags)
{
    using namespace RebuildFlag;
    // A raw copy of only the part shown serves no other part: a new crop or turn reads again.
    if ((flags & ScreenPicture) && (FRawBitmap.empty() || !FRawWhole))
        flags |= ReloadRaw;
    if (!(flags & NeverReload) && (FRawBitmap.empty() || (flags & ReloadRaw))) {
        loadRaw(true);
        if (FSettings.OrientedWidth == 0 && FSettings.OrientedHeight == 0) {
            const bool turned = quarterTurned(FSettings.Orientation);
            FSettings.OrientedWidth = turned ? FSettings.SourceHeight : FSettings.SourceWidth;
            FSettings.OrientedHeight = turned ? FSettings.SourceWidth : FSettings.SourceHeight;
        }
        flags |= ScreenPicture;
    }
    if (flags & ScreenPicture) {
        createCachedBitmap();
        flags |= SaveCache;
    }
    if (flags & AdjustedPicture) {
        FCache.FilteredBitmap = FCache.FullBitmap;
        if (!FCache.FilteredBitmap.empty())
            ApplyImageProperties(FCache.FilteredBitmap, FSettings, pfNoMaskFrame | pfNoOrientation);
        PictureValid = FDrawValid = false;
        flags |= SaveCache;
    }
    if (flags & Effect) {
        TMaskFrameData& effect = FSettings.MaskFrame;
        if (effect.Kind != mfNone) {
            effect.ClipRect = FSettings.CropRect;
            effect.Resolution = 72;
            ImageView* view = Collection() ? Collection()->View() : nullptr;
            effect.ScaleFactor = float(view ? view->ScaleX() : 1.0);
            try {
                LoadEffectResources(effect);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Rebuild: effect \"%1\": %2")
                             .arg(effect.EffectName, QString::fromLocal8Bit(e.what())));
                FreeEffectResources(effect);
            }
        } else {
            FreeEffectResources(effect);
        }
        PictureValid = FDrawValid = false;
    }
    FGeometry = GetDrawGeometry();
    FSettings.MaskRect = FGeometry.SourceRect;
    if (KeyStore())
        storeSettings();
    if ((flags & SaveCache) && KeyStore()) {
        QString key = (flags & KeepCacheKey) ? KeyStore()->GetValueUtf8("cache") : QString();
        if (key.isEmpty())
            key = NewUniqueId();
        FCache.FileName = fileName(QStringLiteral(".cac"));
        FCache.CacheKey = key;
        if (FCache.Save())
            KeyStore()->SetValueUtf8("cache", key);
    }
}

// ---- keys
// ----------------------------------------------------------------------------------------

// The mask rectangle follows the picture shown (the workspace's, the preview's, a thumbnail's)
// and is worked out again on every showing; nothing reads it back from the file. A showing that
// would change only it leaves the file alone, so paging through a book in the preview writes
// nothing into the book.
void TFBImageObject::storeSettings()
{
    const QString extension = QStringLiteral(".flt");
    const QString flt = fileName(extension);
    // Settings lost from the working folder since the book was opened stay lost: written anew
    // with what is shown now (the defaults), the next save would take them for the person's
    // and say "saved" over a book that has the real ones.
    if (!KeyStore()->UnwrittenFile(extension) && !QFileInfo::exists(flt))
        for (const QString& lost : KeyStore()->LostContentFiles())
            if (lost.endsWith(extension, Qt::CaseInsensitive))
                return;
    TFBImageProperties stored = DefaultImageProperties();
    stored.MaskFrame.Resource.reset();
    try {
        if (!KeyStore()->UnwrittenFile(extension) && ReadImagePropertiesFile(flt, stored)) {
            stored.MaskRect = FSettings.MaskRect;
            if (ImagePropertiesBytes(stored) == ImagePropertiesBytes(FSettings))
                return;
        }
    } catch (...) {
        // an unreadable settings file is written anew
    }
    if (WriteImagePropertiesFile(flt, FSettings))
        KeyStore()->ForgetUnwrittenFile(extension);
    else
        KeyStore()->KeepUnwrittenFile(extension, ImagePropertiesBytes(FSettings));
}

bool TFBImageObject::LoadFromIni(const QString& argument)
{
    TFBLayoutObject::LoadFromIni(argument);
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return false;
    try {
        const QString data = keys->GetValueUtf8("data");
        FCache.FileName = fileName(QStringLiteral(".cac"));
        FCache.CacheKey.clear();
        FCache.FileSize = -1;
        if (argument.contains(QLatin1String("clearcache")))
            emptyCachePictures(FCache);
        if (data.isEmpty()) {
            emptyCachePictures(FCache);
            Clear(false);
            FEmpty = true;
            return false;
        }
        const QString flt = fileName(QStringLiteral(".flt"));
        if (const QByteArray* kept = keys->UnwrittenFile(QStringLiteral(".flt"))) {
            QByteArray bytes = *kept;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            ReadImageProperties(buffer, FSettings);
        } else if (QFileInfo::exists(flt)) {
            ReadImagePropertiesFile(flt, FSettings);
        }
        if (!argument.contains(QLatin1String("assign"))) {
            const QString key = keys->GetValueUtf8("cache");
            if (DisplayMode() == dmThumbnail && borrowShownPictures(*this, key)) {
                Rebuild(RebuildFlag::NeverReload | RebuildFlag::Effect);
                FEmpty = FCache.FullBitmap.empty() && FCache.FilteredBitmap.empty();
                return !FEmpty;
            }
            try {
                FCache.Open(FCache.FileName);
            } catch (...) {
                // an unreadable cache file is remade below
            }
            if (!FCache.LoadBitmap(QStringLiteral("FULL"), key))
                Rebuild(RebuildFlag::ReloadRaw | RebuildFlag::ScreenPicture
                    | RebuildFlag::KeepCacheKey);
            if (!FCache.LoadBitmap(QStringLiteral("FILT"), key))
                Rebuild(RebuildFlag::AdjustedPicture | RebuildFlag::KeepCacheKey);
        } else {
            TMaskFrameData kept;
            AssignMaskFrameData(FSettings.MaskFrame.Kind != mfNone
                    ? FSettings.MaskFrame
                    : DefaultImageProperties().MaskFrame,
                kept);
            FreeEffectResources(FSettings.MaskFrame);
            CloneImageProperties(FSettings, DefaultImageProperties());
            // A new record: the camera's turn goes into it, so that a photo taken upright
            // stands upright; the photo file itself stays as it is.
            FSettings.Orientation = OrientationFromExif(
                ReadExifOrientationOfFile(fileName(QStringLiteral(".image"))));
            FSettings.SourceWidth = FSettings.SourceHeight = 0;
            FSettings.OrientedWidth = FSettings.OrientedHeight = 0;
            FSettings.CropRect = TRect();
            SetImageMaskFrame(FSettings, kept);
            FSettings.FitWhole = argument.contains(QLatin1String("fit"));
            Rebuild(RebuildFlag::ReloadRaw | RebuildFlag::ScreenPicture
                | RebuildFlag::AdjustedPicture | RebuildFlag::SaveCache);
        }
        Rebuild(RebuildFlag::NeverReload | RebuildFlag::Effect);
        FEmpty = FCache.FullBitmap.empty() && FCache.FilteredBitmap.empty();
    } catch (...) {
        emptyCachePictures(FCache);
        // A photo just assigned that cannot be shown is none. One of the book that cannot be
        // shown now (a settings file cut short, a picture that cannot be read, no memory
        // left) stays in the book with every file it has: emptying it here would delete
        // them, and the next save would leave the photo out and say "saved".
        if (argument.contains(QLatin1String("assign"))) {
            try {
                Clear(false);
            } catch (...) {
            }
        } else {
            freeRaw();
            Bitmap().setSize(0, 0);
            PictureValid = FDrawValid = false;
            keys->UpdateDataWarnings();
        }
        FEmpty = true;
    }
    return !FEmpty;
}

void TFBImageObject::SaveToIni()
{
    TFBLayoutObject::SaveToIni();
    // Only a frame without a photo has no cached pictures: one whose photo could not be shown
    // keeps the key, by which a save still misses its settings should they be lost.
    if (FEmpty && KeyStore() && KeyStore()->GetValue("data").isEmpty())
        KeyStore()->DeleteKey("cache");
}

void TFBImageObject::MakeDataLocal()
{
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    const QByteArray data = keys->GetValue("data");
    if (data.isEmpty() || data.toLower().startsWith("{home}"))
        return;
    keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
    keys->SetValue("source", data);
    keys->SetValueUtf8("cache", keys->Id);
}

void TFBImageObject::Clear(bool reload)
{
    freeRaw();
    if (TFBObjectIni* keys = KeyStore()) {
        keys->DeleteFiles();
        keys->SetValue("data", QByteArray());
        keys->SetValue("source", QByteArray());
        TFBWarningStates empty;
        empty.Include(wlEmpty);
        keys->SetWarnings(empty);
    }
    FreeEffectResources(FSettings.MaskFrame);
    CloneImageProperties(FSettings, TFBImageProperties());
    emptyCachePictures(FCache);
    Bitmap().setSize(0, 0);
    FDrawFromLayer = false;
    PictureValid = FDrawValid = false;
    FEmpty = true;
    if (reload)
        LoadFromIni(QString());
}

void TFBImageObject::RefreshCache()
{
    if (!FEmpty)
        Rebuild(RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture | RebuildFlag::SaveCache);
}

// ---- warnings and hint -----------------------------------------------------------------------

void TFBImageObject::UpdateWarnings()
{
    TFBObjectIni* keys = KeyStore();
    if (!keys || DisplayMode() != dmWorkspace || Offscreen())
        return;
    const TImageDrawGeometry g = GetDrawGeometry();
    const int minimum = TFBEdit::MinResDpi;
    const int bad = TFBEdit::BadResDpi;
    SizeText = Format(QStringLiteral("%dpx x %dpx"),
        qint64(RoundHalfEvenToInt(double(g.DrawWidthMM) / 25.4 * minimum)),
        qint64(RoundHalfEvenToInt(double(g.DrawHeightMM) / 25.4 * minimum)));
    TFBWarningStates warnings = keys->Warnings;
    warnings.Exclude(wlLowRes);
    warnings.Exclude(wlBadRes);
    warnings.Exclude(wlOverlapsBleed);
    // a frame of no size has no resolution to warn about (the older code divided by zero)
    if (g.DrawWidthMM > 0 && g.DrawHeightMM > 0 && !g.SourceRect.IsEmpty()) {
        const double ex = g.SourceRect.Width() * 25.4 / g.DrawWidthMM;
        const double ey = g.SourceRect.Height() * 25.4 / g.DrawHeightMM;
        if (ex < bad || ey < bad)
            warnings.Include(wlBadRes);
        else if (ex < minimum || ey < minimum)
            warnings.Include(wlLowRes);
    }
    keys->SetWarnings(warnings);
    TFBLayoutObject::UpdateWarnings();
    warnings = keys->Warnings;
    warnings.Exclude(wlOverlapsBleed);
    keys->SetWarnings(warnings);
}

QString TFBImageObject::GetHint() const
{
    static const QString fallback = QStringLiteral(
        "Frame: %.1f x %.1f mm\nPhoto part: %d x %d pixels\nNeeded at 300 dpi: %d x %d "
        "pixels\nNeeded at 150 dpi: %d x %d pixels");
    const QString pattern = languageText(QStringLiteral("TxtImageHint"), fallback);
    const double w = WidthMM(), h = HeightMM();
    const TRect c = FSettings.CropRect;
    const FormatArguments args{w, h, qint64(c.Width()), qint64(c.Height()),
        qint64(RoundHalfEven(w / 25.4 * 300)), qint64(RoundHalfEven(h / 25.4 * 300)),
        qint64(RoundHalfEven(w / 25.4 * 150)), qint64(RoundHalfEven(h / 25.4 * 150))};
    try {
        return FormatList(pattern, args);
    } catch (...) {
        return FormatList(fallback, args);
    }
}

// ---- painting -------------------------------------------------------------------------------

void TFBImageObject::prepareDrawBitmap(const QRect& source)
{
    if (FDrawValid && !DrawPicture().empty())
        return;
    FGeometry = GetDrawGeometry();
    const TMaskFrameData& effect = FSettings.MaskFrame;
    const bool mask = (effect.Kind == mfSquareMask || effect.Kind == mfRoundMask)
        && std::dynamic_pointer_cast<TMaskEffectResource>(effect.Resource);
    const bool frame = effect.Kind == mfFrame && !effect.EffectName.isEmpty();
    FDrawFromLayer = false;
    if ((mask || frame) && !FCache.FilteredBitmap.empty()) {
        Bitmap32& bitmap = Bitmap();
        bitmap = FCache.FilteredBitmap;
        const int bw = bitmap.width(), bh = bitmap.height();
        if (mask) {
            const Bitmap32& picture
                = std::static_pointer_cast<TMaskEffectResource>(effect.Resource)->Bitmap;
            const QRect area = source.intersected(bitmap.boundsRect());
            if (!picture.empty() && !source.isEmpty()) {
                const int mw = picture.width(), mh = picture.height();
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    const int my
                        = std::min(mh - 1, int(qint64(y - source.top()) * mh / source.height()));
                    const Color32* m = picture.scanLine(my);
                    Color32* row = bitmap.scanLine(y);
                    for (int x = area.left(); x <= area.right(); ++x) {
                        const int mx = std::min(
                            mw - 1, int(qint64(x - source.left()) * mw / source.width()));
                        // the resource holds 255 - the picture's blue as its alpha
                        const Color32 coverage = 255u - (m[mx] >> 24);
                        row[x] = (row[x] & 0x00FFFFFFu) | (coverage << 24);
                    }
                }
            }
            // six transparent rings from the mask's edge outwards: nothing of the photo
            // outside the mask shows, and the drawn edge is soft
            int l = source.left(), t = source.top();
            int r = source.left() + source.width(), b = source.top() + source.height();
            for (int i = 0; i < 6 && bw > 0 && bh > 0; ++i) {
                const int cl = std::clamp(l, 0, bw - 1), cr = std::clamp(r, 0, bw - 1);
                const int ct = std::clamp(t, 0, bh - 1), cb = std::clamp(b, 0, bh - 1);
                for (int y = ct; y <= cb; ++y) {
                    Color32* row = bitmap.scanLine(y);
                    row[cl] &= 0x00FFFFFFu;
                    row[cr] &= 0x00FFFFFFu;
                }
                Color32* top = bitmap.scanLine(ct);
                Color32* bottom = bitmap.scanLine(cb);
                for (int x = cl; x <= cr; ++x) {
                    top[x] &= 0x00FFFFFFu;
                    bottom[x] &= 0x00FFFFFFu;
                }
                --l;
                --t;
                ++r;
                ++b;
            }
        } else {
            const double f = source.width() > source.height()
                ? (FGeometry.DrawWidthPixels ? double(bw) / FGeometry.DrawWidthPixels : 1.0)
                : (FGeometry.DrawHeightPixels ? double(bh) / FGeometry.DrawHeightPixels : 1.0);
            const double width = double(effect.FrameWidth) / 25.4 * 72 * f;
            try {
                // the frame engine draws it; without one the photo shows unframed (logged)
                DrawFrameEffect(bitmap, effect, TRect::fromQRect(source), width);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("PrepareDrawBitmap: frame \"%1\": %2")
                             .arg(effect.EffectName, QString::fromLocal8Bit(e.what())));
            }
        }
        FDrawFromLayer = true;
    }
    FDrawValid = PictureValid = !DrawPicture().empty();
}

QString TFBImageObject::PlaceholderCaption() const
{
    const TFBObjectIni* keys = KeyStore();
    return FEmpty && keys && !keys->GetValue("data").isEmpty() ? ImageNotShownCaption()
                                                               : ImageCaption();
}

void TFBImageObject::Paint(Bitmap32& buffer)
{
    UpdateGeometry(false);
    if (FEmpty || DisplayMode() == dmOverview) {
        if (DisplayMode() != dmPreview) {
            const Color32 color = HexToColor32(
                ReadConfigValue(QStringLiteral("color_image"), QStringLiteral("gui")), 0x80ADCAFFu);
            PaintPlaceholder(buffer, PlaceholderCaption(), color);
        }
        return;
    }
    UpdateWarnings();
    const QRect r = GetScreenRect();
    const Bitmap32& full = FCache.FullBitmap;
    const double w = WidthMM(), h = HeightMM();
    // nothing to draw into or from (the older code divided by these)
    if (full.empty() || r.width() <= 0 || r.height() <= 0 || w <= 0 || h <= 0)
        return;
    const double ca = double(full.width()) / full.height();
    const double ba = double(r.width()) / r.height();
    QRect source;
    double dw, dh;
    if (FSettings.FitWhole) {
        source = full.boundsRect();
        if (ca >= ba) {
            dw = w;
            dh = w / ca;
        } else {
            dw = h * ca;
            dh = h;
        }
    } else {
        if (ca >= ba) {
            const int sw = std::max(1, RoundHalfEvenToInt(ba * full.height()));
            source = QRect((full.width() - sw) / 2, 0, sw, full.height());
        } else {
            const int sh = std::max(1, RoundHalfEvenToInt(full.width() / ba));
            source = QRect(0, (full.height() - sh) / 2, full.width(), sh);
        }
        dw = w;
        dh = h;
    }
    prepareDrawBitmap(source);
    const Bitmap32& picture = DrawPicture();
    if (picture.empty())
        return;

    QRect clip = buffer.boundsRect();
    if (ImageView* view = Collection() ? Collection()->View() : nullptr)
        if (!view->PaintRect().isEmpty())
            clip &= view->PaintRect();
    // the area the double page allows its objects (a cover's flaps, a single first page)
    if (const TFBSinglePage* page = KeyStore() ? KeyStore()->Page : nullptr;
        page && page->DoublePage) {
        QRect allowed;
        page->DoublePage->GetObjectScreenRect(this, allowed);
        if (!allowed.isEmpty())
            clip &= allowed;
    }
    clip &= GetBoundingRect();
    if (clip.isEmpty())
        return;
    const QPointF centre = QRectF(r).center();
    const QTransform transform = QTransform::fromTranslate(-dw / 2, -dh / 2)
        * QTransform::fromScale(r.width() / w, r.height() / h) * QTransform().rotate(-Rotation())
        * QTransform::fromTranslate(centre.x(), centre.y());
    PaintOnBitmapPart(buffer, clip, [&](QPainter& painter) {
        painter.setClipRect(clip);
        painter.setTransform(transform, true);
        painter.setClipRect(QRectF(0, 0, dw, dh), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, dw, dh), picture.image(), QRectF(source));
    });
    if (!Handles())
        PaintWarningBadge(buffer);
}

// ---- content ---------------------------------------------------------------------------------

void TFBImageObject::AssignFile(const QString& text)
{
    TFBObjectIni* keys = KeyStore();
    if (text.isEmpty() || !keys)
        return;
    // "photo|fit": the option is the known last field, so a file name holding "|" stays whole
    QString file = text;
    QString option;
    const qsizetype bar = text.lastIndexOf(u'|');
    if (bar >= 0 && text.mid(bar + 1).compare(QLatin1String("fit"), Qt::CaseInsensitive) == 0) {
        file = text.left(bar);
        option = text.mid(bar + 1);
    } else if (bar == text.size() - 1) {
        file = text.left(bar);
    }
    const QString source
        = file.startsWith(u'{') ? ExpandToNativePath(file) : GivenPathToNative(file);
    const QString target = fileName(QStringLiteral(".image"));
    // The copy goes to a temporary name first: the file given may be one of this object's
    // own files, and a failed copy must not cost the photo it replaces.
    QTemporaryFile temporary(QFileInfo(target).absolutePath() + QStringLiteral("/assign-XXXXXX"));
    if (!temporary.open())
        return;
    temporary.close();
    if (!CopyFileHook()(source, temporary.fileName())) {
        DebugLog(QStringLiteral("AssignFile: \"%1\" could not be copied").arg(source));
        return;
    }
    freeRaw();
    keys->DeleteFiles();
    keys->SetValue("data", QByteArray());
    keys->SetValue("source", QByteArray());
    // the cached pictures went with the files: a new photo has settings of its own to write
    keys->DeleteKey("cache");
    if (!QFile::rename(temporary.fileName(), target)) {
        DebugLog(QStringLiteral("AssignFile: \"%1\" could not be put in place").arg(target));
        return;
    }
    temporary.setAutoRemove(false);
    QFile::setPermissions(
        target, QFile::permissions(target) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
    keys->SetValueUtf8("source", file);
    LoadFromIni(QStringLiteral("assign;") + option);
}

bool TFBImageObject::PasteBitmap(const Bitmap32& bitmap)
{
    QTemporaryFile temporary(
        temporaryFolder() + QStringLiteral("/paste_from_clipboard-XXXXXX.jpg"));
    if (!temporary.open())
        return false;
    temporary.close();
    try {
        SaveBitmap32AsJpeg(bitmap, temporary.fileName(), 90);
    } catch (...) {
        return false;
    }
    AssignFile(temporary.fileName());
    return true;
}

void TFBImageObject::CopyContent()
{
    Bitmap32 bitmap;
    if (!LoadRawBitmap(&bitmap) || bitmap.empty())
        return;
    TFBImageProperties copy;
    CloneImageProperties(copy, FSettings);
    copy.MaskFrame.Resolution = 300;
    copy.MaskFrame.ScaleFactor = 1.0f;
    // The visible part is measured in oriented pixels: turn the photo first, then cut.
    ApplyOrientation(bitmap, copy.Orientation);
    const QRect part = GetDrawGeometry().SourceRect.toQRect().intersected(bitmap.boundsRect());
    if (part.isEmpty())
        return;
    Bitmap32 cut(part.width(), part.height());
    for (int y = 0; y < part.height(); ++y)
        std::copy_n(bitmap.scanLine(part.top() + y) + part.left(), part.width(), cut.scanLine(y));
    copy.MaskRect = TRect::fromQRect(cut.boundsRect());
    ApplyImageProperties(cut, copy, pfNoOrientation);
    for (int y = 0; y < cut.height(); ++y) {
        Color32* row = cut.scanLine(y);
        for (int x = 0; x < cut.width(); ++x)
            row[x] = blendPixel(row[x], 0xFFFFFFFFu, 255) | 0xFF000000u;
    }
    FreeEffectResources(copy.MaskFrame);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(cut.image().convertToFormat(QImage::Format_RGB32));
}

void TFBImageObject::PasteContent()
{
    // From the bytes the clipboard's owner offers, through our decoder and its rules; decoded
    // off the GUI thread with Cancel, as opening a file is, where a large or crafted picture
    // held the windows for seconds; one that cannot be pasted says why.
    const ClipboardPictureOffer offer = TakeClipboardPictureOffer();
    if (offer.empty())
        return;
    Bitmap32 picture;
    std::exception_ptr failure;
    const auto decode = [&](std::atomic<bool>& stop) {
        const DecodeWatch::Scope watched([&stop] { return !stop.load(); });
        try {
            picture = DecodeClipboardPictureOffer(offer);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    TFBEdit* edit = Edit();
    if (edit && edit->DecodeOffGuiThread) {
        if (!edit->DecodeOffGuiThread(decode))
            return;
    } else {
        std::atomic<bool> stop{false};
        decode(stop);
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("PasteContent: ") + QString::fromUtf8(error.what()));
        } catch (...) {
        }
        if (!IsDecodeStopped(failure) && edit && edit->PictureRefused)
            edit->PictureRefused(QString(), failure);
        return;
    }
    if (!picture.empty())
        PasteBitmap(picture);
}

// ---- setters and commands ----------------------------------------------------------------------

void TFBImageObject::SetAutoCorrection(int value)
{
    FSettings.AutoCorrection = std::uint8_t(std::clamp(value, 0, 255));
    Rebuild(RebuildFlag::AdjustedPicture);
}

void TFBImageObject::SetBrightness(int value)
{
    FSettings.Brightness = std::clamp(value, -100, 100);
    Rebuild(RebuildFlag::AdjustedPicture);
}

void TFBImageObject::SetSharpness(int value)
{
    FSettings.Sharpness = std::clamp(value, 0, 10);
    Rebuild(RebuildFlag::AdjustedPicture);
}

void TFBImageObject::SetFitWhole(bool fit)
{
    FSettings.FitWhole = fit;
    Rebuild(RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture);
}

void TFBImageObject::SetMaskFrame(const TMaskFrameData& data)
{
    TMaskFrameData& effect = FSettings.MaskFrame;
    FreeEffectResources(effect);
    effect.Kind = data.Kind;
    effect.UseColor = data.UseColor;
    effect.FrameWidth = data.FrameWidth;
    effect.Color = data.Color;
    effect.EffectName = data.EffectName;
    Rebuild(RebuildFlag::NeverReload | RebuildFlag::Effect);
}

void TFBImageObject::Mirror(int bits)
{
    const int ow = FSettings.OrientedWidth, oh = FSettings.OrientedHeight;
    TRect& c = FSettings.CropRect;
    if (!cropIsSet(c))
        c = Rect(0, 0, ow, oh);
    QString o = FSettings.Orientation;
    if (o.size() != 4)
        o = QStringLiteral("0123");
    if (bits & 1) {
        std::swap(o[1], o[3]);
        c = Rect(ow - c.Right, c.Top, ow - c.Left, c.Bottom);
    }
    if (bits & 2) {
        std::swap(o[0], o[2]);
        c = Rect(c.Left, oh - c.Bottom, c.Right, oh - c.Top);
    }
    FSettings.Orientation = o;
    Rebuild(RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture);
}

void TFBImageObject::Rotate(int kind)
{
    int& ow = FSettings.OrientedWidth;
    int& oh = FSettings.OrientedHeight;
    TRect& c = FSettings.CropRect;
    if (!cropIsSet(c))
        c = Rect(0, 0, ow, oh);
    QString o = FSettings.Orientation;
    if (o.size() != 4)
        o = QStringLiteral("0123");
    switch (kind) {
    case 1:
        o = o.mid(1) + o.left(1);
        c = Rect(c.Top, ow - c.Right, c.Bottom, ow - c.Left);
        std::swap(ow, oh);
        break;
    case 2:
        o = o.mid(2) + o.left(2);
        c = Rect(ow - c.Right, oh - c.Bottom, ow - c.Left, oh - c.Top);
        break;
    case 3:
        o = o.right(1) + o.left(3);
        c = Rect(oh - c.Bottom, c.Left, oh - c.Top, c.Right);
        std::swap(ow, oh);
        break;
    default:
        return;
    }
    FSettings.Orientation = o;
    Rebuild(RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture);
}

void TFBImageObject::SwapImages(TFBImageObject& other)
{
    TFBObjectIni* a = KeyStore();
    TFBObjectIni* b = other.KeyStore();
    if (!a || !b || a == b)
        return;
    // the hourglass shows until both photos are loaded, also when a load fails
    struct WaitCursor {
        WaitCursor()
        {
            if (qGuiApp)
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        ~WaitCursor()
        {
            if (qGuiApp)
                QGuiApplication::restoreOverrideCursor();
        }
    } wait;
    const QString idA = a->Id, idB = b->Id;
    const bool hadA = !a->GetValue("data").isEmpty();
    const bool hadB = !b->GetValue("data").isEmpty();
    const QString sourceA = a->GetValueUtf8("source");
    const QString sourceB = b->GetValueUtf8("source");
    freeRaw();
    other.freeRaw();
    // Each object takes the other's id and so its photo files; its data becomes the other
    // photo's source, which MakeDataLocal turns back into "{home}\<id>". A photo without
    // a known source keeps "{home}\<id>" at once: an empty data would empty the frame and
    // delete the photo's files on the reload.
    auto take = [](TFBObjectIni* keys, const QString& newId, bool had, const QString& source) {
        keys->Id = newId;
        if (!had)
            keys->SetValue("data", QByteArray());
        else
            keys->SetValueUtf8(
                "data", source.isEmpty() ? QStringLiteral("{home}\\") + newId : source);
        keys->SetValueUtf8("source", source);
    };
    take(a, idB, hadB, sourceB);
    take(b, idA, hadA, sourceA);
    LoadFromIni(QStringLiteral("assign;clearcache"));
    other.LoadFromIni(QStringLiteral("assign;clearcache"));
}

void TFBImageObject::ApplyEdit(
    const Bitmap32& bitmap, const TFBImageProperties& settings, bool withUndo)
{
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    // a step that began is ended also when the save below fails (the document's Begin
    // ends a step that did not begin itself)
    struct UndoGuard {
        TFBUndoHooks* hooks = nullptr;
        ~UndoGuard()
        {
            if (hooks && hooks->End)
                hooks->End(0);
        }
    } guard;
    if (withUndo && Edit() && Edit()->UndoHooks.Begin
        && Edit()->UndoHooks.Begin(UndoType::ImageAssign)) {
        guard.hooks = &Edit()->UndoHooks;
        // the object as it is now goes into the step (form 2: one object by its id)
        if (guard.hooks->Record)
            guard.hooks->Record(2, keys->Id);
    }
    std::uint16_t flags
        = RebuildFlag::ScreenPicture | RebuildFlag::AdjustedPicture | RebuildFlag::Effect;
    TFBImageProperties next;
    CloneImageProperties(next, settings);
    if (settings.SourceChanged) {
        const bool wasEmpty = FEmpty;
        // A failed write is an I/O error the editor reports as a failed save (it was
        // reported as out of memory); the object and its files stay as they were.
        SaveBitmap32AsJpeg(
            bitmap, fileName(wasEmpty ? QStringLiteral(".image") : QStringLiteral(".imagex")), 90);
        if (wasEmpty)
            keys->SetValueUtf8("data", QStringLiteral("{home}\\") + keys->Id);
        FEmpty = false;
        flags |= RebuildFlag::ReloadRaw;
    }
    FreeEffectResources(FSettings.MaskFrame);
    CloneImageProperties(FSettings, next);
    FSettings.SourceChanged = false;
    Rebuild(flags);
    FEmpty = FCache.FullBitmap.empty() && FCache.FilteredBitmap.empty();
}

} // namespace albumen
