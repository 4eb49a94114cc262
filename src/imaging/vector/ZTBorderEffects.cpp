/*
 * Turns a frame file into a coloured border around a photo. Loading deciphers the drawing's text,
 * parses it through the base engine and refuses a result with nothing to draw. Applying renders
 * the drawing in two marker colours into a mask, and the merge step reads that mask pixel by pixel
 * to clear, recolour or keep the photo. FrameRect, FrameColor and StrokeWidth therefore have to be
 * set between loading and applying. The rest writes frame files in the same layout and reads the
 * shape lists of decorations.
 */
#include "imaging/vector/ZTBorderEffects.h"

#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ChunkMgr.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/text/StringFields.h"
#include "imaging/photo/PictureLoaders.h"
#include "imaging/vector/GdiPlusConventions.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace albumen {

namespace {

// Has to stay the colour OverrideStyle writes as "#FFFF0000", because MergeFrameMask compares
// whole pixels with it.
constexpr std::uint32_t MarkerBand = 0xFFFF0000u; // the frame band
constexpr std::uint32_t MarkerPhoto = 0xFF00FF00u; // where the photo shows

// Text that is not entirely a whole number gives 0: "12" gives 12, but "12.5" and "100px" give 0.
// As a frame size, 0 makes IsUsable refuse the drawing; as a shape type it means a text entry.
int wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

void TZTCustomFrame::LoadFrameFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    TChunkMgr chunks(file);
    char tag[4] = {};
    if (file.read(tag, 4) != 4 || !TChunkMgr::SameId(tag, "FRAM"))
        throw EFrameError(QStringLiteral("\"%1\" is no frame file").arg(fileName));
    if (!chunks.FindChunk("DATA"))
        throw EFrameError(QStringLiteral("\"%1\" holds no frame drawing").arg(fileName));
    QByteArray text;
    QBuffer target(&text);
    target.open(QIODevice::WriteOnly);
    // The DATA chunk's own size limits how much is deciphered; the size field behind "FRAM" plays
    // no part.
    PC1DecryptStream(file, target, chunks.Header.Size, FrameKey);
    target.close();
    // A parse error is turned into EFrameError, so callers get the file's name and have one type
    // to catch for every bad frame.
    try {
        LoadFromText(text);
    } catch (const EMarlixSAX& e) {
        throw EFrameError(QStringLiteral("\"%1\": %2").arg(fileName, e.Message()));
    }
    // A wrong key or a damaged payload must not make a whole photo transparent.
    if (!IsUsable())
        throw EFrameError(QStringLiteral("\"%1\" draws no frame").arg(fileName));
    FileName = fileName;
}

// One object that is both drawable and displayed is enough. The size test also guards the
// divisions by RenderWidth and RenderHeight in Render.
bool TZTCustomFrame::IsUsable() const
{
    if (RenderWidth <= 0 || RenderHeight <= 0)
        return false;
    for (const auto& object : Objects)
        if (object->Drawable && object->Display)
            return true;
    return false;
}

// Handles the "rendering" tag itself and leaves all others to the base engine. A file without that
// tag keeps both sizes at 0 and is refused after loading.
void TZTCustomFrame::StartTag(TMarlixSAX& parser)
{
    if (parser.Token.Name != QLatin1String("rendering")) {
        TSVG_GDI::StartTag(parser);
        return;
    }
    TextMode = 0;
    const TAttributes& attributes = *parser.Token.Attributes;
    for (int i = 0; i < attributes.Count(); ++i) {
        const auto& a = attributes.At(i);
        if (a.Name == QLatin1String("width"))
            RenderWidth = wholeNumber(a.Value);
        else if (a.Name == QLatin1String("height"))
            RenderHeight = wholeNumber(a.Value);
        else if (a.Name == QLatin1String("mode"))
            StrokeMode = a.Value == QLatin1String("stroke");
        // "smoothing" is accepted and changes nothing.
    }
}

