/*
 * Shows the background of an album page: finds its picture or drawing, loads it through one of
 * three renderers and paints it below the grid and the warning badge. LoadFromIni is the hub: it
 * copies the type, data and alignment keys into the object, picks the renderer by type or by the
 * file's first bytes, and lets it load. The renderers read those fields back from the object, so
 * the fields must be set first. AssignFile and Reset write keys and then load again, while Mirror
 * reloads only when the halves of a double page swap. A user picture that cannot be shown sets a
 * flag, which Paint turns into a caption and LoadFromIni into an integrity warning.
 */
#include "document/objects/FBBackgroundObject.h"

#include "document/PageUnits.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/script/ZTScript.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/bitmap/Resampler.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageView.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace albumen {

namespace {

// What a paint may touch: the view's paint rectangle (a drag repaints only what moved, and
// the rest of the buffer already holds the finished picture).
QRect paintClip(const TFBLayoutObject& object, const Bitmap32& buffer)
{
    // An empty paint rectangle sets no limit, so the whole buffer may then be painted.
    QRect clip = buffer.boundsRect();
    if (const ImageView* view = object.Collection() ? object.Collection()->View() : nullptr)
        if (!view->PaintRect().isEmpty())
            clip &= view->PaintRect();
    return clip;
}

// The silent end of a load that cannot find its picture: the object's load answers false.
struct SilentAbort {};

// Only these two types are looked up through ResolveLibraryPicture, with its link file and
// shared-name fallbacks.
bool isLibraryType(const QString& type)
{
    return type.compare(QLatin1String("lib"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("customlib"), Qt::CaseInsensitive) == 0;
}

// The two extra types count as library pictures too, but the bitmap renderer looks for them under
// their exact name only.
bool isAnyLibraryType(const QString& type)
{
    static const QStringList types = {QStringLiteral("lib"), QStringLiteral("customlib"),
        QStringLiteral("extralib"), QStringLiteral("customextralib")};
    return types.contains(type, Qt::CaseInsensitive);
}

// The native name of an existing file, also when its case differs; empty when none.
QString existingFile(const QString& native)
{
    if (QFileInfo(native).isFile())
        return native;
    // The search that ignores case runs only after the exact name has failed.
    const QString found = FindPathIgnoringCase(native);
    return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

QString existingFolder(const QString& native)
{
    if (QFileInfo(native).isDir())
        return native;
    const QString found = FindPathIgnoringCase(native);
    return !found.isEmpty() && QFileInfo(found).isDir() ? found : QString();
}

// The file name cut at its last "_"; empty when it holds none.
QString withoutVariant(const QString& fileName)
{
    // "oak_2" gives "oak" and "a_b_c" gives "a_b", because only the last underscore counts.
    const qsizetype underscore = fileName.lastIndexOf(u'_');
    return underscore < 0 ? QString() : fileName.left(underscore);
}

// The picture's pixel size from its header (any format our readers take).
QSize pictureSize(const QString& native)
{
    // A failure of any kind gives a default QSize, whose sides are -1, so callers must test for
    // sides above zero before they divide.
    try {
        const PictureSource source(native);
        if (source.read(0, 2) == QByteArrayLiteral("\xFF\xD8")) {
            const JpegInfo info = readJpegInfo(source);
            return {info.width, info.height};
        }
        return ImageSizeOfSource(source);
    } catch (...) {
        return {};
    }
}

} // namespace

// Tries the name itself first, then the folder's link file if there is one, and last the name
// without its variant. For "wood\oak_2" that is "wood\oak_2.image", then "oak_2.image" and
// "oak.image" in the linked folder, or "wood\oak.image" when there is no link. The result is empty
// when nothing is found.
QString ResolveLibraryPicture(const QString& name)
{
    if (name.isEmpty())
        return {};
    auto imageOf = [](const QString& base) {
        return existingFile(ExpandToNativePath(base + QStringLiteral(".image")));
    };
    QString found = imageOf(name);
    if (!found.isEmpty())
        return found;
    // Without a separator this is -1, so the folder is empty and mid(0) below keeps the whole
    // name.
    const qsizetype slash = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    const QString folder = slash >= 0 ? name.left(slash) : QString();
    const QString fileName = name.mid(slash + 1);
    const QString link = folder.isEmpty()
        ? QString()
        : existingFile(ExpandToNativePath(folder + QStringLiteral("\\link")));
    // Once a link file exists it decides the rest: each path in this block returns, and the shared
    // name is not tried in the folder that holds the link.
    if (!link.isEmpty()) {
        // The link names the folder that really holds the pictures; blanks and line ends
        // around it are no part of the name, and a folder that is not there finds nothing.
        const QString target = FromAnsi(FileToString(link)).trimmed();
        if (target.isEmpty())
            return {};
        const QString linked = existingFolder(ExpandToNativePath(target));
        if (linked.isEmpty())
            return {};
        found = existingFile(linked + u'/' + fileName + QStringLiteral(".image"));
        if (!found.isEmpty())
            return found;
        const QString common = withoutVariant(fileName);
        return common.isEmpty() ? QString()
                                : existingFile(linked + u'/' + common + QStringLiteral(".image"));
    }
    const QString common = withoutVariant(fileName);
    if (common.isEmpty())
        return {};
    // The cut at slash + 1 keeps the separator, so the shared name is looked up in the same
    // folder.
    return imageOf(slash >= 0 ? name.left(slash + 1) + common : common);
}

// Judges by content, since every picture here has the extension ".image". A file that is missing
// or cannot be opened is Other, and so is a PNG, which LoadFromIni then shows as a white page
// unless it is the user's own picture.
BackgroundFileKind SniffBackgroundFile(const QString& nativeFileName)
{
    QFile file(nativeFileName);
    if (nativeFileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return BackgroundFileKind::Other;
    QByteArray head = file.read(512);
    if (head.startsWith("\xFF\xD8"))
        return BackgroundFileKind::Jpeg;
    // A byte order mark and leading blanks may stand before the markup and would make the
    // comparison below fail.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    if (head.startsWith("<?xml") || head.startsWith("<svg"))
        return BackgroundFileKind::Vector;
    return BackgroundFileKind::Other;
}

// ---- renderers -------------------------------------------------------------------------------

TFBBackgroundRendererBase::TFBBackgroundRendererBase(TFBBackgroundObject* background)
    : FKeyStore(background->KeyStore()),
      FBackground(background)
{
}

TFBBackgroundRendererBase::~TFBBackgroundRendererBase() = default;

// Plain white over the object. It serves backgrounds of no known file kind, and the object's Paint
// also uses it when the picture was refused or there is no renderer.
void TFBBackgroundRendererBase::Paint(Bitmap32& buffer)
{
    buffer.fillRect(FBackground->GetScreenRect() & paintClip(*FBackground, buffer), 0xFFFFFFFFu);
}

TFBBackgroundRendererBmp::TFBBackgroundRendererBmp(TFBBackgroundObject* background)
    : TFBBackgroundRendererBase(background),
      FCache(1, QString(), 90)
{
}

// Fills FBitmap from a library file, the cache or the book's copy, then cuts out the half for a
// split picture, and applies the mirroring last. SilentAbort leaves through LoadFromIni, which
// catches it and answers false.
void TFBBackgroundRendererBmp::Load(const QString& argument)
{
    const QString id = FKeyStore ? FKeyStore->Id : QString();
    const QString cacheFile = ExpandToNativePath(QStringLiteral("{home}\\") + id + ".cac");
    FCache.FileName = cacheFile;
    if (argument == QLatin1String("clearcache")) {
        FCache.FullBitmap.setSize(0, 0);
        FCache.FilteredBitmap.setSize(0, 0);
    }
    const QString type = FBackground->Type();
    QString name = FBackground->Data();
    // An absent, blank or "0" key means not split; other values, such as "1" and "3", mean split.
    FBackground->SetSplit(FKeyStore && FKeyStore->GetValue("split").trimmed() != "0"
        && !FKeyStore->GetValue("split").trimmed().isEmpty());
    // With no name there is nothing to load. The bitmap of a new renderer is still empty, and
    // Paint then draws nothing.
    if (name.isEmpty())
        return;
    FBitmap = Bitmap32();
    if (isAnyLibraryType(type)) {
        const QString file = isLibraryType(type)
            ? ResolveLibraryPicture(name)
            : existingFile(ExpandToNativePath(name + QStringLiteral(".image")));
        const QRect screen = FBackground->GetScreenRect();
        if (file.isEmpty() || !LoadBitmapFile(file, FBitmap, screen.width(), screen.height()))
            throw SilentAbort();
    } else {
        // the user's picture, whatever its format, was put into the cache when it was chosen
        bool cached = false;
        // An unreadable cache counts as a miss, not as a failed load, because the picture can
        // still be made from the book's copy.
        try {
            FCache.Open(cacheFile);
            cached = FCache.LoadBitmap(QStringLiteral("FULL"), QString())
                && !FCache.FullBitmap.empty();
        } catch (...) {
        }
        if (cached) {
            FBitmap = FCache.FullBitmap;
        } else {
            // No cached picture (a book of another version, or a picture that could not be
            // shown when it was chosen): made from the book's copy of the picture. One that
            // cannot be shown is said on the page and listed by the pre-order check, where the
            // page showed nothing and the order failed without a reason.
            const QString file = ExpandToNativePath(name + QStringLiteral(".image"));
            if (!pagePictureFromFile(file)) {
                FBackground->SetPictureRefused(true);
                throw SilentAbort();
            }
            // Stored before the half is cut and the flips are made. Those steps run on every load,
            // so a cached result of them would be cut and mirrored a second time.
            FCache.FullBitmap = FBitmap;
            try {
                FCache.Save();
            } catch (...) {
                // made again on the next showing
            }
        }
    }
    // one half of a picture that spans the double page
    const TFBSinglePage* page = FKeyStore ? FKeyStore->Page : nullptr;
    const QByteArray split = FKeyStore ? FKeyStore->GetValue("split").trimmed() : QByteArray();
    // Split "1" takes the left end of the picture and "3" the right end, each as wide as the
    // page's proportions ask. For a square page and a picture of 4000 x 2000, w is 2000, so "1"
    // copies columns 0 to 1999 and "3" columns 2000 to 3999.
    if (page && page->Height > 0 && (split == "1" || split == "3") && !FBitmap.empty()) {
        const double aspect = double(page->Width) / page->Height;
        // a page wider than half the picture keeps all of it (the older code cut past
        // the picture's edge)
        const int w = std::clamp(RoundHalfEvenToInt(FBitmap.height() * aspect), 1, FBitmap.width());
        const int left = split == "1" ? 0 : FBitmap.width() - w;
        Bitmap32 part(w, FBitmap.height());
        for (int y = 0; y < FBitmap.height(); ++y)
            std::copy_n(FBitmap.scanLine(y) + left, w, part.scanLine(y));
        FBitmap = std::move(part);
    }
    // Bit 1 mirrors left-right and bit 2 top-bottom. This must follow the cut: flipping the whole
    // picture first would bring the other half to this page.
    const int alignment = FBackground->Alignment();
    if (alignment & 2)
        FBitmap.flipVertical();
    if (alignment & 1)
        FBitmap.flipHorizontal();
    FBitmap.setDrawMode(DrawMode::Opaque);
    FBitmap.setStretchFilter(StretchFilter::Linear);
}

// Makes a bitmap of exactly the page's pixel size from the stored clip of the picture. Without a
// page there is no size to aim at, and the answer is false. A failure while reading or decoding
// also leaves FBitmap empty and answers false, which Load turns into a refused picture.
bool TFBBackgroundRendererBmp::pagePictureFromFile(const QString& file)
{
    const TFBSinglePage* page = FKeyStore ? FKeyStore->Page : nullptr;
    if (!page || !QFileInfo(file).isFile())
        return false;
    const QByteArray split = FKeyStore->GetValue("split").trimmed();
    const bool both = split == "1" || split == "3";
    // A split picture is made as wide as the whole double page, because Load cuts this page's half
    // out of it afterwards.
    QSize pixels(
        both && page->DoublePage ? page->DoublePage->GetWidthPixels() : page->GetWidthPixels(),
        page->GetHeightPixels());
    pixels = pixels.expandedTo(QSize(1, 1));
    try {
        const QSize size = ImageSizeOfFile(file);
        if (size.isEmpty())
            throw ImageFileError("the picture holds no size");
        QRect clip(QPoint(0, 0), size);
        // The clip is "left;top;right;bottom" in pixels of the full-size picture, with right and
        // bottom just outside it. "100;50;1100;850" is 1000 x 800 pixels. If a field is no number
        // or the sides are reversed, the whole picture is used.
        const QString stored = FKeyStore->GetValueUtf8("clip");
        int fields[4];
        bool complete = true;
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            fields[i] = GetToken(i + 1, stored, u';').trimmed().toInt(&ok);
            complete = complete && ok;
        }
        if (complete && fields[2] > fields[0] && fields[3] > fields[1])
            clip = QRect(QPoint(fields[0], fields[1]), QPoint(fields[2] - 1, fields[3] - 1))
                       .intersected(clip);
        // A clip that lies wholly outside the picture leaves nothing after the intersection, and
        // the whole picture takes its place.
        if (clip.isEmpty())
            clip = QRect(QPoint(0, 0), size);
        // decoded only as large as the page needs: the part shown covers the page's pixels
        const QSize wanted(int(std::ceil(double(size.width()) * pixels.width() / clip.width())),
            int(std::ceil(double(size.height()) * pixels.height() / clip.height())));
        const DecodeMemory::Holding holding;
        const Bitmap32 picture = DecodeImageFile(file, ImageKind::Unknown, wanted);
        // The clip is given for the full size, so it is scaled by the size the decoder really
        // delivered. With a picture 6000 wide, a clip from 1000 to 4000 and a page of 1500 pixels,
        // the wanted width is 3000. If the decoder delivers that, fx is 0.5 and the part runs from
        // column 500 to 1999. The outward rounding keeps pixels that are only partly covered.
        const double fx = double(picture.width()) / size.width();
        const double fy = double(picture.height()) / size.height();
        const QRect part = QRect(QPoint(int(clip.left() * fx), int(clip.top() * fy)),
            QPoint(int(std::ceil((clip.right() + 1) * fx)) - 1,
                int(std::ceil((clip.bottom() + 1) * fy)) - 1))
                               .intersected(picture.boundsRect());
        if (part.isEmpty())
            throw ImageFileError("empty picture");
        // Both directions are scaled on their own to fill the page, so the clip's proportions
        // decide whether the picture looks stretched.
        FBitmap = Bitmap32(pixels.width(), pixels.height());
        resampleInto(picture, part, pixels, QRect(QPoint(0, 0), pixels), StretchFilter::Linear,
            FBitmap.bits(), FBitmap.width());
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Background picture \"%1\": %2")
                     .arg(file, QString::fromLocal8Bit(e.what())));
    } catch (...) {
    }
    FBitmap = Bitmap32();
    return false;
}

