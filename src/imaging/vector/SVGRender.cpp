/*
 * Paints the drawing objects with a QPainter. The document goes through its list in order, and
 * each object resolves its lengths, maps them through its own, its group's and the document's
 * transforms, and draws with the Brush and Pen prepared earlier. The painter's world transform
 * comes on top of that and is kept in GraphicsTransform for hit tests. Text boxes draw either
 * plain text or a finished picture, and LoadFromTable fills their layout from a database record
 * before drawing.
 */
#include "imaging/vector/SVGRender.h"

#include "foundation/text/CodePage.h"
#include "foundation/text/StringFields.h"
#include "imaging/vector/GdiPlusConventions.h"
#include "imaging/vector/SVGText.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/dbf/DbaseTable.h"

#include <QPainter>

#include <cmath>

namespace albumen {

namespace {

// Pen and brush of an object, or none, set on the painter.
void usePaint(QPainter& painter, const TSVGObject& object, bool fill, bool outline)
{
    // A missing paint is set as an explicit "none", since the painter would otherwise go on using
    // the previous object's brush or pen.
    painter.setBrush(
        fill && object.Brush ? BrushFromDescription(*object.Brush) : QBrush(Qt::NoBrush));
    painter.setPen(outline && object.Pen ? PenFromDescription(*object.Pen) : QPen(Qt::NoPen));
}

// Fills, then outlines, each when the object has the paint for it.
template <typename Figure>
void fillThenOutline(QPainter& painter, const TSVGObject& object, Figure figure)
{
    // The figure is drawn once for each paint, the outline second so that it lies on top of the
    // fill. An object with neither paint draws nothing.
    if (object.Brush) {
        usePaint(painter, object, true, false);
        figure();
    }
    if (object.Pen) {
        usePaint(painter, object, false, true);
        figure();
    }
}

// Text drawn with the object's fill brush.
void useTextPaint(QPainter& painter, const TSVGObject& object, const TSVGFont& font)
{
    // Callers must have checked Brush, which is dereferenced here. Qt draws text with the pen, so
    // the fill brush is wrapped in one.
    painter.setFont(FontFromDescription(font));
    painter.setPen(QPen(BrushFromDescription(*object.Brush), 1));
    painter.setLayoutDirection(font.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace

// ---- the document ----

void TSVG_GDI::Render(QPainter& painter)
{
    // Taken before any object draws, while the painter still has the caller's transform. List
    // order is stacking order: later objects cover earlier ones.
    GraphicsTransform = painter.worldTransform();
    for (const auto& object : Objects)
        if (object->Drawable && object->Display)
            object->Draw(painter);
}

void TSVG_GDI::RenderToBitmap(Bitmap32& bitmap, int x, int y)
{
    if (bitmap.empty())
        return;
    QImage& image = bitmap.image();
    // Font sizes in points become pixels at 96 dpi, whatever the picture says about itself.
    const int dotsX = image.dotsPerMeterX(), dotsY = image.dotsPerMeterY();
    // 96 dots an inch divided by 0.0254 metres is about 3780 dots a metre. It is set before the
    // painter opens, so that the painter works with this resolution.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    {
        // The inner block ends the painter before the image gets its own resolution back.
        QPainter painter(&image);
        BeginVectorGraphics(painter);
        painter.translate(x, y);
        Render(painter);
    }
    image.setDotsPerMeterX(dotsX);
    image.setDotsPerMeterY(dotsY);
    // Hit tests work in the bitmap's pixels.
    GraphicsTransform = QTransform::fromTranslate(x, y);
}

// ---- shapes ----

void TSVGObjectLine::Draw(QPainter& painter)
{
    if (!Pen)
        return; // a line is never filled
    // Percentages are resolved before the mapping, because the transforms work on plain units.
    QPointF p[2] = {{ResolveX(X1), ResolveY(Y1)}, {ResolveX(X2), ResolveY(Y2)}};
    TransformPoints(p, 2);
    usePaint(painter, *this, false, true);
    painter.drawLine(p[0], p[1]);
}

void TSVGObjectLine::AddToPath(QPainterPath& path)
{
    // The same two points as in Draw, but with no need for a pen: the path is about shape, not
    // paint.
    QPointF p[2] = {{ResolveX(X1), ResolveY(Y1)}, {ResolveX(X2), ResolveY(Y2)}};
    TransformPoints(p, 2);
    path.moveTo(p[0]);
    path.lineTo(p[1]);
}

void TSVGObjectRect::Draw(QPainter& painter)
{
    QPointF p[2] = {{X, Y}, {X + ResolveX(Width), Y + ResolveY(Height)}};
    TransformPoints(p, 2);
    // The smoothing hint is noted so that it can be put back on both ways out, since this shape
    // draws without it.
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.save();
    try {
        // The rotation turns about the mapped top left corner. It acts on the painter, so the
        // rectangle itself can stay upright.
        ApplyRotation(painter, p[0].x(), p[0].y());
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Half a unit more on the top and left: the rectangle covers the pixels of its
        // corners on the drawings' grid.
        const QRectF r(
            p[0].x() - 0.5, p[0].y() - 0.5, p[1].x() - p[0].x() + 0.5, p[1].y() - p[0].y() + 0.5);
        // Corners (10, 10) and (20, 20) give a rectangle from 9.5 that is 10.5 wide and high, so
        // the right and bottom edges stay at 20.
        fillThenOutline(painter, *this, [&] { painter.drawRect(r); });
    } catch (...) {
        // An exception must not leave the painter turned or the saved states unbalanced for
        // whoever draws next.
        painter.restore();
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        throw;
    }
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing, smooth);
}

void TSVGObjectRect::AddToPath(QPainterPath& path)
{
    // Uses the same box as Draw, half unit included, so the two must be changed together.
    QPointF p[2] = {{X, Y}, {X + ResolveX(Width), Y + ResolveY(Height)}};
    TransformPoints(p, 2);
    path.addRect(QRectF(
        p[0].x() - 0.5, p[0].y() - 0.5, p[1].x() - p[0].x() + 0.5, p[1].y() - p[0].y() + 0.5));
}

void TSVGObjectEllipse::Draw(QPainter& painter)
{
    const double cx = ResolveX(CX), cy = ResolveY(CY), rx = ResolveX(RX), ry = ResolveY(RY);
    // Opposite corners of the bounding box: a centre at 50 with radius 20 runs from 30 to 70.
    QPointF p[2] = {{cx - rx, cy - ry}, {cx + rx, cy + ry}};
    TransformPoints(p, 2);
    const QRectF box(p[0], QSizeF(p[1].x() - p[0].x(), p[1].y() - p[0].y()));
    fillThenOutline(painter, *this, [&] { painter.drawEllipse(box); });
}

void TSVGObjectPolygon::Draw(QPainter& painter)
{
    // Needed for the closing step below, which takes the first point of the polygon and so
    // requires one to exist.
    if (Points.empty())
        return;
    QPolygonF polygon;
    for (const QPointF& p : Points)
        polygon.append(TransformPoint(QPointF(ResolveX(p.x()), ResolveY(p.y()))));
    polygon.append(polygon.front());
    fillThenOutline(painter, *this, [&] { painter.drawPolygon(polygon, Qt::OddEvenFill); });
}

void TSVGObjectPath::Draw(QPainter& painter)
{
    // Transform changes the path in place. On the stored Path the transforms would pile up with
    // each drawing.
    TSVGPath copy = Path;
    copy.Transform(FullTransform());
    const QPainterPath path = PainterPathFromPath(copy);
    fillThenOutline(painter, *this, [&] { painter.drawPath(path); });
}

void TSVGObjectPath::AddToPath(QPainterPath& path)
{
    TSVGPath copy = Path;
    copy.Transform(FullTransform());
    path.addPath(PainterPathFromPath(copy));
}

void TSVGObjectImage::Draw(QPainter& painter)
{
    if (Picture.isNull())
        return;
    QPointF p[2] = {{X, Y}, {X + Width, Y + Height}};
    TransformPoints(p, 2);
    // One unit less than the box: the height the drawings were made with.
    const QRectF target(p[0].x(), p[0].y(), p[1].x() - p[0].x(), p[1].y() - p[0].y() - 1);
    // Tested after the mapping and the one-unit cut, so a box that ends up one unit high or less
    // draws nothing.
    if (target.width() <= 0 || target.height() <= 0)
        return;
    painter.save();
    // The smoothing hint is for this picture alone; save and restore keep it from reaching later
    // objects.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, Picture);
    painter.restore();
}

// ---- texts ----

void TSVGObjectText::Draw(QPainter& painter)
{
    if (!Brush || Text.isEmpty())
        return;
    const QPointF anchor = TransformPoint(QPointF(ResolveX(X), ResolveY(Y)));
    painter.save();
    useTextPaint(painter, *this, Font);
    // The rectangle has no size, so the flags alone decide how the text lies about the anchor
    // point.
    painter.drawText(QRectF(anchor, QSizeF(0, 0)), TextFlags(Font, false), Text);
    painter.restore();
}

void TSVGObjectTextRect::Draw(QPainter& painter)
{
    if (!Brush || Text.isEmpty())
        return;
    QPointF p[2] = {{X, Y}, {X + ResolveX(Width), Y + ResolveY(Height)}};
    TransformPoints(p, 2);
    painter.save();
    // Must follow the save, so that the restore undoes the turn along with the font and pen.
    ApplyRotation(painter, p[0].x(), p[0].y());
    useTextPaint(painter, *this, Font);
    painter.drawText(QRectF(p[0], p[1]), TextFlags(Font, true), Text);
    painter.restore();
}

void TSVGObjectTextEdit::Draw(QPainter& painter)
{
    if (Layout.text.isEmpty())
        return;
    // The indent is taken off all four sides before the mapping: X 10, Width 100 and Indent 4
    // leave 14 to 106.
    QPointF p[2] = {{X + Indent, Y + Indent}, {X + Width - Indent, Y + Height - Indent}};
    TransformPoints(p, 2);
    // Kinds other than "simple" show a picture laid out beforehand; until there is one, the box
    // stays empty. This branch does not look at Brush.
    if (Layout.kind != QLatin1String("simple")) {
        if (!Layout.picture)
            return;
        const QSizeF size = Layout.picture->sizeMillimetres();
        if (size.width() <= 0)
            return;
        const double w = p[1].x() - p[0].x();
        // The picture fills the width and keeps its proportions, so just the ratio of the
        // millimetres counts: 50 by 20 in a width of 100 becomes 40 high. The width test above
        // guards this division.
        const double h = size.height() * w / size.width();
        double y = 0;
        // 0 sets the picture at the top, 1 in the middle and 2 at the bottom; another value draws
        // nothing. In a box 100 high, a picture of 40 starts 30 down for the middle.
        switch (BaselineAnchor) {
        case 0:
            y = p[0].y();
            break;
        case 1:
            y = p[0].y() + (p[1].y() - p[0].y() - h) / 2;
            break;
        case 2:
            y = p[1].y() - h;
            break;
        default:
            return;
        }
        Layout.picture->draw(painter, QRectF(p[0].x(), y, w, h));
        return;
    }
    if (!Brush)
        return;
    painter.save();
    useTextPaint(painter, *this, Font);
    painter.drawText(QRectF(p[0], p[1]), TextFlags(Font, true), Layout.text);
    painter.restore();
}

// Fetches the box's text by RecordKey and prepares Layout for Draw. With no table, no key, no "id"
// field or no matching record, the layout stays untouched.
void TSVGObjectTextEdit::LoadFromTable()
{
    dbf::DbaseTable* table = Document->Table();
    if (!table || RecordKey.isEmpty())
        return;
    try {
        // Locate has to succeed before Bytes is used, because the fields are read from the record
        // it finds.
        if (table->FieldIndex("id") < 0 || !table->Locate("id", RecordKey.toUtf8()))
            return;
        const QString text
            = table->FieldIndex("text") >= 0 ? DecodeUtf8OrAnsi(table->Bytes("text")) : QString();
        if (Layout.kind == QLatin1String("simple")) {
            Layout.text = text;
            const QString style = table->FieldIndex("style") >= 0
                ? DecodeUtf8OrAnsi(table->Bytes("style"))
                : QString();
            TZTSimpleText& simple = Layout.simpleStyle;
            // The style is a list split by semicolons: font, size, style bits, colour, alignment.
            // Each part has its own fallback, so "Times;12" keeps its font and size and takes 0
            // for the bits and 1 for the alignment.
            const QString font = GetToken(1, style, QLatin1Char(';'));
            simple.fontName = font.isEmpty() ? QStringLiteral("Arial") : font;
            bool ok = false;
            const int size = GetToken(2, style, QLatin1Char(';')).toInt(&ok);
            simple.size = ok ? size : 8;
            const int bits = GetToken(3, style, QLatin1Char(';')).toInt(&ok);
            simple.style = ok ? bits : 0;
            // The stored colour has no alpha: it stands for an opaque one.
            const std::uint32_t rgb = HexToColor32(GetToken(4, style, QLatin1Char(';')), 0);
            simple.color = QColor::fromRgb(QRgb(rgb | 0xFF000000u));
            const int alignment = GetToken(5, style, QLatin1Char(';')).toInt(&ok);
            simple.alignment = ok ? alignment : 1;
            return;
        }
        // The old layout is released before its fields are filled again for the new text.
        FreeRtfLayout(Layout);
        // Converts units of 1/72 inch to millimetres, less the indent on both sides: Width 154
        // with Indent 5 leaves 144, which is 2 inches or 50.8 mm.
        Layout.width = float((Width - 2 * double(Indent)) / 72 * 25.4);
        int alignment = TextAnchor;
        // Right-to-left documents swap the two sides, 0 with 2, while the middle value 1 stays.
        if (Document->RightToLeft && (alignment == 0 || alignment == 2))
            alignment = 2 - alignment;
        // The fill as a system colour value: red in the low byte, alpha dropped.
        const TColor colour = HexToColor(Fill, 0x1FFFFFFF) & 0xFFFFFF;
        QByteArray rtf;
        PlainTextToRtf(text, FontFamily, int(std::nearbyint(FontSize)), rtf, Document->RightToLeft,
            alignment, QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int(colour >> 16)),
            FontStyle);
        // Latin-1 maps each byte to one character, so the RTF passes into the string unaltered.
        Layout.text = QString::fromLatin1(rtf);
        LayoutRtfData(Layout);
    } catch (const dbf::DbaseError&) {
        // A damaged record leaves the box as it was.
    }
}

} // namespace albumen
