/*
 * Stores, reads, copies and compares a photo's settings, and turns effect names into files, kinds
 * and loaded resources. WriteImageProperties and ReadImageProperties define one binary record, and
 * the settings files and CloneImageProperties both go through it, so a field added to one must be
 * added to the other at the same place. An effect's kind comes from its ".data" file through
 * GetEffectKind, and LoadEffectResources then chooses its loader by that kind. The default
 * settings and the table of frame functions are single objects shared by the whole program.
 */
#include "imaging/photo/ImageProperties.h"

#include "imaging/vector/ZTBorderEffects.h"
#include "platform/files/SafeFileWriter.h"

#include "foundation/files/ChunkMgr.h"
#include "foundation/files/StreamError.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/ImagingLog.h"
#include "platform/ini/IniFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>

namespace albumen {

namespace {

// The frame engine's own functions, used both as the starting table and to fill the gaps a caller
// of SetFrameEffectServices leaves.
TFrameEffectServices engineServices()
{
    return {LoadFrameResource, LoadShapeListResource, ApplyFrameFile};
}

TFrameEffectServices& frameServices()
{
    // Built on first use, so it does not depend on the order in which other static objects are set
    // up. Replacing it takes no lock; do that before other threads load or draw frames.
    static TFrameEffectServices services = engineServices();
    return services;
}

void writeRect(TChunkMgr& chunks, const TRect& r)
{
    chunks.WriteInteger(r.Left);
    chunks.WriteInteger(r.Top);
    chunks.WriteInteger(r.Right);
    chunks.WriteInteger(r.Bottom);
}

// One statement for each number, because the reads must happen in the order of writeRect; as
// arguments of a single call their order would not be fixed.
TRect readRect(TChunkMgr& chunks)
{
    TRect r;
    r.Left = chunks.ReadInteger();
    r.Top = chunks.ReadInteger();
    r.Right = chunks.ReadInteger();
    r.Bottom = chunks.ReadInteger();
    return r;
}

// Every ini file read here goes through this, so names and values are decoded with the ANSI code
// page, the same one the settings record uses for effect names.
ini::IniFile ansiIni()
{
    return ini::IniFile(ini::IniCodePage{[](const QByteArray& bytes) { return FromAnsi(bytes); },
        [](const QString& text) { return ToAnsi(text); }});
}

} // namespace

// Because the gaps are filled from the engine and not from the table in force, passing an empty
// set puts all three functions back to the engine's.
void SetFrameEffectServices(TFrameEffectServices services)
{
    // What a caller leaves out is done by the frame engine.
    const TFrameEffectServices engine = engineServices();
    if (!services.LoadFrame)
        services.LoadFrame = engine.LoadFrame;
    if (!services.LoadShapes)
        services.LoadShapes = engine.LoadShapes;
    if (!services.ApplyFrame)
        services.ApplyFrame = engine.ApplyFrame;
    frameServices() = std::move(services);
}

const TFrameEffectServices& FrameEffectServices()
{
    return frameServices();
}

// Hands out the object itself, not a copy: a change made through the reference is seen by every
// later caller.
TFBImageProperties& DefaultImageProperties()
{
    static TFBImageProperties defaults;
    return defaults;
}

// Links each stored orientation text to a number of clockwise quarter turns and a flip. Four turns
// with and without a left-right flip cover all eight positions, so the top-bottom bit is not
// needed: that flip equals a left-right flip plus a half turn.
const TRotData RotationTable[8] = {
    {"0123", 0, 0},
    {"3012", 1, 0},
    {"2301", 2, 0},
    {"1230", 3, 0},
    {"0321", 0, 1},
    {"3210", 1, 1},
    {"2103", 2, 1},
    {"1032", 3, 1},
};

// A text that is not in the table, the empty one included, counts as upright: both results stay 0.
void OrientationFromString(const QString& orientation, std::int32_t& rotation, std::int32_t& flip)
{
    rotation = 0;
    flip = 0;
    for (const TRotData& row : RotationTable) {
        if (orientation == QLatin1String(row.Key)) {
            rotation = row.Rotation;
            flip = row.Flip;
            return;
        }
    }
}

// Takes a rectangle on the turned picture back to the picture as it was before ApplyOrientation.
// That function turns and then flips, so here the flip is undone first and the turn after it. The
// width and height used are those of the turned picture.
TRect OrientRect(const TFBImageProperties& properties, const TRect& rect)
{
    const std::int32_t w = properties.OrientedWidth;
    const std::int32_t h = properties.OrientedHeight;
    std::int32_t rotation = 0;
    std::int32_t flip = 0;
    OrientationFromString(properties.Orientation, rotation, flip);
    TRect r = rect;
    if (flip & 1)
        r = Rect(w - r.Right, r.Top, w - r.Left, r.Bottom);
    if (flip & 2)
        r = Rect(r.Left, h - r.Bottom, r.Right, h - r.Top);
    switch (rotation) {
    case 1:
        // Undoes a clockwise quarter turn. On a turned picture 300 wide, the rectangle 10, 20,
        // 110, 220 becomes 20, 190, 220, 290: 100 x 200 turns into 200 x 100.
        r = Rect(r.Top, w - r.Right, r.Bottom, w - r.Left);
        break;
    case 2:
        r = Rect(w - r.Right, h - r.Bottom, w - r.Left, h - r.Top);
        break;
    case 3:
        r = Rect(h - r.Bottom, r.Left, h - r.Top, r.Right);
        break;
    default:
        break;
    }
    return r;
}

TRect GetOrientedCropRect(const TFBImageProperties& properties)
{
    return OrientRect(properties, properties.CropRect);
}

// The device must allow seeking and the record must begin at its position 0, because the header is
// rewritten there. The mask frame's Resolution, ScaleFactor and Resource and the HasTransparency
// flag are not stored.
void WriteImageProperties(QIODevice& stream, const TFBImageProperties& p)
{
    TChunkMgr chunks(stream);
    const auto writeHeader = [&](qint32 size) {
        chunks.WriteBuffer("FLTR", 4);
        chunks.WriteInteger(size);
        chunks.WriteSmallInt(1);
    };
    // Holds the place with size 0, as the length is known only once the variable-length texts are
    // written.
    writeHeader(0);
    chunks.WriteInteger(p.SourceWidth);
    chunks.WriteInteger(p.SourceHeight);
    chunks.WriteInteger(p.OrientedWidth);
    chunks.WriteInteger(p.OrientedHeight);
    chunks.WriteText(p.Orientation.toLatin1());
    chunks.WriteBool(p.FitWhole);
    writeRect(chunks, p.CropRect);
    writeRect(chunks, p.MaskRect);
    writeRect(chunks, p.ReservedRect);
    chunks.WriteSingle(p.ReservedValue);
    for (std::int32_t v : {p.Brightness, p.Contrast, p.GammaX100, p.RedShift, p.GreenShift,
             p.BlueShift, p.HueShift, p.SaturationShift, p.LightnessShift})
        chunks.WriteInteger(v);
    chunks.WriteInteger(p.AutoCorrection);
    chunks.WriteInteger(p.Toning);
    chunks.WriteInteger(p.Sharpness);
    chunks.WriteBool(p.LockAspect);
    chunks.WriteInteger(p.MaskFrame.Kind);
    chunks.WriteText(ToAnsi(p.MaskFrame.EffectName));
    chunks.WriteBool(p.MaskFrame.UseColor);
    chunks.WriteDouble(p.MaskFrame.FrameWidth);
    // Stored as a signed number with the same bits: 0xFF000000 is written as -16777216, and the
    // cast in the reader turns it back.
    chunks.WriteInteger(qint32(p.MaskFrame.Color));
    const qint64 end = stream.pos();
    if (!stream.seek(0))
        throw EWriteError();
    // The size leaves out the header's own 10 bytes (4 for the tag, 4 for the size, 2 for the
    // number after it): a record ending at 210 stores 200.
    writeHeader(qint32(end - 10));
    // Leaves the device behind the record instead of just behind its header.
    if (!stream.seek(end))
        throw EWriteError();
}

// Reads the fields in exactly the order they are written. They go straight into the caller's
// object, so an exception part way leaves those already read changed.
void ReadImageProperties(QIODevice& stream, TFBImageProperties& p)
{
    TChunkMgr chunks(stream);
    char header[10];
    chunks.ReadBuffer(header, 10);
    // Other content is no error: the settings stay as they were. Only the tag is tested; the size
    // and the number after it are read past.
    if (std::memcmp(header, "FLTR", 4) != 0)
        return;
    // The loaded resource belongs to the effect about to be replaced. It is not loaded again here;
    // that takes a call of LoadEffectResources.
    FreeEffectResources(p.MaskFrame);
    p.SourceWidth = chunks.ReadInteger();
    p.SourceHeight = chunks.ReadInteger();
    p.OrientedWidth = chunks.ReadInteger();
    p.OrientedHeight = chunks.ReadInteger();
    p.Orientation = QString::fromLatin1(chunks.ReadText());
    p.FitWhole = chunks.ReadBool();
    p.CropRect = readRect(chunks);
    p.MaskRect = readRect(chunks);
    p.ReservedRect = readRect(chunks);
    p.ReservedValue = chunks.ReadSingle();
    for (std::int32_t* v : {&p.Brightness, &p.Contrast, &p.GammaX100, &p.RedShift, &p.GreenShift,
             &p.BlueShift, &p.HueShift, &p.SaturationShift, &p.LightnessShift})
        *v = chunks.ReadInteger();
    // Stored as a full integer but held in a byte, so only the low 8 bits survive; the same goes
    // for Toning and the mask frame's kind.
    p.AutoCorrection = std::uint8_t(chunks.ReadInteger());
    p.Toning = std::uint8_t(chunks.ReadInteger());
    p.Sharpness = chunks.ReadInteger();
    p.LockAspect = chunks.ReadBool();
    p.MaskFrame.Kind = std::uint8_t(chunks.ReadInteger());
    p.MaskFrame.EffectName = FromAnsi(chunks.ReadText());
    p.MaskFrame.UseColor = chunks.ReadBool();
    p.MaskFrame.FrameWidth = float(chunks.ReadDouble());
    p.MaskFrame.Color = Color32(chunks.ReadInteger());
}

// A missing file gives false, while one that exists but cannot be opened raises. True means that
// the file was read, not that it held settings: without the tag the properties are unchanged.
bool ReadImagePropertiesFile(const QString& fileName, TFBImageProperties& properties)
{
    const QString path = ExpandToNativePath(fileName);
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    ReadImageProperties(file, properties);
    return true;
}

QByteArray ImagePropertiesBytes(const TFBImageProperties& properties)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A buffer in memory can seek, which the rewriting of the header needs.
    buffer.open(QIODevice::ReadWrite);
    WriteImageProperties(buffer, properties);
    return bytes;
}