void TFBBackgroundRendererBmp::Paint(Bitmap32& buffer)
{
    if (FBitmap.empty())
        return;
    // The picture is placed by the object's rectangle but cut at the page's, so a part that
    // reaches beyond the page is not painted.
    const QRect clip = FBackground->PageScreenRect() & paintClip(*FBackground, buffer);
    const StretchFilter own = FBitmap.stretchFilter();
    // The overview draws with Lanczos. The bitmap's own filter is put back after drawing, so the
    // change lasts for this paint only.
    if (FBackground->DisplayMode() == dmOverview)
        FBitmap.setStretchFilter(StretchFilter::Lanczos);
    FBitmap.drawTo(buffer, FBackground->GetScreenRect(), FBitmap.boundsRect(), clip);
    FBitmap.setStretchFilter(own);
}

// Turns only the bitmap in memory; the object's Mirror records the alignment bit, from which the
// next load repeats the flip.
void TFBBackgroundRendererBmp::MirrorHorizontal()
{
    FBitmap.flipHorizontal();
}

void TFBBackgroundRendererBmp::MirrorVertical()
{
    FBitmap.flipVertical();
}

TFBBackgroundRendererVector::TFBBackgroundRendererVector(TFBBackgroundObject* background)
    : TFBBackgroundRendererBase(background)
{
}

