/*
 * Gives vector drawing objects their data: an object fills its fields from tag attributes or a
 * compact binary record, turns them into paint, and writes itself back as XML or as a record. A
 * tag is read in two passes, the common attributes first and then the geometry of the kind.
 * Refresh applies the style class, prepares the paint or picture, runs the script and reports the
 * change. Objects find each other through the document, groups by list index and gradients by id,
 * so a gradient's brush has to exist before a shape using it updates its paint. Record fields
 * carry no names; loading must follow the order of saving exactly.
 */
#include "foundation/files/ChunkMgr.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "imaging/vector/SVGImage.h"
#include "imaging/vector/SVGText.h"
#include "platform/bitmap/ImageCodec.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace albumen {

// ---- TSVGObject ----

TSVGObject::TSVGObject(TSVGImage& document, quint8 kind)
    : Kind(kind),
      Id(NewObjectId()),
      Index(int(document.Objects.size())),
      Document(&document)
{
    // Groups and gradients have nothing of their own to paint, so the render loop must pass over
    // them. Index was taken from the list size before this object is in the list, so it holds good
    // when the object is appended next.
    if (kind == svgGroup || kind == svgLinearGradient || kind == svgRadialGradient)
        Drawable = false;
    if (TSVGObjectGroup* group = document.CurrentGroup) {
        // The group is remembered by its place in the list and not by pointer, because a number
        // can go into the compact record as it is.
        GroupIndex = group->Index;
        group->LastMember = this;
    }
}

TSVGObject::~TSVGObject() = default;

// Looks the group up afresh on each call. A negative index, or one past the end of the list such
// as a loaded record may hold, gives null, so callers have to test the result.
TSVGObject* TSVGObject::Group() const
{
    if (GroupIndex < 0 || GroupIndex >= int(Document->Objects.size()))
        return nullptr;
    return Document->Objects[size_t(GroupIndex)].get();
}

void TSVGObject::Changed()
{
    Document->ObjectChanged(*this);
}

// From here to AddToPath the base answers are neutral: nothing is hit, rectangles are empty and
// nothing is drawn. Kinds with a shape supply their own versions.
bool TSVGObject::HitTest(double, double, const QTransform&)
{
    return false;
}

QRect TSVGObject::GetBounds()
{
    return {};
}

QRect TSVGObject::GetDeviceRect(const QTransform&)
{
    return {};
}

void TSVGObject::Draw(QPainter&)
{
}

void TSVGObject::AddToPath(QPainterPath&)
{
}

// The class comes first because it writes the fields from which UpdatePaint builds Brush and Pen.
// Passing false for redraw matters: with true, ApplyStyleSheet would call Refresh again, and the
// two would call each other without end.
void TSVGObject::Refresh(bool runScript)
{
    ApplyClass(Class, false);
    UpdatePaint();
    if (runScript)
        RunScript();
    Changed();
}

// Returns true when the name is one that all kinds share. False tells ReadAttributes to offer the
// attribute to the document instead.
bool TSVGObject::readCommonAttribute(const QString& name, const QString& value)
{
    // The short forms are rewritten as function text so that one parser serves them all:
    // rotate="30" becomes "rotate(30)", and scalex="2" becomes "scale(2,1)", which leaves the
    // other axis alone.
    if (name == QLatin1String("transform"))
        ApplyTransform(value);
    else if (name == QLatin1String("translatex") || name == QLatin1String("translatey")
        || name == QLatin1String("scale") || name == QLatin1String("rotate"))
        ApplyTransform(name + QLatin1Char('(') + value + QLatin1Char(')'));
    else if (name == QLatin1String("scalex"))
        ApplyTransform(QStringLiteral("scale(") + value + QStringLiteral(",1)"));
    else if (name == QLatin1String("scaley"))
        ApplyTransform(QStringLiteral("scale(1,") + value + QLatin1Char(')'));
    else if (name == QLatin1String("id")) {
        // This replaces the id made up in the constructor; NamedId records that the present one
        // was given from outside.
        Id = value;
        NamedId = true;
    } else if (name == QLatin1String("class"))
        Class = value;
    else if (name == QLatin1String("fill"))
        Fill = value;
    else if (name == QLatin1String("stroke"))
        Stroke = value;
    else if (name == QLatin1String("stroke-dasharray"))
        DashArray = value;
    else if (name == QLatin1String("display"))
        Display = value != QLatin1String("none");
    else if (name == QLatin1String("drawable"))
        Drawable = value != QLatin1String("none");
    else if (name == QLatin1String("fill-opacity"))
        FillOpacity = ParseOpacity(value);
    else if (name == QLatin1String("stroke-opacity"))
        StrokeOpacity = ParseOpacity(value);
    else if (name == QLatin1String("stroke-width"))
        StrokeWidth = ParseLength(value);
    else if (name == QLatin1String("style"))
        ReadStyle(value);
    else
        return false;
    return true;
}

// The kinds call this before reading their own geometry. Names such as "x1" are not common ones,
// so they too pass through HandleAttribute here, ahead of the kind's second pass.
void TSVGObject::ReadAttributes(const TAttributes& attributes)
{
    for (int i = 0; i < attributes.Count(); ++i) {
        const auto& a = attributes.At(i);
        if (!readCommonAttribute(a.Name, a.Value))
            Document->HandleAttribute(*this, a.Name, a.Value);
    }
}

