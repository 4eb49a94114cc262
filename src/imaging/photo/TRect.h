#pragma once

#include <QRect>

#include <algorithm>
#include <cstdint>

namespace albumen {

// A rectangle as the stored formats hold it: left, top, right, bottom, the right and bottom
// edges exclusive (a 10 x 10 picture is (0, 0, 10, 10)).
//
// Which rectangle where: the photo layer (src/imaging/photo: settings records, pipeline
// steps, filters, order rendering, frame services) takes and gives TRect throughout, as the
// stored records do; the bitmap platform below it (src/platform/bitmap, src/platform/imageview)
// takes QRect (left, top, width, height). A photo routine turns its TRect into a QRect with
// toQRect() only where it hands the rectangle down to the platform, and nothing else converts.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    constexpr std::int32_t Width() const { return Right - Left; }
    constexpr std::int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // The part inside `bounds`; an empty rectangle when they do not meet.
    constexpr TRect Intersected(const TRect& bounds) const
    {
        return {std::max(Left, bounds.Left), std::max(Top, bounds.Top),
            std::min(Right, bounds.Right), std::min(Bottom, bounds.Bottom)};
    }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect fromQRect(const QRect& r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }

    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return TRect{left, top, right, bottom};
}

} // namespace albumen