// Replaces the drawing's own colours and line widths with the two markers, so the mask holds
// shapes and not artwork.
void TZTCustomFrame::OverrideStyle(
    TSVGObject& object, QString& fill, double& strokeWidth, QString& stroke)
{
    if (StrokeMode) {
        // Only a drawing's own id "1" marks a solid part; a counted id that happens to be
        // "1" must not fill a shape with the band colour.
        const bool solid = object.NamedId && object.Id == QLatin1String("1");
        fill = solid ? QStringLiteral("#FFFF0000") : QStringLiteral("#FF00FF00");
        stroke = QStringLiteral("#FFFF0000");
        // The band is as wide as asked in pixels: undo the pen scale of drawings.
        strokeWidth = StrokeWidth / TSVGObject::PenScale();
    } else {
        // Pass 0 paints the shape red and pass 1 paints a smaller copy green over it; the red left
        // around the edge is the band.
        fill = Pass == 1 ? QStringLiteral("#FF00FF00") : QStringLiteral("#FFFF0000");
        stroke = fill;
        strokeWidth = 0;
    }
}

QRect TZTCustomFrame::GetRenderSize()
{
    return QRect(0, 0, RenderWidth, RenderHeight);
}

void TZTCustomFrame::Render(QPainter& painter)
{
    if (!IsUsable())
        return;
    const double x0 = FrameRect.Left, y0 = FrameRect.Top, x1 = FrameRect.Right,
                 y1 = FrameRect.Bottom;
    const double w = StrokeWidth;
    // Scaling keeps the drawing's point (0, 0) in place, so that point lands on the middle of
    // FrameRect in each pass.
    const QPointF centre((x0 + x1) / 2, (y0 + y1) / 2);
    // Draws the shapes once at the given scale. Pass must be set before the call, as OverrideStyle
    // chooses the colour by it. The transform is reset first, or the second pass would add its
    // translation to the first one's.
    auto pass = [&](double sx, double sy) {
        painter.resetTransform();
        BeginVectorGraphics(painter);
        RebuildPaint();
        DocumentMatrix = QTransform::fromScale(sx, sy);
        painter.translate(centre);
        // The class name is needed: a plain Render(painter) would call this override again without
        // end.
        TSVG_GDI::Render(painter);
    };
    if (StrokeMode) {
        // Half the band lies outside the outline, so the outline shrinks by one band width. With a
        // rectangle 200 wide, w = 10 and RenderWidth = 100 the scale is 190 / 100.5, about 1.89:
        // the outline is about 189 wide and reaches about 199 with its band.
        pass((x1 - x0 - w) / (RenderWidth + 0.5), (y1 - y0 - w) / (RenderHeight + 0.5));
        return;
    }
    Pass = 0;
    pass((x1 - x0) / RenderWidth, (y1 - y0) / RenderHeight);
    Pass = 1;
    // Taking off the band on both sides leaves it w wide all round. With a rectangle 200 wide, w =
    // 10 and RenderWidth = 100 the scales are 2 and 1.8, so red spans 200 and green 180.
    pass((x1 - x0 - 2 * w) / RenderWidth, (y1 - y0 - 2 * w) / RenderHeight);
}

bool TZTCustomFrame::ApplyTo(Bitmap32& bitmap)
{
    if (bitmap.empty() || !IsUsable())
        return false;
    // The mask has the photo's size, so their pixels match one to one in the merge.
    Bitmap32 mask(bitmap.width(), bitmap.height());
    RenderToBitmap(mask);
    MergeFrameMask(bitmap, mask, FrameColor);
    return true;
}

std::unique_ptr<TZTFrame> TZTFrame::CreateFromFile(const QString& fileName)
{
    auto frame = std::make_unique<TZTFrame>();
    frame->LoadFrameFile(fileName);
    return frame;
}

QByteArray PackFrameFile(const QByteArray& drawingXml)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    TChunkMgr chunks(out);
    chunks.WriteBuffer("FRAM", 4);
    chunks.WriteInteger(0); // filled in below; no reader uses it
    chunks.WriteSmallInt(1);
    chunks.WriteBuffer("DATA", 4);
    // The plain length is stored as the chunk's size and LoadFrameFile deciphers just that many
    // bytes, so the cipher has to keep the length.
    chunks.WriteInteger(qint32(drawingXml.size()));
    QByteArray plain = drawingXml;
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    PC1EncryptStream(source, out, plain.size(), FrameKey);
    out.close();
    const qint32 size = qint32(bytes.size());
    // Puts the whole file's length, tag included, into bytes 4 to 7, lowest byte first: 300
    // becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((size >> (8 * i)) & 0xFF);
    return bytes;
}