// Accepts a narrower set of names than a tag does. Leaving out "id", "class" and "style" means
// that a style item cannot rename the object, change its class or start another style within
// itself.
bool TSVGObject::applyStyleItem(const QString& name, const QString& value)
{
    if (name == QLatin1String("transform") || name == QLatin1String("translatex")
        || name == QLatin1String("translatey") || name == QLatin1String("scale")
        || name == QLatin1String("scalex") || name == QLatin1String("scaley")
        || name == QLatin1String("rotate") || name == QLatin1String("fill")
        || name == QLatin1String("fill-opacity") || name == QLatin1String("stroke")
        || name == QLatin1String("stroke-opacity") || name == QLatin1String("stroke-width")
        || name == QLatin1String("stroke-dasharray") || name == QLatin1String("display")
        || name == QLatin1String("drawable"))
        return readCommonAttribute(name, value);
    // For joins and caps an unknown value still counts as handled and keeps the setting the object
    // already had.
    if (name == QLatin1String("stroke-linejoin")) {
        if (value == QLatin1String("miter"))
            LineJoin = LineJoinMiter;
        else if (value == QLatin1String("bevel"))
            LineJoin = LineJoinBevel;
        else if (value == QLatin1String("round"))
            LineJoin = LineJoinRound;
        return true;
    }
    if (name == QLatin1String("stroke-linecap")) {
        if (value == QLatin1String("butt"))
            LineCap = LineCapFlat;
        else if (value == QLatin1String("round"))
            LineCap = LineCapRound;
        else if (value == QLatin1String("square"))
            LineCap = LineCapSquare;
        return true;
    }
    if (name == QLatin1String("stroke-miterlimit")) {
        MiterLimit = float(ParseLength(value));
        return true;
    }
    return false;
}

void TSVGObject::ReadStyle(const QString& text)
{
    // Every non-empty item counts: ";;" must not cost the last item its turn.
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The first colon divides name from value, so further colons stay in the value. An item
        // without a colon is a name with an empty value.
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? item : item.left(colon);
        const QString value = colon < 0 ? QString() : item.mid(colon + 1);
        applyStyleItem(name, value);
    }
}

