/*
 * Adds scripts, placement on a bitmap and file storage to the vector engine. Script calls can
 * replace placeholders in the drawing's text before it is parsed, and objects can carry script
 * text of their own. Drawing builds one transform from the drawing's middle to its place on the
 * bitmap and then hands over to Render. Clip-art is stored as a record of a fixed header followed
 * by chunks, and files and libraries share one reader for it.
 */
#include "imaging/vector/ZTSvgImage.h"

#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTFileStream.h"
#include "foundation/files/ZTLibReader.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/GdiPlusConventions.h"
#include "platform/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace albumen {

// ---- scripted drawings ----

void TZTSvg::SetScriptEngine(TZTScriptEngine* engine)
{
    // A null engine is ignored, so one set earlier stays in use.
    if (engine)
        m_engine = engine;
}

bool TZTSvg::hasScript() const
{
    // An engine whose script is empty counts as no script.
    return m_engine && !m_engine->Script().isEmpty();
}

// Without a script the answer is an invalid QVariant, which turns into empty text.
QVariant TZTSvg::callScript(const QString& callText)
{
    QVariant result;
    if (hasScript())
        m_engine->CallScriptFunction(callText, result);
    return result;
}

QVariant TZTSvg::EvaluateScript(TSVGObject&, const QString& callText)
{
    return callScript(callText);
}

void TZTSvg::HandleAttribute(TSVGObject& object, const QString& name, const QString& value)
{
    if (name == QLatin1String("script"))
        object.Script = value;
}

void TZTSvg::PreprocessText(QByteArray& text)
{
    // Each expansion starts the search again from the beginning, so a function may answer
    // a placeholder; empty and unterminated placeholders stay as they are.
    qsizetype from = 0;
    int expansions = 0;
    // The limit ends the loop when a function keeps answering with another placeholder.
    while (expansions < MaximumPlaceholderExpansions) {
        const qsizetype start = text.indexOf("{pp:", from);
        if (start < 0)
            return;
        const qsizetype end = text.indexOf('}', start + 4);
        if (end < 0)
            return;
        // In "a{pp:F(1)}b" start is 1 and end is 9, so the call is the 4 bytes "F(1)"; if it
        // answers 7 the text becomes "a7b". The first "}" ends the placeholder, so a call cannot
        // contain one.
        const QByteArray call = text.mid(start + 4, end - start - 4);
        if (call.isEmpty()) {
            // Moves past the empty placeholder; otherwise the next search would find it again.
            from = end + 1;
            continue;
        }
        // With no script the answer is empty and the placeholder simply disappears.
        const QByteArray result = callScript(DecodeUtf8OrAnsi(call)).toString().toUtf8();
        text.replace(start, end - start + 1, result);
        ++expansions;
        from = 0;
    }
}

void TZTSvg::TagText(TMarlixSAX& parser)
{
    const QByteArray& text = parser.Token.TextBytes;
    // Text in braces becomes the script of the last object and is not drawn: "{Spin(2)}" stores
    // "Spin(2)". The first and last bytes are cut off without looking at the last one. With no
    // script loaded the same text goes to the base engine.
    if (hasScript() && text.startsWith('{') && LastObject) {
        LastObject->Script = DecodeUtf8OrAnsi(text.mid(1, text.size() - 2));
        return;
    }
    TSVG_GDI::TagText(parser);
}

namespace {

// (fx, fy) of the flips: bit 0 mirrors left to right, bit 1 top to bottom.
QPointF flipFactors(int flips)
{
    return QPointF(flips & 1 ? -1 : 1, flips & 2 ? -1 : 1);
}

} // namespace

void TZTSvg::DrawToBitmap(Bitmap32& bitmap, const TRect& area, bool fit)
{
    // The size test also protects the divisions by Width and Height below.
    if (IsEmpty() || bitmap.empty() || Width <= 0 || Height <= 0)
        return;
    TRect rect = area;
    if (fit) {
        // Keeps the proportions and centres the result: a drawing of 200 x 100 in an area of 100 x
        // 100 has scale 0.5 and becomes 100 x 50, with 25 free above and below.
        const double w = std::nearbyint(Width), h = std::nearbyint(Height);
        const double scale = std::min(rect.Width() / w, rect.Height() / h);
        const int fw = int(w * scale), fh = int(h * scale);
        const int left = (rect.Left + rect.Right - fw) / 2;
        const int top = (rect.Top + rect.Bottom - fh) / 2;
        rect = Rect(left, top, left + fw, top + fh);
    }
    double wx = rect.Width(), hy = rect.Height();
    // The C++ remainder keeps the sign, so 4 is added to bring negative turns into 0..3: -1
    // becomes 3.
    const int turns = ((QuarterTurns % 4) + 4) % 4;
    if (turns == 1 || turns == 3)
        std::swap(wx, hy);
    // The flips act after the quarter turns, so they mirror along the bitmap's axes and not the
    // drawing's own.
    const QPointF f = flipFactors(Flips);
    // Each step applies after the one before it.
    const QTransform transform = QTransform::fromTranslate(-Width / 2, -Height / 2)
        * QTransform().rotate(-90.0 * turns)
        * QTransform::fromScale(f.x() * wx / Width, f.y() * hy / Height)
        * QTransform::fromTranslate((rect.Left + rect.Right) / 2.0, (rect.Top + rect.Bottom) / 2.0);
    QPainter painter(&bitmap.image());
    BeginVectorGraphics(painter, PixelOffset::Half);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWorldTransform(transform);
    Render(painter);
}

