/*
 * Fills the text objects of the vector document from XML attributes, style classes or binary
 * records, writes them back, and works out the font they are drawn with. The three sources set the
 * same raw fields, such as FontSize and TextAnchor. UpdateFont derives Font from these, so it has
 * to run after they change; Refresh and CompactLoaded see to that. Load and save methods come in
 * pairs that must keep the same field order. The text box stores a record key instead of its text.
 */
#include "imaging/vector/SVGText.h"

#include "foundation/files/ChunkMgr.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"

#include <cmath>

namespace albumen {

int ParseTextAnchor(const QString& text)
{
    // The index in this list is the anchor code, so the order must stay: "middle" gives 1, the
    // number TSVGFont uses for centre.
    static const QStringList names
        = {QStringLiteral("start"), QStringLiteral("middle"), QStringLiteral("end")};
    return int(IndexOfText(text, names));
}

namespace {

int readWholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The font items a text kind takes itself from a style class.
bool isFontItem(const QString& name)
{
    return name == QLatin1String("font-family") || name == QLatin1String("font-size")
        || name == QLatin1String("font-styleex") || name == QLatin1String("text-anchor")
        || name == QLatin1String("baseline-anchor");
}

// The font attributes and style items both text kinds and the text box take.
bool readFontAttribute(const QString& name, const QString& value, QString& family, double& size,
    int& style, int& anchor, int& baseline)
{
    if (name == QLatin1String("font-family"))
        family = RemoveQuotes(value, QLatin1Char('\''));
    else if (name == QLatin1String("font-size"))
        size = ParseLength(value);
    else if (name == QLatin1String("font-styleex"))
        style = readWholeNumber(value);
    else if (name == QLatin1String("text-anchor"))
        anchor = ParseTextAnchor(value);
    else if (name == QLatin1String("baseline-anchor"))
        baseline = ParseTextAnchor(value);
    else
        return false;
    // True says that the name was known, not that the value could be read; an unreadable font size
    // is stored as 0.
    return true;
}

} // namespace

// ---- text ----

TSVGObjectText::TSVGObjectText(TSVGImage& document, quint8 kind) : TSVGObject(document, kind)
{
}

bool TSVGObjectText::readTextAttribute(const QString& name, const QString& value)
{
    if (name == QLatin1String("x"))
        X = ParseLength(value);
    else if (name == QLatin1String("y"))
        Y = ParseLength(value);
    else
        return readFontAttribute(
            name, value, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    return true;
}

void TSVGObjectText::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    for (int i = 0; i < attributes.Count(); ++i)
        readTextAttribute(attributes.At(i).Name, attributes.At(i).Value);
}

// Leaves the raw fields alone, so repeated calls do not scale the size twice. In a right-to-left
// document near and far change places: TextAnchor 2 gives 0 there and 2 otherwise, while 1 stays
// centred. An unknown anchor, -1, is treated like "start", and a BaselineAnchor outside 0 to 2
// becomes 0.
void TSVGObjectText::UpdateFont()
{
    Font.Family = FontFamily;
    Font.PointSize = FontSize * PenScale();
    Font.Style = FontStyle;
    Font.RightToLeft = Document->RightToLeft;
    int horizontal = 0;
    switch (TextAnchor) {
    case 1:
        horizontal = 1;
        break;
    case 2:
        horizontal = Document->RightToLeft ? 0 : 2;
        break;
    default: // "start" and unknown names
        horizontal = Document->RightToLeft ? 2 : 0;
        break;
    }
    Font.HorizontalAlignment = horizontal;
    Font.VerticalAlignment = BaselineAnchor >= 0 && BaselineAnchor <= 2 ? BaselineAnchor : 0;
}

// The class is applied first because its items can overwrite the font fields that UpdateFont
// reads. A script runs with Font already built.
void TSVGObjectText::Refresh(bool runScript)
{
    ApplyClass(Class, false);
    UpdatePaint();
    UpdateFont();
    if (runScript)
        RunScript();
    Changed();
}

// Ignores sheets whose name differs from Class by more than case. Font items are read here one by
// one; a single item of another sort sends the complete sheet to applyWholeSheet, once, after the
// loop.
void TSVGObjectText::ApplyStyleSheet(const TSVGStyleSheet& sheet, bool redraw)
{
    if (Class.compare(sheet.Name, Qt::CaseInsensitive) != 0)
        return;
    bool otherItems = false;
    for (const auto& [name, value] : sheet.Items) {
        if (isFontItem(name))
            readTextAttribute(name, value);
        else
            otherItems = true;
    }
    if (otherItems)
        applyWholeSheet(sheet);
    if (redraw)
        Refresh(false);
}

// The order of these reads is the record format. saveTextFields writes the same order, so a change
// to one needs the same change in the other.
void TSVGObjectText::loadTextFields(TChunkMgr& stream)
{
    X = stream.ReadDouble();
    Y = stream.ReadDouble();
    loadFont(stream, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    Text = stream.ReadWideText();
}

void TSVGObjectText::saveTextFields(TChunkMgr& stream) const
{
    stream.WriteDouble(X);
    stream.WriteDouble(Y);
    saveFont(stream, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    stream.WriteWideText(Text);
}

void TSVGObjectText::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    loadTextFields(stream);
}

void TSVGObjectText::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    saveTextFields(stream);
}

// The box kinds inherit this method, so the closing tag is chosen by Kind, with plain text as the
// default.
void TSVGObjectText::SaveToXml(QByteArray& out) const
{
    out.append("\r\n");
    out.append(SourceTag(false));
    out.append(EscapeXml(Text.toUtf8()));
    switch (Kind) {
    case svgTextRect:
        out.append("</textrect>");
        break;
    case svgHtmlText:
        out.append("</htmltext>");
        break;
    default:
        out.append("</text>");
    }
}

// Brings the derived values up to date after a binary load. Unlike Refresh, it applies no class,
// runs no script and does not call Changed.
void TSVGObjectText::CompactLoaded()
{
    UpdatePaint();
    UpdateFont();
}

// ---- text in a box ----

TSVGObjectTextRect::TSVGObjectTextRect(TSVGImage& document, quint8 kind)
    : TSVGObjectText(document, kind)
{
    TextAnchor = 1;
    BaselineAnchor = 1;
}

void TSVGObjectTextRect::ReadAttributes(const TAttributes& attributes)
{
    TSVGObjectText::ReadAttributes(attributes);
    for (int i = 0; i < attributes.Count(); ++i) {
        const auto& a = attributes.At(i);
        if (a.Name == QLatin1String("width"))
            Width = ParseLength(a.Value);
        else if (a.Name == QLatin1String("height"))
            Height = ParseLength(a.Value);
    }
}

void TSVGObjectTextRect::LoadFromStream(TChunkMgr& stream)
{
    // The record holds the text fields twice; the second copy counts.
    loadCommon(stream);
    // This copy must be read although its values are overwritten, because that moves the stream on
    // to the second one.
    loadTextFields(stream);
    readDoubles(stream, {&X, &Y, &Width, &Height});
    loadFont(stream, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    Text = stream.ReadWideText();
}

void TSVGObjectTextRect::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    saveTextFields(stream);
    writeDoubles(stream, {X, Y, Width, Height});
    saveFont(stream, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    stream.WriteWideText(Text);
}

// ---- text box ----

TSVGObjectTextEdit::TSVGObjectTextEdit(TSVGImage& document) : TSVGObject(document, svgTextEdit)
{
    Layout.kind = QStringLiteral("rtf");
    Layout.simpleStyle.fontName = QStringLiteral("Arial");
    Layout.simpleStyle.size = 8;
}

// Font names go on to the shared reader. The "database" value is the key of a table record, and
// storing it loads nothing yet; Refresh does that.
bool TSVGObjectTextEdit::readBoxAttribute(const QString& name, const QString& value)
{
    if (name == QLatin1String("x"))
        X = ParseLength(value);
    else if (name == QLatin1String("y"))
        Y = ParseLength(value);
    else if (name == QLatin1String("width"))
        Width = ParseLength(value);
    else if (name == QLatin1String("height"))
        Height = ParseLength(value);
    else if (name == QLatin1String("indent"))
        Indent = float(ParseLength(value));
    else if (name == QLatin1String("database"))
        RecordKey = value;
    else if (name == QLatin1String("type"))
        Layout.kind = value;
    else
        return readFontAttribute(
            name, value, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    return true;
}

void TSVGObjectTextEdit::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    for (int i = 0; i < attributes.Count(); ++i)
        readBoxAttribute(attributes.At(i).Name, attributes.At(i).Value);
}

// Scales the size like the other text kinds, but ignores the document's reading direction, so near
// and far are not swapped.
void TSVGObjectTextEdit::UpdateFont()
{
    Font.Family = FontFamily;
    Font.PointSize = FontSize * PenScale();
    Font.Style = FontStyle;
    Font.RightToLeft = false;
    // The box aligns by its anchors as they are; -1 keeps the near alignment.
    Font.HorizontalAlignment = TextAnchor >= 0 && TextAnchor <= 2 ? TextAnchor : 0;
    Font.VerticalAlignment = BaselineAnchor >= 0 && BaselineAnchor <= 2 ? BaselineAnchor : 0;
}

// The script runs before the table is read and the font is built, so a RecordKey or font field it
// changes counts in the same refresh. An empty key skips the table and leaves Layout as it is.
void TSVGObjectTextEdit::Refresh(bool runScript)
{
    ApplyClass(Class, false);
    if (runScript)
        RunScript();
    if (!RecordKey.isEmpty())
        LoadFromTable();
    UpdatePaint();
    UpdateFont();
    Changed();
}

void TSVGObjectTextEdit::ApplyStyleSheet(const TSVGStyleSheet& sheet, bool redraw)
{
    if (Class.compare(sheet.Name, Qt::CaseInsensitive) != 0)
        return;
    bool otherItems = false;
    for (const auto& [name, value] : sheet.Items) {
        if (isFontItem(name) || name == QLatin1String("type") || name == QLatin1String("indent"))
            readBoxAttribute(name, value);
        else
            otherItems = true;
    }
    if (otherItems)
        applyWholeSheet(sheet);
    if (redraw)
        Refresh(false);
}

// Two opposite corners pass through the object's own transform and then to the device. QRect
// counts its right and bottom pixels as inside, hence the -1: edges at 10 and 30 give left 10 and
// right 29.
QRect TSVGObjectTextEdit::GetDeviceRect(const QTransform& worldToDevice)
{
    QPointF corners[2] = {QPointF(X, Y), QPointF(X + Width, Y + Height)};
    TransformPoints(corners, 2);
    const QPointF a = worldToDevice.map(corners[0]);
    const QPointF b = worldToDevice.map(corners[1]);
    return QRect(QPoint(RoundHalfEvenToInt(a.x()), RoundHalfEvenToInt(a.y())),
        QPoint(RoundHalfEvenToInt(b.x()) - 1, RoundHalfEvenToInt(b.y()) - 1));
}

bool TSVGObjectTextEdit::HitTest(double x, double y, const QTransform& worldToDevice)
{
    // Left and top edges inside, right and bottom outside.
    const QRect r = GetDeviceRect(worldToDevice);
    // Adding 1 undoes the inclusive edge of QRect: with left 10 and right 29, x = 29.9 hits and x
    // = 30 does not.
    return x >= r.left() && x < r.right() + 1 && y >= r.top() && y < r.bottom() + 1;
}

// Applies the object's own transform but no device mapping, and rounds the size separately from
// the position. With no transform, X = 10.2 and Width = 20.2 give 9.7 and 20.7, rounded to 10 and
// 21, so the rectangle runs from 10 to 30.
QRect TSVGObjectTextEdit::GetBounds()
{
    QPointF corners[2] = {QPointF(X, Y), QPointF(X + Width, Y + Height)};
    TransformPoints(corners, 2);
    const double left = corners[0].x() - 0.5, top = corners[0].y() - 0.5;
    const double width = corners[1].x() - corners[0].x() + 0.5;
    const double height = corners[1].y() - corners[0].y() + 0.5;
    const int l = RoundHalfEvenToInt(left), t = RoundHalfEvenToInt(top);
    return QRect(QPoint(l, t),
        QPoint(l + RoundHalfEvenToInt(width) - 1, t + RoundHalfEvenToInt(height) - 1));
}

void TSVGObjectTextEdit::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    readDoubles(stream, {&X, &Y, &Width, &Height});
    loadFont(stream, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    Indent = stream.ReadSingle();
    const QByteArray type = stream.ReadText(false);
    const QByteArray key = stream.ReadText(false);
    // The record does not say how its strings are encoded, so the format version decides, and it
    // must be set before objects are loaded. SaveToStream writes UTF-8.
    const bool utf8 = Document->FormatVersion >= CompactVersionUtf8;
    Layout.kind = utf8 ? DecodeUtf8OrAnsi(type) : FromAnsi(type);
    RecordKey = utf8 ? DecodeUtf8OrAnsi(key) : FromAnsi(key);
}

void TSVGObjectTextEdit::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    writeDoubles(stream, {X, Y, Width, Height});
    saveFont(stream, FontFamily, FontSize, FontStyle, TextAnchor, BaselineAnchor);
    stream.WriteSingle(Indent);
    stream.WriteText(Layout.kind.toUtf8(), false);
    stream.WriteText(RecordKey.toUtf8(), false);
}

void TSVGObjectTextEdit::CompactLoaded()
{
    // The text itself is not stored: it comes from the table again.
    LoadFromTable();
    UpdatePaint();
    UpdateFont();
}

} // namespace albumen
