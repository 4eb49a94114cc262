/*
 * Puts rectangle edges in order, turns them into integer pixel rectangles and maps them between
 * bitmap and view coordinates.
 */
#include "platform/imageview/ViewTypes.h"

#include <algorithm>
#include <cmath>

namespace albumen {

FloatRect FloatRect::Normalized() const
{
    return {
        std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
}

QRect OuterRect(const FloatRect& r)
{
    const int left = int(std::floor(r.Left));
    const int top = int(std::floor(r.Top));
    const int right = int(std::ceil(r.Right));
    const int bottom = int(std::ceil(r.Bottom));
    // QRect counts its last column and row as inside, hence the - 1: edges 1.2 and 3.5 become 1
    // and 4, which is columns 1 to 3.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect RoundedRect(const FloatRect& r)
{
    const int left = int(std::nearbyint(r.Left));
    const int top = int(std::nearbyint(r.Top));
    const int right = int(std::nearbyint(r.Right));
    const int bottom = int(std::nearbyint(r.Bottom));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A negative scale swaps the mapped edges, so the result is put in order again.
FloatRect ViewTransform::ToView(const FloatRect& r) const
{
    return FloatRect{r.Left * ScaleX + ShiftX, r.Top * ScaleY + ShiftY, r.Right * ScaleX + ShiftX,
        r.Bottom * ScaleY + ShiftY}
        .Normalized();
}

// Neither scale may be zero, as both are divisors.
FloatRect ViewTransform::ToBitmap(const FloatRect& r) const
{
    return FloatRect{(r.Left - ShiftX) / ScaleX, (r.Top - ShiftY) / ScaleY,
        (r.Right - ShiftX) / ScaleX, (r.Bottom - ShiftY) / ScaleY}
        .Normalized();
}

} // namespace albumen
