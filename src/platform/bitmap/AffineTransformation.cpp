/*
 * Builds an affine matrix from successive steps and uses its inverse to draw one bitmap into
 * another. transformBitmap32 finds the target area from the transformed bounds of the source, then
 * maps each target pixel centre in it back into the source and mixes the four pixels around that
 * point. Runs of finished pixels go to combineRow, which applies the source's draw settings.
 * Working backwards from the target visits each pixel once, so enlarging leaves no holes.
 */
#include "platform/bitmap/AffineTransformation.h"

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace albumen {

// Resets the matrix to the identity; a source rectangle set earlier stays in force.
void AffineTransformation::clear()
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[c][r] = c == r ? 1.0 : 0.0;
}

void AffineTransformation::multiplyBy(const double op[3][3])
{
    // result = op * m in column-vector form, so op comes after what m already does.
    double result[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result[c][r] = op[0][r] * m[c][0] + op[1][r] * m[c][1] + op[2][r] * m[c][2];
    // Copied back only now, because writing into m during the loop would change entries that later
    // rows of the same column still read.
    std::copy(&result[0][0], &result[0][0] + 9, &m[0][0]);
}

void AffineTransformation::translate(double dx, double dy)
{
    // Each inner brace is a column, so the offsets form the third one and are added to x and y.
    const double op[3][3] = {{1, 0, 0}, {0, 1, 0}, {dx, dy, 1}};
    multiplyBy(op);
}

void AffineTransformation::scale(double sx, double sy)
{
    const double op[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}};
    multiplyBy(op);
}