// Reads one function and folds it into the object's state. "matrix" replaces Matrix, while
// translate, scale and the skews are applied before what Matrix already does, so the order of
// calls matters. The function name may be in any letter case.
void TSVGObject::ApplyTransform(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const QString function = (open < 0 ? text : text.left(open)).trimmed().toLower();
    TSVGTokenizer tokens(open < 0 ? QString() : text.mid(open + 1));
    if (function == QLatin1String("matrix")) {
        double v[6];
        for (double& value : v)
            tokens.NextFloat(value);
        Matrix = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (function == QLatin1String("translate")) {
        double x = 0, y = 0;
        tokens.NextFloat(x);
        // A lone number moves the object across only: "translate(5)" means 5, 0.
        if (!tokens.NextFloat(y))
            y = 0;
        Matrix.translate(x, y);
    } else if (function == QLatin1String("translatex")) {
        double x = 0;
        tokens.NextFloat(x);
        // Sets the horizontal offset instead of adding to it: with dx at 10, "translatex(5)"
        // leaves 5, not 15. The other entries are copied unchanged, and "translatey" does the same
        // for dy.
        Matrix.setMatrix(
            Matrix.m11(), Matrix.m12(), 0, Matrix.m21(), Matrix.m22(), 0, x, Matrix.dy(), 1);
    } else if (function == QLatin1String("translatey")) {
        double y = 0;
        tokens.NextFloat(y);
        Matrix.setMatrix(
            Matrix.m11(), Matrix.m12(), 0, Matrix.m21(), Matrix.m22(), 0, Matrix.dx(), y, 1);
    } else if (function == QLatin1String("scale")) {
        double x = 0, y = 0;
        tokens.NextFloat(x);
        // One number scales both axes, so "scale(2)" equals "scale(2,2)".
        if (!tokens.NextFloat(y))
            y = x;
        Matrix.scale(x, y);
    } else if (function == QLatin1String("rotate")) {
        double angle = 0;
        tokens.NextFloat(angle);
        qint32 option = 0;
        tokens.NextInteger(option);
        // The angle stays out of Matrix. ApplyRotation turns the painter by it later, round a
        // centre which the drawing method chooses, so point mapping and FullTransform know nothing
        // of it.
        RotationAngle = angle;
        RotationOption = option;
    } else if (function == QLatin1String("skewx")) {
        double f = 0;
        tokens.NextFloat(f);
        Matrix.shear(f, 0);
    } else if (function == QLatin1String("skewy")) {
        double f = 0;
        tokens.NextFloat(f);
        Matrix.shear(0, f);
    }
}

// Percentages travel in the same double as plain lengths, shifted up by PercentageCode. In a
// document 200 wide, PercentageCode + 50 resolves to 100, while a plain 50 stays 50. Resolve
// before doing arithmetic on a length that may be a percentage, or the code offset ends up in the
// sum.
double TSVGObject::ResolveX(double value) const
{
    return value >= PercentageCode ? (value - PercentageCode) * Document->Width / 100 : value;
}

double TSVGObject::ResolveY(double value) const
{
    return value >= PercentageCode ? (value - PercentageCode) * Document->Height / 100 : value;
}

// With Qt's matrices the left factor acts first: the object's own transform, then its group's,
// then the document's. An object scaled by 2 in a group shifted by 10 takes x = 3 to 6 and then to
// 16.
QTransform TSVGObject::FullTransform() const
{
    QTransform t = Matrix;
    if (const TSVGObject* group = Group())
        t = t * group->Matrix;
    return t * Document->DocumentMatrix;
}

// Maps the points in place, building the combined matrix once for the whole array. Percentages
// must be resolved beforehand, as the mapping treats the numbers as plain units.
void TSVGObject::TransformPoints(QPointF* points, int count) const
{
    const QTransform t = FullTransform();
    for (int i = 0; i < count; ++i) {
        const QPointF p = t.map(points[i]);
        // The drawing platform keeps points in single precision.
        points[i] = QPointF(float(p.x()), float(p.y()));
    }
}

QPointF TSVGObject::TransformPoint(QPointF point) const
{
    TransformPoints(&point, 1);
    return point;
}

// The two shifts keep the given centre fixed while everything else turns round it. The painter
// stays turned afterwards, so callers wrap this in save and restore.
void TSVGObject::ApplyRotation(QPainter& painter, double centreX, double centreY) const
{
    if (RotationAngle == 0)
        return;
    painter.translate(centreX, centreY);
    painter.rotate(RotationAngle);
    painter.translate(-centreX, -centreY);
}

// Rebuilds Brush and Pen from the text fields. Both are dropped first, so a fill or stroke that no
// longer gives a colour leaves no old paint behind. An empty Brush or Pen is how the drawing code
// learns to skip that part.
void TSVGObject::UpdatePaint()
{
    Brush.reset();
    Pen.reset();
    QString fill = Fill;
    double strokeWidth = StrokeWidth;
    QString stroke = Stroke;
    // The document gets local copies to override, so what it puts in them affects this paint while
    // the object's own fields keep the values that saveCommon writes.
    Document->OverrideStyle(*this, fill, strokeWidth, stroke);

    if (fill.startsWith(QLatin1String("url"), Qt::CaseInsensitive)) {
        // Cuts the id out of the reference: "url(#a1)" has 8 characters, so 2 are taken from
        // position 5, giving "a1". If no linear gradient has that id, the shape stays unfilled.
        const QString id = fill.mid(5, fill.size() - 6);
        TSVGObject* target = Document->FindObject(id);
        if (target && target->Kind == svgLinearGradient) {
            const auto* gradient = static_cast<TSVGObjectLinearGradient*>(target);
            // The gradient must have been through UpdateBrush by now. The brush is copied, so a
            // later change to the gradient shows after the shape's next UpdatePaint.
            if (gradient->GradientBrush)
                Brush = gradient->GradientBrush;
        }
    } else {
        // A result of 0 stands for no paint here, and so it does for the stroke below.
        const std::uint32_t colour = ParseColor(fill, FillOpacity, Document->Opacity);
        if (colour != 0)
            Brush = TSVGBrush{TSVGBrush::Solid, colour, {}, {}, {}};
    }

    const std::uint32_t strokeColour = ParseColor(stroke, StrokeOpacity, Document->Opacity);
    // A zero width means no outline at all, never a hairline.
    if (strokeColour != 0 && strokeWidth > 0) {
        TSVGPen pen;
        pen.Color = strokeColour;
        // Width and dash lengths go through the same PenScale, which keeps the pattern in
        // proportion to the line.
        pen.Width = strokeWidth * PenScale();
        pen.LineCap = LineCap;
        pen.LineJoin = LineJoin;
        pen.MiterLimit = MiterLimit;
        if (!DashArray.isEmpty()) {
            for (const QString& part : DashArray.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                QString number;
                // Drops units and blanks round each number, so "5px, 3" yields dashes of 5 and 3
                // before scaling.
                for (QChar c : part)
                    if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.'))
                        number.append(c);
                pen.Dashes.push_back(float(ReadNumber(number)) * PenScale());
            }
        }
        Pen = pen;
    }
}

// Finds the first sheet of that name, whatever its letter case. An unknown or empty name leaves
// the object as it was.
void TSVGObject::ApplyClass(const QString& name, bool redraw)
{
    if (name.isEmpty())
        return;
    for (const auto& sheet : Document->StyleSheets)
        if (sheet->Name.compare(name, Qt::CaseInsensitive) == 0) {
            ApplyStyleSheet(*sheet, redraw);
            return;
        }
}

// The reset happens even if the sheet holds no transform item. The items then run in sheet order,
// so a later one wins over an earlier one of the same name, and transform functions build on one
// another.
void TSVGObject::applyWholeSheet(const TSVGStyleSheet& sheet)
{
    // A class replaces the element's own transform.
    Matrix.reset();
    for (const auto& [name, value] : sheet.Items)
        applyStyleItem(name, value);
}

// Checks the object's own Class again, so a sheet may be offered to any object and has no effect
// on those of another class.
void TSVGObject::ApplyStyleSheet(const TSVGStyleSheet& sheet, bool redraw)
{
    if (Class.compare(sheet.Name, Qt::CaseInsensitive) != 0)
        return;
    applyWholeSheet(sheet);
    if (redraw)
        Refresh(false);
}

// The result of the script decides what it changes: text starting with "<" is read as a tag whose
// attributes are applied to this object, and other text becomes the content of a text object. An
// empty result, or plain text for a kind without text, changes nothing.
void TSVGObject::RunScript()
{
    if (Script.isEmpty())
        return;
    const QString result = Document->EvaluateScript(*this, Script).toString();
    if (result.isEmpty())
        return;
    if (result.startsWith(QLatin1Char('<'))) {
        // The parser gets no handlers, since it is used just to split a single tag into its
        // attributes.
        TMarlixSAX parser(nullptr, nullptr, nullptr, nullptr);
        parser.ParseToken(result.toUtf8());
        ReadAttributes(*parser.Token.Attributes);
    } else if (IsTextKind()) {
        // The cast relies on IsTextKind being true just for classes derived from TSVGObjectText.
        static_cast<TSVGObjectText*>(this)->Text = result;
    }
}

// ---- compact form: common record ----

QString TSVGObject::readText(TChunkMgr& stream) const
{
    // The bytes do not tell their own encoding; the document's format version does. FormatVersion
    // must therefore be set before any object is loaded.
    const QByteArray bytes = stream.ReadText(true);
    return Document->FormatVersion >= CompactVersionUtf8 ? DecodeUtf8OrAnsi(bytes)
                                                         : FromAnsi(bytes);
}

// Writes UTF-8 whatever version the document was loaded with, so the version stored with the
// output has to be at least CompactVersionUtf8, or readText would take the bytes for ANSI.
void TSVGObject::writeText(TChunkMgr& stream, const QString& text)
{
    stream.WriteText(text.toUtf8(), true);
}

// Reads the five font fields in the order saveFont writes them; a change to one needs the same
// change in the other.
void TSVGObject::loadFont(
    TChunkMgr& stream, QString& family, double& size, int& style, int& anchor, int& baseline) const
{
    family = readText(stream);
    size = stream.ReadDouble();
    style = stream.ReadInteger();
    anchor = stream.ReadInteger();
    baseline = stream.ReadInteger();
}

void TSVGObject::saveFont(
    TChunkMgr& stream, const QString& family, double size, int style, int anchor, int baseline)
{
    writeText(stream, family);
    stream.WriteDouble(size);
    stream.WriteInteger(style);
    stream.WriteInteger(anchor);
    stream.WriteInteger(baseline);
}

// Reads the part of the record that ordinary objects share, in step with saveCommon. The object
// must already be of the right class, and the kind byte must still be unread in the stream: it is
// checked here, and a mismatch throws before any field is touched.
void TSVGObject::loadCommon(TChunkMgr& stream)
{
    quint8 kind = 0;
    stream.ReadBuffer(&kind, 1);
    if (kind != Kind)
        throw EReadError();
    Source = readText(stream);
    Id = readText(stream);
    NamedId = true;
    // Replaces the group set by the constructor. The number is taken as it comes, and Group checks
    // its range on use.
    GroupIndex = stream.ReadInteger();
    Class = readText(stream);
    Fill = readText(stream);
    FillOpacity = ClampOpacity(stream.ReadInteger());
    Stroke = readText(stream);
    StrokeOpacity = ClampOpacity(stream.ReadInteger());
    StrokeWidth = stream.ReadDouble();
    MiterLimit = stream.ReadSingle();
    LineCap = stream.ReadInteger();
    LineJoin = stream.ReadInteger();
    Script = readText(stream);
    Display = stream.ReadBool();
    Drawable = stream.ReadBool();
    // Six singles in the order m11, m12, m21, m22, dx, dy, the same order the "matrix" function
    // uses.
    float m[6];
    for (float& v : m)
        v = stream.ReadSingle();
    Matrix = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    // The record has no field for the dash pattern, so an object loaded over old contents must not
    // keep the previous one.
    DashArray.clear();
    // Records before version 3 end at the matrix. Reading on would eat the first bytes of the
    // kind's own fields.
    if (Document->FormatVersion >= 3) {
        RotationAngle = stream.ReadDouble();
        RotationOption = stream.ReadInteger();
        char reserved[4];
        // The reserved bytes are read and dropped, to leave the stream exactly where the kind's
        // own fields begin.
        stream.ReadBuffer(reserved, 4);
    }
}

// Counterpart of loadCommon. It writes the rotation and the reserved bytes unconditionally, so the
// output has to be marked as version 3 or later for a reader to expect them.
void TSVGObject::saveCommon(TChunkMgr& stream) const
{
    stream.WriteBuffer(&Kind, 1);
    writeText(stream, Source);
    writeText(stream, Id);
    stream.WriteInteger(GroupIndex);
    writeText(stream, Class);
    writeText(stream, Fill);
    stream.WriteInteger(FillOpacity);
    writeText(stream, Stroke);
    stream.WriteInteger(StrokeOpacity);
    stream.WriteDouble(StrokeWidth);
    stream.WriteSingle(MiterLimit);
    stream.WriteInteger(LineCap);
    stream.WriteInteger(LineJoin);
    writeText(stream, Script);
    stream.WriteBool(Display);
    stream.WriteBool(Drawable);
    for (double v :
        {Matrix.m11(), Matrix.m12(), Matrix.m21(), Matrix.m22(), Matrix.dx(), Matrix.dy()})
        stream.WriteSingle(float(v));
    stream.WriteDouble(RotationAngle);
    stream.WriteInteger(RotationOption);
    const char reserved[4] = {0, 0, 0, 0};
    stream.WriteBuffer(reserved, 4);
}

// Sufficient for kinds that add no fields. The others call loadCommon first and then read their
// own values.
void TSVGObject::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
}