bool WriteImagePropertiesFile(const QString& fileName, const TFBImageProperties& properties)
{
    const QString path = ExpandToNativePath(fileName);
    const QByteArray bytes = ImagePropertiesBytes(properties);
    // Every showing of a photo writes its settings back: a file that already holds them
    // stays as it is, which spares a synchronised write per photo and page shown.
    {
        // The block closes this file before the write begins; an open handle of our own could
        // stand in the way of replacing it. Sizes are compared first, so a differing length is
        // settled without reading, and a missing file has size 0 and never matches.
        QFile existing(path);
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly)
            && existing.readAll() == bytes)
            return true;
    }
    // A settings file that someone else holds open gets a few more chances; the old file
    // stays whole until the new one is complete.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QString error;
        if (SafeFileWriter::writeFile(path, bytes, &error))
            return true;
        ImagingLog(
            QStringLiteral("WriteImagePropertiesFile-%1: %2 %3").arg(attempt).arg(path, error));
        QThread::msleep(100);
    }
    return false;
}

// Copies by writing and reading the record, so just the stored fields arrive. The target keeps its
// own Resolution, ScaleFactor and HasTransparency and loses its loaded resource.
void CloneImageProperties(TFBImageProperties& target, const TFBImageProperties& source)
{
    QByteArray bytes = ImagePropertiesBytes(source);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadImageProperties(buffer, target);
}

