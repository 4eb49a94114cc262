#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace albumen {

class Bitmap32;

// A 2-D affine map built up step by step: each call applies its step after the ones before.
// Angles are in degrees; a positive angle turns counter-clockwise as seen on screen
// (y grows downwards).
class AffineTransformation {
public:
    AffineTransformation() { clear(); }

    void clear();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double centreX, double centreY, double degrees);
    void skew(double fx, double fy);

    QPointF transform(QPointF point) const;
    QPointF reverseTransform(QPointF point) const; // the identity's answer when not invertible
    bool invertible() const;

    // The part of the source that is transformed; an empty rectangle means the whole source.
    QRectF sourceRect() const { return m_sourceRect; }
    void setSourceRect(const QRectF& rect) { m_sourceRect = rect; }

    // The bounding box of a rectangle after the transformation.
    QRectF transformedBounds(const QRectF& rect) const;

    // The same map for QPainter.
    QTransform toQTransform() const;

    // m[column][row] as x' = m[0][0] x + m[1][0] y + m[2][0], y' = m[0][1] x + m[1][1] y + m[2][1].
    double matrix(int column, int row) const { return m[column][row]; }

private:
    void multiplyBy(const double op[3][3]);

    double m[3][3];
    QRectF m_sourceRect;
};

// Draws `source` into `target` through the transformation (its source rectangle, or the
// whole source), sampling linearly with premultiplied weights so translucent and outer
// pixels do not bleed their colour. Samples beyond the source rectangle read the source's
// outer colour; target pixels whose centre maps entirely outside it are left alone. The
// result goes onto the target by the source's draw mode and master alpha (the blend rule of
// Bitmap32.h). `clipRect`, when not empty, limits the target pixels touched.
void transformBitmap32(Bitmap32& target, const Bitmap32& source,
    const AffineTransformation& transformation, const QRect& clipRect = QRect());

} // namespace albumen