void TSVGObject::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
}

// ---- XML form ----

QByteArray TSVGObject::SourceTag(bool selfClosing) const
{
    // Works on the tag as it was read and gives it the ending asked for: "<g >" becomes "<g/>"
    // when self-closing and "<g>" when not. An object without source text yields nothing.
    QByteArray tag = Source.trimmed().toUtf8();
    if (tag.isEmpty())
        return tag;
    // The longer ending is tested first; otherwise "/>" would lose just its last character and
    // keep the slash.
    if (tag.endsWith("/>"))
        tag.chop(2);
    else if (tag.endsWith('>'))
        tag.chop(1);
    // The cast to unsigned matters where char is signed: bytes of UTF-8 letters would be negative,
    // count as blanks and be cut off.
    while (!tag.isEmpty() && quint8(tag.back()) <= 32)
        tag.chop(1);
    tag.append(selfClosing ? "/>" : ">");
    return tag;
}

// The XML comes from Source and not from the fields, so a value set on the object later does not
// appear here unless Source is changed too.
void TSVGObject::SaveToXml(QByteArray& out) const
{
    out.append("\r\n");
    out.append(SourceTag(true));
}

// Fills the fields from a table of names and targets. A field whose name is absent keeps its
// value, and if a name occurs twice the last one wins. Percentages are stored unresolved.
void TSVGObject::readLengths(
    const TAttributes& attributes, std::initializer_list<std::pair<const char*, double*>> fields)
{
    for (int i = 0; i < attributes.Count(); ++i)
        for (const auto& [name, field] : fields)
            if (attributes.At(i).Name == QLatin1String(name)) {
                *field = ParseLength(attributes.At(i).Value);
                break;
            }
}