// Moves the centre to the origin, turns, and moves it back. With centre (10, 0) and 90 degrees,
// (11, 0) becomes (1, 0), then (0, -1), and ends at (10, -1), straight above the centre on screen.
void AffineTransformation::rotate(double centreX, double centreY, double degrees)
{
    const bool aroundPoint = centreX != 0.0 || centreY != 0.0;
    if (aroundPoint)
        translate(-centreX, -centreY);
    const double radians = degrees * std::numbers::pi / 180.0;
    const double s = std::sin(radians), c = std::cos(radians);
    // y points down, so (1, 0) turning counter-clockwise on screen goes to (c, -s).
    const double op[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    multiplyBy(op);
    if (aroundPoint)
        translate(centreX, centreY);
}

// Adds fx * y to x and fy * x to y, so skew(0.5, 0) takes (0, 10) to (5, 10). The step's
// determinant is 1 - fx * fy, so factors whose product is 1 flatten the plane and cannot be
// reversed.
void AffineTransformation::skew(double fx, double fy)
{
    const double op[3][3] = {{1, fy, 0}, {fx, 1, 0}, {0, 0, 1}};
    multiplyBy(op);
}

QPointF AffineTransformation::transform(QPointF p) const
{
    return {
        m[0][0] * p.x() + m[1][0] * p.y() + m[2][0], m[0][1] * p.x() + m[1][1] * p.y() + m[2][1]};
}

bool AffineTransformation::invertible() const
{
    const double det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    // Rejects NaN and infinity as well as maps that are nearly flat: a scale of 1e-7 both ways
    // gives 1e-14 and counts as not invertible.
    return std::isfinite(det) && std::abs(det) > 1e-12;
}

QPointF AffineTransformation::reverseTransform(QPointF p) const
{
    const double det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    if (!invertible())
        return p;
    // The offset comes off first, then the inverse of the 2x2 part applies. After scale(2, 2) and
    // translate(10, 0), the point (14, 6) becomes (4, 6) and then (2, 3).
    const double x = p.x() - m[2][0], y = p.y() - m[2][1];
    return {(m[1][1] * x - m[1][0] * y) / det, (-m[0][1] * x + m[0][0] * y) / det};
}

QRectF AffineTransformation::transformedBounds(const QRectF& rect) const
{
    // All four corners are needed, since after a rotation or skew any of them may be the
    // outermost.
    const QPointF corners[4] = {transform(rect.topLeft()), transform(rect.topRight()),
        transform(rect.bottomLeft()), transform(rect.bottomRight())};
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& c : corners) {
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QTransform AffineTransformation::toQTransform() const
{
    return QTransform(m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]);
}

void transformBitmap32(Bitmap32& target, const Bitmap32& source,
    const AffineTransformation& transformation, const QRect& clipRect)
{
    // Without an inverse, reverseTransform returns its argument unchanged, which would draw the
    // picture untransformed.
    if (source.empty() || target.empty() || !transformation.invertible())
        return;
    if (&target == &source) {
        const Bitmap32 copy(source);
        transformBitmap32(target, copy, transformation, clipRect);
        return;
    }
    QRectF sourceArea = transformation.sourceRect();
    if (sourceArea.isEmpty())
        sourceArea = QRectF(source.boundsRect());
    // A rectangle that misses the bitmap draws nothing, unlike an empty one, which was replaced by
    // the whole bitmap above.
    sourceArea = sourceArea & QRectF(source.boundsRect());
    if (sourceArea.isEmpty())
        return;
    const QRectF bounds = transformation.transformedBounds(sourceArea);
    // A QRect made from two points includes both, so bounds from 0 to 10 give pixels 0 to 10,
    // eleven across. The centre test in the row loop decides which of them are drawn.
    QRect area(QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
        QPoint(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom()))));
    area &= target.boundsRect();
    if (!clipRect.isEmpty())
        area &= clipRect;
    if (area.isEmpty())
        return;

    // Whole pixels of the source rectangle that may be sampled.
    const int left = int(std::floor(sourceArea.left()));
    const int top = int(std::floor(sourceArea.top()));
    // The limits are inclusive: an area from 0 to 10 ends at pixel 9, and so does one ending at
    // 9.5.
    const int right = int(std::ceil(sourceArea.right())) - 1;
    const int bottom = int(std::ceil(sourceArea.bottom())) - 1;
    const Color32 outer = source.outerColor();
    // Bitmap pixels outside the source rectangle also read as the outer colour, so nothing from
    // beyond the cut edge mixes in.
    auto sample = [&](int x, int y) -> Color32 {
        return (x < left || x > right || y < top || y > bottom) ? outer : source.pixel(x, y);
    };

    // The reverse map's steps along a target row.
    const QPointF origin = transformation.reverseTransform(QPointF(0, 0));
    // The map is affine, so these differences are the same everywhere; enlarging twofold gives a
    // stepX of (0.5, 0).
    const QPointF stepX = transformation.reverseTransform(QPointF(1, 0)) - origin;
    const QPointF stepY = transformation.reverseTransform(QPointF(0, 1)) - origin;

    target.bits(); // detach shared pixels here, not in several workers at once
    auto renderRows = [&](int firstRow, int endRow) {
        // Each call has its own buffer, so workers never share one.
        std::vector<Color32> row(area.width());
        for (int y = area.top() + firstRow; y < area.top() + endRow; ++y) {
            // Source position of the first pixel centre, in source pixel-centre coordinates.
            const QPointF start
                = origin + stepX * (area.left() + 0.5) + stepY * (y + 0.5) - QPointF(0.5, 0.5);
            // Start of the open run of computed pixels, or -1 for none. Only runs reach
            // combineRow, so skipped pixels keep their target value even in opaque mode.
            int runStart = -1;
            Color32* line = target.scanLine(y);
            auto flush = [&](int end) {
                if (runStart >= 0)
                    combineRow(row.data() + runStart, line + area.left() + runStart, end - runStart,
                        source.drawMode(), source.combineMode(), source.masterAlpha(),
                        source.pixelCombine());
                runStart = -1;
            };
            for (int i = 0; i < area.width(); ++i) {
                // Multiplied out for each i rather than summed, so rounding errors do not build up
                // along a row.
                const double u = start.x() + stepX.x() * i;
                const double v = start.y() + stepX.y() * i;
                // A centre farther than one pixel outside the source gets nothing at all.
                if (!(u >= left - 1.0 && v >= top - 1.0 && u <= right + 1.0 && v <= bottom + 1.0)) {
                    flush(i);
                    continue;
                }
                const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
                // Fractions in 1/256: u = -0.25 gives x0 = -1 and fx = 192, a quarter outer colour
                // and three quarters pixel 0. Rounding may yield 256, and the four weights still
                // sum to 65536.
                const unsigned fx = unsigned(std::lround((u - x0) * 256)),
                               fy = unsigned(std::lround((v - y0) * 256));
                Color32 c[4];
                // The upper limits are strict because x0 + 1 and y0 + 1 are read as well.
                if (x0 >= left && x0 < right && y0 >= top && y0 < bottom) {
                    const Color32* upper = source.scanLine(y0) + x0;
                    const Color32* lower = source.scanLine(y0 + 1) + x0;
                    c[0] = upper[0], c[1] = upper[1], c[2] = lower[0], c[3] = lower[1];
                } else {
                    c[0] = sample(x0, y0), c[1] = sample(x0 + 1, y0), c[2] = sample(x0, y0 + 1);
                    c[3] = sample(x0 + 1, y0 + 1);
                }
                const unsigned w[4]
                    = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
                Color32 out = 0;
                // The top byte of the AND is 255 only when all four alphas are.
                if ((c[0] & c[1] & c[2] & c[3]) >> 24 == 255) {
                    // All four opaque, as in nearly every photo: a plain weighted mean.
                    unsigned red = 32768, green = 32768, blue = 32768;
                    for (int k = 0; k < 4; ++k) {
                        red += w[k] * redOf(c[k]);
                        green += w[k] * greenOf(c[k]);
                        blue += w[k] * blueOf(c[k]);
                    }
                    // The sums began at 32768, half of 65536, so this shift rounds to nearest.
                    out = color32(red >> 16, green >> 16, blue >> 16);
                } else {
                    // Weighted by alpha, so a transparent neighbour adds coverage but no colour.
                    unsigned long long alphaSum = 0, red = 0, green = 0, blue = 0;
                    for (int k = 0; k < 4; ++k) {
                        // Opaque red beside a fully transparent pixel at equal weights keeps red
                        // at 255 and gets alpha 128.
                        const unsigned long long aw = (unsigned long long)w[k] * alphaOf(c[k]);
                        alphaSum += aw;
                        red += aw * redOf(c[k]);
                        green += aw * greenOf(c[k]);
                        blue += aw * blueOf(c[k]);
                    }
                    // With four fully transparent pixels there is nothing to divide by, and out
                    // stays 0.
                    if (alphaSum != 0)
                        out = color32(unsigned((red + alphaSum / 2) / alphaSum),
                            unsigned((green + alphaSum / 2) / alphaSum),
                            unsigned((blue + alphaSum / 2) / alphaSum),
                            unsigned((alphaSum + 32768) >> 16));
                }
                row[i] = out;
                if (runStart < 0)
                    runStart = i;
            }
            // Draws a run that reaches the end of the row.
            flush(area.width());
        }
    };
    // Rows are independent; a custom combine function is the caller's code, so it runs on
    // this thread only.
    const long long cost
        = source.drawMode() == DrawMode::Custom ? 0 : (long long)area.width() * area.height() * 8;
    // Row numbers passed to renderRows count from the top of area, which adds area.top() itself.
    detail::parallelChunks(area.height(), 32, cost, renderRows);
}

} // namespace albumen
