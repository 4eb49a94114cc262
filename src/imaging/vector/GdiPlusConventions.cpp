/*
 * Turns the stored pens, brushes, paths, fonts and alignments of vector documents into the Qt
 * values that draw them. Each conversion reads one description and returns a new value, so they
 * share no state and need no order. BeginVectorGraphics instead changes the painter it is given
 * and has to come before the drawing.
 */
#include "imaging/vector/GdiPlusConventions.h"

#include "imaging/vector/SVGText.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

namespace albumen {

// The shift adds to the painter's current transform, so a second call without a restore in between
// moves the drawing again. With 0.484375 added, edges at -0.5 and 9.5 land on -0.015625 and
// 9.984375, and the pixel centres 0.5 to 9.5 lie between them.
void BeginVectorGraphics(QPainter& painter, PixelOffset offset)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A shade under half a pixel: an edge that runs exactly through pixel centres then
    // takes the pixels right and below it and leaves those left and above, as the
    // drawings' graphics did (1/64 is the rasteriser's step).
    if (offset == PixelOffset::Integer)
        painter.translate(0.5 - 1.0 / 64, 0.5 - 1.0 / 64);
}

// The top byte is alpha: 0x80FF0000 is half-transparent red. QColor's constructor from a QRgb
// would make it opaque.
QColor ArgbToColor(std::uint32_t argb)
{
    return QColor::fromRgba(QRgb(argb));
}

QPen PenFromDescription(const TSVGPen& description)
{
    QPen pen(ArgbToColor(description.Color));
    pen.setWidthF(description.Width);
    switch (description.LineCap) {
    case LineCapSquare:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case LineCapRound:
        pen.setCapStyle(Qt::RoundCap);
        break;
    default:
        pen.setCapStyle(Qt::FlatCap);
    }
    switch (description.LineJoin) {
    case LineJoinBevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case LineJoinRound:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    default:
        pen.setJoinStyle(Qt::SvgMiterJoin);
        pen.setMiterLimit(description.MiterLimit / 2);
    }
    if (!description.Dashes.empty()) {
        QList<qreal> pattern;
        for (float d : description.Dashes)
            pattern.append(std::max<qreal>(d, 1e-3)); // a zero dash would stop the stroker
        if (pattern.size() % 2)
            pattern += pattern; // an odd list repeats to make dash and gap pairs
        // A list of 3, 1, 2 arrives here as 3, 1, 2, 3, 1, 2, so dash and gap swap roles in the
        // second round.
        pen.setDashPattern(pattern);
    }
    return pen;
}

QBrush BrushFromDescription(const TSVGBrush& description)
{
    if (description.BrushKind == TSVGBrush::Solid)
        return QBrush(ArgbToColor(description.Color));
    QLinearGradient gradient(description.Start, description.End);
    // Past the end point the colours run back: with a gradient from x 0 to x 10, x 15 shows the
    // colour of x 5.
    gradient.setSpread(QGradient::ReflectSpread);
    QGradientStops stops;
    for (const TSVGGradientStop& stop : description.Stops)
        stops.append({qBound<qreal>(0, stop.Offset, 1), ArgbToColor(stop.Color)});
    gradient.setStops(stops);
    return QBrush(gradient);
}

// Points and Types run in parallel; the shorter one sets the length. A curve takes three points
// and carries its close flag on the third. A curve cut short by the end of the data becomes
// straight lines to the points left.
QPainterPath PainterPathFromPath(const TSVGPath& path)
{
    QPainterPath result;
    result.setFillRule(path.FillMode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    const size_t n = std::min(path.Points.size(), path.Types.size());
    for (size_t i = 0; i < n;) {
        const quint8 type = path.Types[i] & PathPointTypeMask;
        bool close = false;
        if (type == PathPointStart) {
            result.moveTo(path.Points[i]);
            close = path.Types[i] & PathPointCloseSubpath;
            ++i;
        } else if (type == PathPointBezier && i + 2 < n) {
            result.cubicTo(path.Points[i], path.Points[i + 1], path.Points[i + 2]);
            close = path.Types[i + 2] & PathPointCloseSubpath;
            i += 3;
        } else {
            result.lineTo(path.Points[i]);
            close = path.Types[i] & PathPointCloseSubpath;
            ++i;
        }
        if (close)
            result.closeSubpath();
    }
    return result;
}

QFont FontFromDescription(const TSVGFont& description)
{
    // A family the system does not have falls back to the generic sans-serif family.
    QString family = description.Family;
    if (!QFontDatabase::hasFamily(family))
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    // Qt refuses a point size of zero or less, hence the floor.
    font.setPointSizeF(std::max(description.PointSize, 0.1));
    // Style is a set of bits: 5 means bold and underlined.
    font.setBold(description.Style & 1);
    font.setItalic(description.Style & 2);
    font.setUnderline(description.Style & 4);
    font.setStrikeOut(description.Style & 8);
    font.setKerning(false); // typographic formats place glyphs by their advances
    return font;
}

int TextFlags(const TSVGFont& font, bool wrapWords)
{
    // AlignAbsolute stops Qt from mirroring left and right for right-to-left text, which would
    // undo the swap made below.
    int flags = Qt::TextDontClip | Qt::AlignAbsolute;
    if (wrapWords)
        flags |= Qt::TextWordWrap;
    const int near = font.RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const int far = font.RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
    switch (font.HorizontalAlignment) {
    case 1:
        flags |= Qt::AlignHCenter;
        break;
    case 2:
        flags |= far;
        break;
    default:
        flags |= near;
    }
    switch (font.VerticalAlignment) {
    case 1:
        flags |= Qt::AlignVCenter;
        break;
    case 2:
        flags |= Qt::AlignBottom;
        break;
    default:
        flags |= Qt::AlignTop;
    }
    return flags;
}

} // namespace albumen