// The order of the pointers is the order in the file. Each list here has a matching one in a
// writeDoubles call, and the two must change together.
void TSVGObject::readDoubles(TChunkMgr& stream, std::initializer_list<double*> fields)
{
    for (double* field : fields)
        *field = stream.ReadDouble();
}

void TSVGObject::writeDoubles(TChunkMgr& stream, std::initializer_list<double> values)
{
    for (double v : values)
        stream.WriteDouble(v);
}

// ---- groups ----

TSVGObjectGroup::TSVGObjectGroup(TSVGImage& document) : TSVGObject(document, svgGroup)
{
}

// ---- shapes ----

namespace {

// Runs `read(name, value)` for every attribute: the kinds' second pass over a tag.
template <typename Read>
void forEachAttribute(const TAttributes& attributes, Read read)
{
    for (int i = 0; i < attributes.Count(); ++i)
        read(attributes.At(i).Name, attributes.At(i).Value);
}

} // namespace

// The base pass comes first for the shared attributes; the coordinates are then picked from the
// same list.
void TSVGObjectLine::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    readLengths(attributes, {{"x1", &X1}, {"y1", &Y1}, {"x2", &X2}, {"y2", &Y2}});
}

void TSVGObjectLine::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    readDoubles(stream, {&X1, &Y1, &X2, &Y2});
}

void TSVGObjectLine::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    writeDoubles(stream, {X1, Y1, X2, Y2});
}

void TSVGObjectRect::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    readLengths(attributes, {{"x", &X}, {"y", &Y}, {"width", &Width}, {"height", &Height}});
}

void TSVGObjectRect::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    readDoubles(stream, {&X, &Y, &Width, &Height});
}

void TSVGObjectRect::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    writeDoubles(stream, {X, Y, Width, Height});
}

void TSVGObjectEllipse::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    readLengths(attributes, {{"cx", &CX}, {"cy", &CY}, {"rx", &RX}, {"ry", &RY}});
    // Runs after readLengths, so "r" beats "rx" and "ry" wherever it stands in the tag: rx="5"
    // with r="3" gives 3 for both radii.
    forEachAttribute(attributes, [this](const QString& n, const QString& v) {
        if (n == QLatin1String("r"))
            RX = RY = ParseLength(v);
    });
}

void TSVGObjectEllipse::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    readDoubles(stream, {&CX, &CY, &RX, &RY});
}

void TSVGObjectEllipse::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    writeDoubles(stream, {CX, CY, RX, RY});
}

// Replaces any earlier list. Pairs are fetched as text because ParseLength has to see each number
// together with what is attached to it.
void TSVGObjectPolygon::ParsePoints(const QString& text)
{
    Points.clear();
    TSVGTokenizer tokens(text);
    QString x, y;
    while (tokens.NextTextPair(x, y))
        Points.emplace_back(float(ParseLength(x)), float(ParseLength(y)));
}

void TSVGObjectPolygon::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    forEachAttribute(attributes, [this](const QString& n, const QString& v) {
        if (n == QLatin1String("points"))
            ParsePoints(v);
    });
}

void TSVGObjectPolygon::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    const qint32 count = stream.ReadInteger();
    // A point takes two singles, 8 bytes. Checking the count against the bytes left, before the
    // reserve, stops a damaged count from asking for huge memory. The 64-bit product matters:
    // 300,000,000 points make 2,400,000,000 bytes, more than 32 signed bits hold.
    if (count < 0 || qint64(count) * 8 > stream.Remaining())
        throw EReadError();
    Points.clear();
    Points.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        const float x = stream.ReadSingle();
        const float y = stream.ReadSingle();
        Points.emplace_back(x, y);
    }
}