// Compares the corrections, the orientation and the mask or frame. Picture sizes, the crop and
// mask rectangles, FitWhole and LockAspect are left out, so two photos that differ only in their
// crop count as the same.
bool SameImageProperties(const TFBImageProperties& a, const TFBImageProperties& b)
{
    return a.Orientation == b.Orientation && a.Brightness == b.Brightness
        && a.Contrast == b.Contrast && a.GammaX100 == b.GammaX100 && a.RedShift == b.RedShift
        && a.GreenShift == b.GreenShift && a.BlueShift == b.BlueShift && a.HueShift == b.HueShift
        && a.SaturationShift == b.SaturationShift && a.LightnessShift == b.LightnessShift
        && a.AutoCorrection == b.AutoCorrection && a.Toning == b.Toning
        && a.MaskFrame.Kind == b.MaskFrame.Kind && a.MaskFrame.EffectName == b.MaskFrame.EffectName
        && a.MaskFrame.UseColor == b.MaskFrame.UseColor
        && a.MaskFrame.FrameWidth == b.MaskFrame.FrameWidth
        && a.MaskFrame.Color == b.MaskFrame.Color && a.Sharpness == b.Sharpness;
}

// Copies the five stored fields only. Resolution, ScaleFactor and the loaded Resource of the
// target stay, so LoadEffectResources has to run again before the resource matches the new effect.
void AssignMaskFrameData(const TMaskFrameData& source, TMaskFrameData& target)
{
    target.Kind = source.Kind;
    target.EffectName = source.EffectName;
    target.UseColor = source.UseColor;
    target.FrameWidth = source.FrameWidth;
    target.Color = source.Color;
}