// Takes the compact cache when it can be read and returns at once, without setting the script
// properties. Otherwise it loads the drawing and writes a new cache.
void TFBBackgroundRendererVector::Load(const QString& argument)
{
    Q_UNUSED(argument);
    const QString id = FKeyStore ? FKeyStore->Id : QString();
    const QString cacheFile = ExpandToNativePath(QStringLiteral("{home}\\") + id + ".cac");
    FDocument.Clear();
    if (QFileInfo::exists(cacheFile)) {
        try {
            FDocument.LoadCompactFromFile(cacheFile);
            return;
        } catch (...) {
            // a broken cache is made again from the drawing
            FDocument.Clear();
        }
    }
    QString file = isLibraryType(FBackground->Type()) ? ResolveLibraryPicture(FBackground->Data())
                                                      : QString();
    // Reached by the types without a library lookup and by library names that were not found. A
    // file that cannot be loaded makes LoadFromFile fail, and LoadFromIni then answers false.
    if (file.isEmpty())
        file = ExpandToNativePath(FBackground->Data() + QStringLiteral(".image"));
    // The drawing's scripts ask where it stands.
    if (TFBEdit* edit = FBackground->Edit(); edit && edit->ScriptEngine) {
        const TFBSinglePage* page = FKeyStore ? FKeyStore->Page : nullptr;
        const TFBDoublePage* doublePage = page ? page->DoublePage : nullptr;
        TZTHashList& properties = edit->ScriptEngine->Properties;
        // The index is -1 when the page belongs to no double page; the part is 1 on a right page
        // and 0 otherwise.
        properties.SetValue(QStringLiteral("doublepageindex"),
            doublePage ? edit->IndexOfDoublePage(doublePage) : -1);
        properties.SetValue(QStringLiteral("doublepagepart"), page && page->IsRight() ? 1 : 0);
        properties.SetValue(
            QStringLiteral("doublepagetype"), doublePage ? int(doublePage->Kind) : 0);
    }
    FDocument.LoadFromFile(file);
    // The drawing is already loaded, so a cache that cannot be written is only logged.
    try {
        FDocument.SaveCompactToFile(cacheFile);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Background drawing cache \"%1\": %2")
                     .arg(cacheFile, QString::fromLocal8Bit(e.what())));
    }
}