void TSVGObjectPolygon::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    stream.WriteInteger(qint32(Points.size()));
    for (const QPointF& p : Points) {
        stream.WriteSingle(float(p.x()));
        stream.WriteSingle(float(p.y()));
    }
}

// Turns path commands into figures. Capital letters take absolute positions and small ones offsets
// from the current point, which every drawing command moves to its end. An unknown word draws
// nothing.
void TSVGObjectPath::ParsePathData(const QString& text)
{
    Path = TSVGPath();
    TSVGTokenizer tokens(text);
    QPointF current(0, 0);
    QPointF lastControl(0, 0);
    QString word, previous;
    while (tokens.NextWord(word)) {
        // Judged from the previous command, because lastControl has a meaning for "S" just when
        // that command was itself a curve.
        const bool smoothAfterCurve = previous == QLatin1String("C")
            || previous == QLatin1String("c") || previous == QLatin1String("S")
            || previous == QLatin1String("s");
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        if (word == QLatin1String("M") || word == QLatin1String("m")) {
            tokens.NextFloatPair(a, b);
            // The start point is not added by itself; it goes in with the next segment, since
            // AddLine and AddBezier are handed both ends.
            Path.StartFigure();
            current = word == QLatin1String("M") ? QPointF(a, b) : current + QPointF(a, b);
        } else if (word == QLatin1String("L") || word == QLatin1String("l")) {
            tokens.NextFloatPair(a, b);
            const QPointF to = word == QLatin1String("L") ? QPointF(a, b) : current + QPointF(a, b);
            Path.AddLine(current, to);
            current = to;
        } else if (word == QLatin1String("H") || word == QLatin1String("h")) {
            tokens.NextFloat(a);
            const QPointF to(word == QLatin1String("H") ? a : current.x() + a, current.y());
            Path.AddLine(current, to);
            current = to;
        } else if (word == QLatin1String("V") || word == QLatin1String("v")) {
            tokens.NextFloat(a);
            const QPointF to(current.x(), word == QLatin1String("V") ? a : current.y() + a);
            Path.AddLine(current, to);
            current = to;
        } else if (word == QLatin1String("C") || word == QLatin1String("c")) {
            tokens.NextFloatPair(a, b);
            tokens.NextFloatPair(c, d);
            tokens.NextFloatPair(e, f);
            // In the relative form all three points count from the start of the curve, not from
            // one another. A zero base lets the absolute form share the same sums.
            const QPointF base = word == QLatin1String("C") ? QPointF(0, 0) : current;
            const QPointF c1 = base + QPointF(a, b), c2 = base + QPointF(c, d),
                          to = base + QPointF(e, f);
            Path.AddBezier(current, c1, c2, to);
            lastControl = c2;
            current = to;
        } else if (word == QLatin1String("S") || word == QLatin1String("s")) {
            tokens.NextFloatPair(c, d);
            tokens.NextFloatPair(e, f);
            const QPointF base = word == QLatin1String("S") ? QPointF(0, 0) : current;
            // Mirrors the last control point in the current point so that the curve runs on
            // smoothly: from current (10, 0) and control (8, 3) it gets (12, -3). Without a curve
            // before it, the control point falls on the current point.
            const QPointF c1 = smoothAfterCurve ? 2 * current - lastControl : current;
            const QPointF c2 = base + QPointF(c, d), to = base + QPointF(e, f);
            Path.AddBezier(current, c1, c2, to);
            lastControl = c2;
            current = to;
        } else if (word == QLatin1String("Z") || word == QLatin1String("z")) {
            Path.CloseAllFigures();
        }
        previous = word;
    }
    CurrentX = current.x();
    CurrentY = current.y();
}

void TSVGObjectPath::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    forEachAttribute(attributes, [this](const QString& n, const QString& v) {
        if (n == QLatin1String("d"))
            ParsePathData(v);
    });
}

void TSVGObjectPath::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    quint8 fillMode = 0;
    stream.ReadBuffer(&fillMode, 1);
    const qint32 count = stream.ReadInteger();
    // Nine bytes for a point: two singles and one type byte. The check must precede the reserve
    // and the resize, which trust the count.
    if (count < 0 || qint64(count) * 9 > stream.Remaining())
        throw EReadError();
    // The path is assembled aside and moved in after IsValid agrees, so a refused record leaves
    // the old Path in place, though the common fields have been replaced by then.
    TSVGPath path;
    // Any stored mode other than winding is read as alternate, so no unknown value gets into the
    // path.
    path.FillMode = fillMode == FillModeWinding ? FillModeWinding : FillModeAlternate;
    path.Points.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        const float x = stream.ReadSingle();
        const float y = stream.ReadSingle();
        path.Points.emplace_back(x, y);
    }
    path.Types.resize(size_t(count));
    // The types follow as one block after all the points, not mixed in with them.
    stream.ReadBuffer(path.Types.data(), count);
    if (!path.IsValid())
        throw EReadError();
    Path = std::move(path);
}

void TSVGObjectPath::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    stream.WriteBuffer(&Path.FillMode, 1);
    stream.WriteInteger(qint32(Path.Points.size()));
    for (const QPointF& p : Path.Points) {
        stream.WriteSingle(float(p.x()));
        stream.WriteSingle(float(p.y()));
    }
    // The reader expects exactly one type for each point counted above, so Types and Points must
    // have equal length.
    stream.WriteBuffer(Path.Types.data(), qint64(Path.Types.size()));
}