void MergeFrameMask(Bitmap32& bitmap, const Bitmap32& mask, std::uint32_t frameColor)
{
    // Only the area both images share is touched. The frame colour replaces the pixel with its
    // alpha and is not blended.
    const int width = std::min(bitmap.width(), mask.width());
    const int height = std::min(bitmap.height(), mask.height());
    for (int y = 0; y < height; ++y) {
        const Color32* m = mask.scanLine(y);
        Color32* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (m[x] == 0)
                row[x] = 0;
            else if (m[x] == MarkerBand)
                row[x] = frameColor;
        }
    }
}

bool LoadShapeList(const QString& fileName, TZTMultiShape& list)
{
    const QString folder = QFileInfo(fileName).path() + QLatin1Char('/');
    // The counted list, read no further than any decoration goes.
    const int count
        = std::clamp(IniReadInteger(fileName, QStringLiteral("layers"), QStringLiteral("count")), 0,
            MaximumShapeLayers);
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(IniReadString(fileName, QStringLiteral("layers"), QString::number(i)));
    FreeShapeList(list);
    list.FileName = fileName;
    for (const QString& line : lines) {
        TZTShape shape;
        shape.Type = wholeNumber(GetToken(1, line, QLatin1Char(';')));
        const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
        // Everything after the first ";" with later semicolons kept: "3;leaf;a" gives "leaf;a", so
        // a type 3 text still begins with its picture name.
        const QString rest = semicolon < 0 ? QString() : line.mid(semicolon + 1);
        switch (shape.Type) {
        case 1:
        case 2:
            // The line "1;leaf;0;0;0.5;1" gives "leaf.image" beside the list file, X1 = 0, Y1 = 0,
            // X2 = 0.5 and Y2 = 1.
            shape.PictureFile
                = folder + GetToken(2, line, QLatin1Char(';')) + QStringLiteral(".image");
            shape.X1 = float(TextToFloat(GetToken(3, line, QLatin1Char(';'))));
            shape.Y1 = float(TextToFloat(GetToken(4, line, QLatin1Char(';'))));
            shape.X2 = float(TextToFloat(GetToken(5, line, QLatin1Char(';'))));
            shape.Y2 = float(TextToFloat(GetToken(6, line, QLatin1Char(';'))));
            break;
        case 3:
            shape.PictureFile
                = folder + GetToken(2, line, QLatin1Char(';')) + QStringLiteral(".image");
            shape.Picture = LoadPictureOrNone(shape.PictureFile);
            shape.Text = rest;
            break;
        case 0:
            shape.Text = rest;
            break;
        // An unknown type is still added with its number alone, so positions in the list match
        // those in the file.
        default:
            break;
        }
        list.Shapes.push_back(std::move(shape));
    }
    return true;
}

void FreeShapeList(TZTMultiShape& list)
{
    // FileName is left as it was.
    list.Shapes.clear();
}

// FrameRect is not set here; it depends on the photo and has to be filled in before the frame is
// applied.
TEffectResourceHandle LoadFrameResource(const QString& frameFile, Color32 color, int widthPixels)
{
    auto resource = std::make_shared<TFrameEffectResource>();
    resource->Frame = TZTFrame::CreateFromFile(frameFile);
    resource->Frame->FrameColor = color;
    resource->Frame->StrokeWidth = float(widthPixels);
    return resource;
}

void ApplyFrameFile(Bitmap32& bitmap, const QString& frameFile, const TRect& rect, Color32 color,
    double widthPixels)
{
    // The file is read and deciphered on each call. If that throws, the bitmap has not been
    // touched.
    const std::unique_ptr<TZTFrame> frame = TZTFrame::CreateFromFile(frameFile);
    frame->FrameRect = rect;
    frame->FrameColor = color;
    frame->StrokeWidth = float(widthPixels);
    frame->ApplyTo(bitmap);
}

TEffectResourceHandle LoadShapeListResource(const QString& dataFile)
{
    auto resource = std::make_shared<TShapeListResource>();
    LoadShapeList(dataFile, resource->Shapes);
    return resource;
}

} // namespace albumen