void TFBBackgroundRendererVector::Paint(Bitmap32& buffer)
{
    if (FDocument.IsEmpty())
        return;
    const QRect r = FBackground->GetScreenRect();
    if (r.isEmpty() || FDocument.Width <= 0 || FDocument.Height <= 0)
        return;
    // White is filled and the drawing rendered inside this one rectangle, so neither touches what
    // lies outside the page or outside the area being repainted.
    const QRect clip = r & FBackground->PageScreenRect() & paintClip(*FBackground, buffer);
    if (clip.isEmpty())
        return;
    // a vector background is opaque: white under the drawing
    buffer.fillRect(clip, 0xFFFFFFFFu);
    PaintOnBitmapPart(buffer, clip, [&](QPainter& painter) {
        painter.setClipRect(clip);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Moves the origin to the object's corner, then scales drawing units to pixels: a drawing
        // 400 units wide on 800 pixels is scaled by 2. The two directions have separate factors,
        // so the drawing fills the rectangle.
        painter.translate(r.left(), r.top());
        painter.scale(r.width() / FDocument.Width, r.height() / FDocument.Height);
        const_cast<TSVGImage&>(FDocument).Render(painter);
    });
}

// ---- the object ------------------------------------------------------------------------------

TFBBackgroundObject::TFBBackgroundObject(
    TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore)
    : TFBLayoutObject(edit, displayMode, layers, keyStore)
{
    BadgePlace = 1;
}