void SetImageMaskFrame(TFBImageProperties& properties, const TMaskFrameData& data)
{
    AssignMaskFrameData(data, properties.MaskFrame);
}

// The setting is one text of three parts parted by semicolons: effect name, colour and width. An
// absent or empty setting leaves the properties untouched.
void ReadMaskFrameSetting(const QString& iniFileName, const QString& section, const QString& key,
    TFBImageProperties& properties)
{
    ini::IniFile file = ansiIni();
    file.load(ExpandToNativePath(iniFileName));
    const QString setting = file.text(section, key);
    if (setting.isEmpty())
        return;
    TMaskFrameData& data = properties.MaskFrame;
    data.EffectName = GetToken(1, setting, QLatin1Char(';'));
    data.Color = HexToColor32(GetToken(2, setting, QLatin1Char(';')).trimmed(), 0x1FFFFFFFu);
    QString width = GetToken(3, setting, QLatin1Char(';')).trimmed();
    width.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = width.toDouble(&ok);
    data.FrameWidth = ok ? float(value) : 0.0f;
    // The kind is not part of the setting; it is looked up from the effect's own file, so the name
    // must be set before this line. An unknown effect ends as mfNone.
    data.Kind = GetEffectKind(data.EffectName);
}

// The name becomes part of a path, so whatever could lead out of the effects folder is refused:
// separators, a drive colon and "..". A single dot is allowed, so "a.b" passes and "..\a" does
// not.
bool IsSafeEffectName(const QString& effectName)
{
    return !effectName.isEmpty() && !effectName.contains(QLatin1Char('/'))
        && !effectName.contains(QLatin1Char('\\')) && !effectName.contains(QLatin1Char(':'))
        && !effectName.contains(QLatin1String(".."));
}