// ---- pictures ----

void TSVGObjectImage::DecodePicture()
{
    // Turns waiting bytes into Picture once; with none waiting it does nothing, which makes
    // repeated calls cheap.
    if (PendingBytes.isEmpty())
        return;
    // A drawing may come from anywhere: the picture inside it is decoded as any other is.
    try {
        Picture = decodeImage(PendingBytes, ImageKind::Unknown).toImage();
    } catch (const std::exception&) {
    }
    // Cleared after a failure as well, so bad data is not tried again at each Refresh. Picture
    // then keeps what it held before.
    PendingBytes.clear();
}

// Takes the place of the base version: a picture needs no brush or pen, so decoding stands where
// UpdatePaint would.
void TSVGObjectImage::Refresh(bool runScript)
{
    ApplyClass(Class, false);
    DecodePicture();
    if (runScript)
        RunScript();
    Changed();
}

void TSVGObjectImage::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    readLengths(attributes, {{"x", &X}, {"y", &Y}, {"width", &Width}, {"height", &Height}});
    forEachAttribute(attributes, [this](const QString& n, const QString& v) {
        // Reading the tag just stores the bytes; the decoding waits for Refresh.
        if (n == QLatin1String("xlink:href"))
            PendingBytes = DecodeDataUri(v);
    });
}

void TSVGObjectImage::LoadFromStream(TChunkMgr& stream)
{
    loadCommon(stream);
    readDoubles(stream, {&X, &Y, &Width, &Height});
    PendingBytes = stream.ReadText(false);
    DecodePicture();
}

void TSVGObjectImage::SaveToStream(TChunkMgr& stream) const
{
    saveCommon(stream);
    writeDoubles(stream, {X, Y, Width, Height});
    // The picture is stored as PNG whatever form it arrived in. Without a picture the text is
    // empty, and DecodePicture passes over that on loading.
    QByteArray png;
    if (!Picture.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Picture.save(&buffer, "PNG");
    }
    stream.WriteText(png, false);
}

// ---- gradients ----

TSVGObjectGradient::TSVGObjectGradient(TSVGImage& document, quint8 kind)
    : TSVGObject(document, kind)
{
}

// Adds one entry to each of three parallel lists and raises StopCount with them. Other methods
// index all three by the same number, so the lengths must stay equal. A stop's class is just noted
// here; completeStops looks up its colour.
void TSVGObjectGradient::AddStop(const TAttributes& attributes)
{
    QString stopClass;
    std::uint32_t colour = 0;
    float offset = 0;
    for (int i = 0; i < attributes.Count(); ++i) {
        const auto& a = attributes.At(i);
        if (a.Name == QLatin1String("class"))
            stopClass = a.Value;
        else if (a.Name == QLatin1String("offset"))
            offset = float(ParseLength(a.Value));
        else if (a.Name == QLatin1String("stop-color"))
            colour = ParseColor(a.Value, 255, Document->Opacity);
    }
    StopClasses.append(stopClass);
    StopColors.push_back(colour);
    StopOffsets.push_back(offset);
    ++StopCount;
}

void TSVGObjectGradient::ReadAttributes(const TAttributes& attributes)
{
    TSVGObject::ReadAttributes(attributes);
    readLengths(attributes, {{"x1", &X1}, {"y1", &Y1}, {"x2", &X2}, {"y2", &Y2}});
}

// Gives stops with a class the colour from the first sheet of that name, over any colour of their
// own, then stretches the list to cover 0 to 1. Offsets 0.2 and 0.8 become 0, 0.2, 0.8 and 1, the
// new ends repeating their neighbours' colours. A second call finds the ends in place and adds
// none.
void TSVGObjectGradient::completeStops()
{
    for (int i = 0; i < StopCount; ++i) {
        if (StopClasses[i].isEmpty())
            continue;
        for (const auto& sheet : Document->StyleSheets)
            if (sheet->Name == StopClasses[i]) {
                StopColors[size_t(i)] = sheet->GetColor(QStringLiteral("stop-color"));
                break;
            }
    }
    if (StopCount == 0)
        return;
    if (StopOffsets.back() != 1) {
        StopClasses.append(StopClasses.back());
        StopColors.push_back(StopColors.back());
        StopOffsets.push_back(1);
        ++StopCount;
    }
    // A colour line must start at 0 as well, or the whole brush is refused and the
    // shape turns transparent.
    if (StopOffsets.front() > 0) {
        StopClasses.prepend(StopClasses.front());
        StopColors.insert(StopColors.begin(), StopColors.front());
        StopOffsets.insert(StopOffsets.begin(), 0.0f);
        ++StopCount;
    }
}

void TSVGObjectGradient::UpdateBrush()
{
    completeStops();
}