void TZTSvg::LoadFromLibrary(const QString&, const QString&)
{
}

// Places the drawing's middle at (cx, cy). The angle is in degrees and negated, as QTransform
// turns clockwise on a bitmap for positive values. It comes after the scaling, so unequal factors
// do not skew the shape.
void TZTSvg::RenderTransformed(
    Bitmap32& bitmap, float cx, float cy, float angle, float width, float height)
{
    if (IsEmpty() || bitmap.empty() || Width <= 0 || Height <= 0)
        return;
    const int turns = ((QuarterTurns % 4) + 4) % 4;
    const QPointF f = flipFactors(Flips);
    const QTransform transform = QTransform::fromTranslate(-Width / 2, -Height / 2)
        * QTransform().rotate(-90.0 * turns)
        * QTransform::fromScale(f.x() * width / Width, f.y() * height / Height)
        * QTransform().rotate(-angle) * QTransform::fromTranslate(cx, cy);
    QPainter painter(&bitmap.image());
    BeginVectorGraphics(painter, PixelOffset::Half);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWorldTransform(transform);
    Render(painter);
}

// ---- clip-art files ----

namespace {

// Also the distance LoadFromLibrary steps back to reach the start of a record.
constexpr int RecordHeaderSize = 26;

} // namespace

void TZTClipart::LoadFromFile(const QString& fileName, bool keepSource)
{
    TZTFileStream stream(fileName, TZTFileMode::ReadDenyWrite);
    ReadRecord(stream, keepSource);
    // Set only once the record has been read without an exception.
    FileName = fileName;
}

void TZTClipart::SaveToFile(const QString& fileName) const
{
    TZTFileStream stream(fileName, TZTFileMode::Create);
    WriteRecord(stream);
    stream.Commit();
}

void TZTClipart::ReadRecord(TZTFileStream& stream, bool keepSource)
{
    TChunkMgr& chunks = stream.ChunkMgr();
    const qint64 start = stream.Position();
    char header[RecordHeaderSize];
    chunks.ReadBuffer(header, RecordHeaderSize);
    // Without either tag the stream goes back to where it was and the rest is read as plain
    // drawing text.
    if (!TChunkMgr::SameId(header, "CLIP") && !TChunkMgr::SameId(header, "CLP ")) {
        stream.Seek(start);
        LoadFromText(stream.Device().readAll());
        return;
    }
    while (chunks.ReadChunkHeader()) {
        // Worked out before the chunk is read, so the seek below reaches the next chunk however
        // many bytes the reader took.
        const qint64 end = stream.Position() + chunks.Header.Size;
        if (TChunkMgr::SameId(chunks.Header.Id, "THUM")) {
            Bitmap32 picture;
            chunks.ReadImage(picture);
            Thumbnail = picture.image();
        } else if (TChunkMgr::SameId(chunks.Header.Id, "DATA")) {
            // The chunk's size was checked against the bytes left when its header was read.
            const QByteArray xml
                = stream.ReadData(chunks.Header.Size, DataBlockPassword, dfDecompress | dfDecrypt);
            LoadFromText(xml, keepSource);
        } else {
            // The first unknown chunk ends the reading; what was loaded before it stays.
            return;
        }
        stream.Seek(end);
    }
}

void TZTClipart::WriteRecordOfSource(const QString& fileName) const
{
    TZTFileStream stream(fileName, TZTFileMode::Create);
    // Stores the kept source text instead of making new text from the objects.
    writeRecordOf(stream, SourceText);
    stream.Commit();
}

void TZTClipart::WriteRecord(TZTFileStream& stream) const
{
    writeRecordOf(stream, SaveToText());
}

// The lengths are known only after compression, so both are first written as zeros and filled in
// later. For a record at 0 with 100 stored bytes, DATA begins at 26 and the end is 134: the chunk
// length is 100 and the record length 108, without the header.
void TZTClipart::writeRecordOf(TZTFileStream& stream, const QByteArray& xml) const
{
    TChunkMgr& chunks = stream.ChunkMgr();
    const qint64 start = stream.Position();
    QByteArray header(RecordHeaderSize, '\0');
    header.replace(0, 4, "CLP ");
    header[8] = 2;
    chunks.WriteBuffer(header.constData(), RecordHeaderSize);
    const qint64 dataStart = stream.Position();
    chunks.WriteBuffer("DATA\0\0\0\0", 8);
    stream.WriteData(xml, xml.size(), DataBlockPassword, dfCompress | dfEncrypt);
    const qint64 end = stream.Position();
    stream.Seek(dataStart + 4);
    chunks.WriteInteger(qint32(end - dataStart - 8));
    stream.Seek(start + 4);
    chunks.WriteInteger(qint32(end - start - RecordHeaderSize));
    // Leaves the stream behind the record, so further writing does not overwrite it.
    stream.Seek(end);
}

void TZTClipart::LoadFromLibrary(const QString& libraryFile, const QString& itemName)
{
    // The name is compared within the name field only (15 characters and its end): an
    // exact name first, then the first entry whose name begins with it.
    TZTLibReader reader(libraryFile);
    // If no entry is found the drawing stays as it was and no error is raised.
    if (!reader.FindEntry(itemName.left(15), "CLP "))
        return;
    // The search ends behind the entry's header, but ReadRecord wants to read that header itself.
    reader.Seek(reader.Position() - RecordHeaderSize);
    ReadRecord(reader, false);
}

} // namespace albumen