TFBBackgroundObject::~TFBBackgroundObject() = default;

bool TFBBackgroundObject::IsUserPicture() const
{
    return FType.compare(QLatin1String("image"), Qt::CaseInsensitive) == 0
        || FType.compare(QLatin1String("customimage"), Qt::CaseInsensitive) == 0;
}

QRect TFBBackgroundObject::PageScreenRect() const
{
    QRect rect;
    if (const TFBSinglePage* page = KeyStore() ? KeyStore()->Page : nullptr)
        page->GetScreenRect(this, rect);
    const ImageView* view = Collection() ? Collection()->View() : nullptr;
    // a page that is not shown on its own (a cover flap) clips nothing
    return rect.isEmpty() && view ? view->BitmapRectRounded() : rect;
}

bool TFBBackgroundObject::HitTest(int x, int y)
{
    const FloatRect r = GetAdjustedLocation();
    // The right and bottom edges do not belong to the object, so where two backgrounds meet, a
    // point on the shared edge hits only one.
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// Empty means that the page still shows its default template. Only the part of Template before the
// first ";" is compared, without regard to case; without a page the answer is false.
bool TFBBackgroundObject::IsEmpty() const
{
    const TFBSinglePage* page = KeyStore() ? KeyStore()->Page : nullptr;
    if (!page)
        return false;
    return GetToken(1, page->Template, u';').compare(page->DefaultTemplate, Qt::CaseInsensitive)
        == 0;
}

QString TFBBackgroundObject::GetStatusText() const
{
    return QStringLiteral(" ; ; ;");
}

bool TFBBackgroundObject::IsDoublePage() const
{
    return KeyStore() && KeyStore()->GetValue("double").trimmed() == "1";
}

// Fills in only keys that are still empty, so values already stored survive. A background with
// "single" set to "0" spans both pages and gets split "3" on a right page and "1" on a left one;
// without that key it gets "0".
void TFBBackgroundObject::MakeDataLocal()
{
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    if (keys->GetValue("split").isEmpty()) {
        QByteArray split = "0";
        if (keys->HasKey("single") && keys->GetValue("single").trimmed() == "0")
            split = keys->Page && keys->Page->IsRight() ? "3" : "1";
        keys->SetValue("split", split);
    }
    if (keys->GetValue("type").isEmpty())
        keys->SetValue("type", "lib");
    if (keys->GetValue("alignment").isEmpty())
        keys->SetValue("alignment", "0");
}

// Reads the keys again and builds a new renderer each time, so nothing of the former picture is
// carried over. False means that the base load or the picture failed; the object then still holds
// the new type, data and alignment.
bool TFBBackgroundObject::LoadFromIni(const QString& argument)
{
    bool result = TFBLayoutObject::LoadFromIni(argument);
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return false;
    try {
        // Set before the renderer loads, because it asks the object for its type, data and
        // alignment.
        FAlignment = keys->GetInt("alignment", 0);
        FType = keys->GetValueUtf8("type");
        FData = keys->GetValueUtf8("data");
        if (keys->Page)
            keys->Page->Template = FData;
        FRenderer.reset();
        if (IsUserPicture()) {
            // the user's picture is read from the cache whatever its format: sniffing the
            // copy gave PNG, BMP and TIFF pictures a white page
            FRenderer = std::make_unique<TFBBackgroundRendererBmp>(this);
        } else {
            QString file = isLibraryType(FType) ? ResolveLibraryPicture(FData) : QString();
            // Covers the types without a library lookup as well as a lookup that found nothing. If
            // the file is still missing, the empty name is sniffed as Other and the page stays
            // white.
            if (file.isEmpty() && !FData.isEmpty())
                file = existingFile(ExpandToNativePath(FData + QStringLiteral(".image")));
            switch (SniffBackgroundFile(file)) {
            case BackgroundFileKind::Jpeg:
                FRenderer = std::make_unique<TFBBackgroundRendererBmp>(this);
                break;
            case BackgroundFileKind::Vector:
                FRenderer = std::make_unique<TFBBackgroundRendererVector>(this);
                break;
            default:
                FRenderer = std::make_unique<TFBBackgroundRendererBase>(this);
                break;
            }
        }
        // Cleared before the load, because the bitmap renderer sets it again when the picture
        // cannot be shown.
        FPictureRefused = false;
        FRenderer->Load(argument);
        UpdateWarnings();
    } catch (const SilentAbort&) {
        result = false;
    } catch (...) {
        result = false;
    }
    // Runs after failed loads too, so a refused picture gets its warning. The warning is taken
    // back only when the data files exist, since a missing file is an integrity problem of its
    // own.
    if (IsUserPicture()) {
        TFBWarningStates warnings = keys->Warnings;
        if (FPictureRefused)
            warnings.Include(wlIntegrity);
        else if (keys->DataFilesExist())
            warnings.Exclude(wlIntegrity);
        keys->SetWarnings(warnings);
    }
    return result;
}

// Marks a user picture that has too few pixels for its printed size. It acts only for the
// workspace and not for offscreen objects, whose warnings stay as they were.
void TFBBackgroundObject::UpdateWarnings()
{
    TFBObjectIni* keys = KeyStore();
    if (!keys || DisplayMode() != dmWorkspace || Offscreen())
        return;
    TFBWarningStates warnings = keys->Warnings;
    // Both marks are dropped first, so a background that changed from a photo to a library picture
    // does not keep an old one.
    warnings.Exclude(wlLowRes);
    warnings.Exclude(wlBadRes);
    if (IsUserPicture()) {
        const TFBSinglePage* page = keys->Page;
        double w = page ? page->Width : WidthMM();
        // A picture across both pages has to cover the double page's width, so it is measured
        // against that.
        if (IsDoublePage() && page && page->DoublePage)
            w = page->DoublePage->Width;
        const double h = HeightMM();
        const QSize size = pictureSize(ExpandToNativePath(FData + QStringLiteral(".image")));
        // no size to measure against: no warning (the older code divided by zero)
        if (w > 0 && h > 0 && size.width() > 0 && size.height() > 0) {
            // Pixels per inch from pixels and millimetres: 3000 pixels over 254 mm give 3000 *
            // 25.4 / 254 = 300. The weaker direction decides, and a picture gets at most one of
            // the two marks.
            const double ex = size.width() * 25.4 / w;
            const double ey = size.height() * 25.4 / h;
            if (ex < TFBEdit::BadResDpi || ey < TFBEdit::BadResDpi)
                warnings.Include(wlBadRes);
            else if (ex < TFBEdit::MinResDpi || ey < TFBEdit::MinResDpi)
                warnings.Include(wlLowRes);
        }
    }
    keys->SetWarnings(warnings);
}

void TFBBackgroundObject::Paint(Bitmap32& buffer)
{
    // Brought up to date first, because the renderers and the caption are placed by the object's
    // rectangle.
    UpdateGeometry(false);
    if (FPictureRefused) {
        TFBBackgroundRendererBase(this).Paint(buffer);
        DrawCaption(buffer, BackgroundNotShownCaption());
    } else if (FRenderer) {
        FRenderer->Paint(buffer);
    } else {
        TFBBackgroundRendererBase(this).Paint(buffer);
    }
    ImageView* view = Collection() ? Collection()->View() : nullptr;
    auto* grid = dynamic_cast<albumen::GridLayer*>(this->GridLayer);
    if (grid && view && DisplayMode() == dmWorkspace && !Offscreen() && Edit()) {
        const TFBPageGeometry g = Edit()->GetPageGeometry();
        const ViewTransform t = view->Transform();
        // The page's place in millimetres becomes layer pixels and then view pixels. The grid is
        // limited to this area, and it is painted after the background so that it stays visible.
        const QPointF topLeft = t.ToView(QPointF(g.OffsetX * PixelsPerMM, g.OffsetY * PixelsPerMM));
        const QPointF bottomRight = t.ToView(
            QPointF((g.OffsetX + g.Width) * PixelsPerMM, (g.OffsetY + g.Height) * PixelsPerMM));
        const QRect clip = QRectF(topLeft, bottomRight).toAlignedRect() & paintClip(*this, buffer);
        if (!clip.isEmpty())
            grid->PaintInto(buffer, clip);
    }
    // Painted last, so that neither the picture nor the grid covers it.
    PaintWarningBadge(buffer);
}

// Changes only the data key; type, split and alignment stay, so the new name is read under the
// type already stored.
void TFBBackgroundObject::AssignFile(const QString& fileName)
{
    if (!KeyStore())
        return;
    KeyStore()->SetValueUtf8("data", fileName);
    LoadFromIni(QString());
}

// Each bit toggles, so the same call made twice restores the picture. A single page is turned in
// memory without a reload.
void TFBBackgroundObject::Mirror(int bits)
{
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    const bool doublePage = IsDoublePage();
    if (bits & 1) {
        // Mirroring a picture across two pages also swaps its halves: 1 ^ 2 is 3 and 3 ^ 2 is 1.
        // This page then needs the other half, which only a reload can bring, so the bitmap is not
        // flipped here.
        if (doublePage)
            keys->SetValue("split", keys->GetInt("split", 0) ^ 2);
        else if (FRenderer)
            FRenderer->MirrorHorizontal();
        FAlignment ^= 1;
    }
    if (bits & 2) {
        if (FRenderer)
            FRenderer->MirrorVertical();
        FAlignment ^= 2;
    }
    // Must be written before the reload, which reads the alignment back from this key and flips
    // the new half by it.
    keys->SetValue("alignment", FAlignment);
    if (doublePage && (bits & 1))
        LoadFromIni(QString());
    Changed();
}

// Returns the page to its default template: deletes the object's files, clears source, mirroring,
// split and clip, and loads again. That load also copies the default name into the page's
// Template, which IsEmpty compares.
void TFBBackgroundObject::Reset()
{
    TFBObjectIni* keys = KeyStore();
    if (!keys)
        return;
    keys->DeleteFiles();
    keys->SetValue("type", "lib");
    keys->SetValueUtf8("data", keys->Page ? keys->Page->DefaultTemplate : QString());
    keys->SetValue("source", QByteArray());
    keys->SetValue("alignment", "0");
    keys->SetValue("split", "0");
    keys->DeleteKey("double");
    keys->DeleteKey("clip");
    LoadFromIni(QString());
}

} // namespace albumen