void TSVGObjectGradient::SaveToXml(QByteArray& out) const
{
    out.append("\r\n");
    // The tag is left open because the stops are written inside it. They include the end stops
    // that completeStops may have added.
    out.append(SourceTag(false));
    for (int i = 0; i < StopCount; ++i) {
        out.append("\r\n<stop offset=\"");
        out.append(FloatToStr(StopOffsets[size_t(i)]).toLatin1());
        out.append("\" stop-color=\"");
        // The alpha byte is masked off and the rest padded to six digits: 0xFF0080FF is written as
        // "#0080ff".
        out.append(QStringLiteral("#%1")
                       .arg(StopColors[size_t(i)] & 0xFFFFFFu, 6, 16, QLatin1Char('0'))
                       .toLatin1());
        out.append('"');
        if (!StopClasses[i].isEmpty()) {
            out.append(" class=\"");
            out.append(EscapeXml(StopClasses[i].toUtf8()));
            out.append('"');
        }
        out.append("/>");
    }
    out.append(Kind == svgLinearGradient ? "\r\n</linearGradient>" : "\r\n</radialGradient>");
}

// Builds the brush that UpdatePaint copies into shapes, so it has to run before they refresh. The
// stops are completed first, because the brush takes them as they are.
void TSVGObjectLinearGradient::UpdateBrush()
{
    completeStops();
    TSVGBrush brush;
    brush.BrushKind = TSVGBrush::LinearGradient;
    brush.Start = QPointF(float(X1), float(Y1));
    brush.End = QPointF(float(X2), float(Y2));
    for (int i = 0; i < StopCount; ++i)
        brush.Stops.push_back({StopOffsets[size_t(i)], StopColors[size_t(i)]});
    // Without stops the platform's brush keeps its transparent end colours.
    if (brush.Stops.empty())
        brush.Stops = {{0, 0}, {1, 0}};
    GradientBrush = brush;
}

// Gradients have a record of their own without the common paint fields, so loadCommon must not be
// used here; the kind byte is checked in the same way.
void TSVGObjectLinearGradient::LoadFromStream(TChunkMgr& stream)
{
    quint8 kind = 0;
    stream.ReadBuffer(&kind, 1);
    if (kind != Kind)
        throw EReadError();
    Source = readText(stream);
    Id = readText(stream);
    const qint32 count = stream.ReadInteger();
    // A stop is reckoned at 12 bytes at least, 8 of them for its colour and offset.
    if (count < 0 || qint64(count) * 12 > stream.Remaining())
        throw EReadError();
    // All lists are emptied together and StopCount grows with each stop read, so they agree even
    // if the stream fails between two stops.
    StopClasses.clear();
    StopColors.clear();
    StopOffsets.clear();
    StopCount = 0;
    for (qint32 i = 0; i < count; ++i) {
        const QByteArray stopClass = stream.ReadText(false);
        StopClasses.append(Document->FormatVersion >= CompactVersionUtf8
                ? DecodeUtf8OrAnsi(stopClass)
                : FromAnsi(stopClass));
        StopColors.push_back(std::uint32_t(stream.ReadInteger()));
        StopOffsets.push_back(stream.ReadSingle());
        ++StopCount;
    }
    readDoubles(stream, {&X1, &Y1, &X2, &Y2});
}

// Here class, colour and offset are written stop by stop, unlike the radial record, which keeps
// colours and offsets in separate blocks.
void TSVGObjectLinearGradient::SaveToStream(TChunkMgr& stream) const
{
    stream.WriteBuffer(&Kind, 1);
    writeText(stream, Source);
    writeText(stream, Id);
    stream.WriteInteger(StopCount);
    for (int i = 0; i < StopCount; ++i) {
        stream.WriteText(StopClasses[i].toUtf8(), false);
        stream.WriteInteger(qint32(StopColors[size_t(i)]));
        stream.WriteSingle(StopOffsets[size_t(i)]);
    }
    writeDoubles(stream, {X1, Y1, X2, Y2});
}

void TSVGObjectRadialGradient::UpdateBrush()
{
    // Radial gradients keep their stops; no fill can use one.
}

// This record has no source text and no class names. The coordinates come before the stops, then
// all colours, then all offsets.
void TSVGObjectRadialGradient::LoadFromStream(TChunkMgr& stream)
{
    quint8 kind = 0;
    stream.ReadBuffer(&kind, 1);
    if (kind != Kind)
        throw EReadError();
    Id = readText(stream);
    readDoubles(stream, {&X1, &Y1, &X2, &Y2});
    const qint32 count = stream.ReadInteger();
    if (count < 0 || qint64(count) * 8 > stream.Remaining())
        throw EReadError();
    StopColors.resize(size_t(count));
    StopOffsets.resize(size_t(count));
    for (qint32 i = 0; i < count; ++i)
        StopColors[size_t(i)] = std::uint32_t(stream.ReadInteger());
    for (qint32 i = 0; i < count; ++i)
        StopOffsets[size_t(i)] = stream.ReadSingle();
    // Empty names stand in for the missing classes, because SaveToXml and completeStops index
    // StopClasses for each stop.
    StopClasses = QStringList();
    for (qint32 i = 0; i < count; ++i)
        StopClasses.append(QString());
    StopCount = count;
}

// The count written is StopCount, but the loops run over the lists themselves, so the record can
// be read back just when they agree.
void TSVGObjectRadialGradient::SaveToStream(TChunkMgr& stream) const
{
    stream.WriteBuffer(&Kind, 1);
    writeText(stream, Id);
    writeDoubles(stream, {X1, Y1, X2, Y2});
    stream.WriteInteger(StopCount);
    for (std::uint32_t c : StopColors)
        stream.WriteInteger(qint32(c));
    for (float o : StopOffsets)
        stream.WriteSingle(o);
}

} // namespace albumen