// An empty result means the name was refused, and callers test for that. A path that comes back
// says nothing about whether the file exists.
QString EffectFileName(const QString& effectName, const QString& extension)
{
    if (!IsSafeEffectName(effectName))
        return QString();
    return ExpandToNativePath(QStringLiteral("{libroot}\\effects\\") + effectName + extension);
}

// Reads the type from the effect's ".data" file. The words must match exactly, case included; a
// missing file, an unknown type or a mask with an unknown subtype all give mfNone.
std::uint8_t GetEffectKind(const QString& effectName)
{
    const QString fileName = EffectFileName(effectName, QStringLiteral(".data"));
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return mfNone;
    ini::IniFile file = ansiIni();
    if (file.load(fileName) != ini::IniLoadResult::Loaded)
        return mfNone;
    const QString type = file.text(QStringLiteral("common"), QStringLiteral("type"));
    if (type == QLatin1String("mask")) {
        const QString subtype = file.text(QStringLiteral("common"), QStringLiteral("subtype"));
        if (subtype == QLatin1String("square"))
            return mfSquareMask;
        if (subtype == QLatin1String("round"))
            return mfRoundMask;
        return mfNone;
    }
    if (type == QLatin1String("frame"))
        return mfFrame;
    if (type == QLatin1String("decor"))
        return mfDecoration;
    return mfNone;
}

void FreeEffectResources(TMaskFrameData& data)
{
    data.Resource.reset();
}

// Kind, colour, width, Resolution and ScaleFactor must be set beforehand. Colour and width are
// worked into what is loaded, so changing them later calls for a new load. A mask picture that
// cannot be read raises, while a failed frame or decoration just leaves Resource empty.
void LoadEffectResources(TMaskFrameData& data)
{
    FreeEffectResources(data);
    switch (data.Kind) {
    case mfSquareMask:
    case mfRoundMask: {
        auto mask = std::make_shared<TMaskEffectResource>();
        // Attached before the picture is loaded, so after a refused name or a failed load Resource
        // is not null but holds an empty bitmap.
        data.Resource = mask;
        const QString fileName = EffectFileName(data.EffectName, QStringLiteral(".image"));
        if (fileName.isEmpty())
            return; // a name that is no effect loads nothing
        mask->Bitmap = LoadMaskPicture(data.EffectName);
        // The picture becomes coverage: white keeps the photo, black cuts it away.
        const Color32 tint = data.Color & 0x00FFFFFFu;
        const bool useColor = data.UseColor;
        Bitmap32& bitmap = mask->Bitmap;
        for (int y = 0; y < bitmap.height(); ++y) {
            Color32* row = bitmap.scanLine(y);
            for (int x = 0; x < bitmap.width(); ++x) {
                const Color32 c = row[x];
                const Color32 rgb = useColor ? tint : (c & 0x00FFFFFFu);
                // Alpha is the reverse of the mask's blue value, as in ApplyMaskEffect: 255 gives
                // 0, 0 gives 255 and 200 gives 55.
                row[x] = rgb | (Color32(255 - blueOf(c)) << 24);
            }
        }
        return;
    }
    case mfFrame: {
        const QString fileName = EffectFileName(data.EffectName, QStringLiteral(".image"));
        if (fileName.isEmpty())
            return;
        try {
            // The frame is made for one pixel width, worked out here from millimetres, resolution
            // and scale.
            data.Resource = frameServices().LoadFrame(fileName, data.Color,
                MMToPixels(data.Resolution, double(data.FrameWidth) * double(data.ScaleFactor)));
        } catch (...) {
            data.Resource.reset();
        }
        return;
    }
    case mfDecoration: {
        const QString fileName = EffectFileName(data.EffectName, QStringLiteral(".data"));
        if (fileName.isEmpty())
            return;
        try {
            data.Resource = frameServices().LoadShapes(fileName);
        } catch (...) {
            data.Resource.reset();
        }
        return;
    }
    default:
        return;
    }
}

} // namespace albumen
