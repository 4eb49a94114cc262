#pragma once

#include "platform/bitmap/Color32.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <cstdint>

// Small value types shared by the image view, its layers and its widget.
namespace albumen {

// The 32-bit option word of every layer. The top byte belongs to the view; the
// document and the other owners use the lower bits freely. The values are the
// ones stored option masks (0x7FFFFFFD, 0x80000000) rely on.
namespace LayerOption {
constexpr std::uint32_t Visible = 0x80000000u; // painted by a draw-layers stage
constexpr std::uint32_t MouseEvents = 0x20000000u; // takes part in mouse routing
constexpr std::uint32_t NoUpdate = 0x10000000u; // changes do not invalidate the view
constexpr std::uint32_t NoCapture = 0x08000000u; // a press does not capture the mouse
constexpr std::uint32_t ViewMask = 0xFE000000u; // bits the view interprets
constexpr std::uint32_t Offscreen
    = 0x01000000u; // free bit: owners mark renders into pictures with it
} // namespace LayerOption

// Mouse buttons and the shift state that comes with every mouse and key event.
enum class MouseButton { Left, Right, Middle };

namespace Shift {
constexpr unsigned None = 0;
constexpr unsigned ShiftKey = 0x01;
constexpr unsigned Alt = 0x02;
constexpr unsigned Ctrl = 0x04;
constexpr unsigned Left = 0x08;
constexpr unsigned Right = 0x10;
constexpr unsigned Middle = 0x20;
constexpr unsigned Double = 0x40; // the press is the second of a double click
constexpr unsigned AutoRepeat = 0x80; // a key event the keyboard's auto-repeat made
} // namespace Shift
using ShiftState = unsigned;

// Cursor numbers. Non-positive numbers are the standard shapes; positive numbers
// are looked up in the cursor table that start-up fills (see CursorTable).
namespace CursorId {
constexpr int Default = 0;
constexpr int Arrow = -2;
constexpr int Cross = -3;
constexpr int IBeam = -4;
constexpr int SizeNESW = -6;
constexpr int SizeNS = -7;
constexpr int SizeNWSE = -8;
constexpr int SizeWE = -9;
constexpr int HourGlass = -11;
constexpr int Drag = -12;
constexpr int NoDrop = -13;
constexpr int No = -18;
constexpr int HandPoint = -21;
constexpr int SizeAll = -22;
} // namespace CursorId

// A float rectangle given by its edges, as the layers keep their locations.
struct FloatRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    FloatRect Normalized() const;
    bool operator==(const FloatRect&) const = default;
};

// The smallest integer rectangle (right and bottom exclusive) holding r.
QRect OuterRect(const FloatRect& r);
// r with every edge rounded half to even.
QRect RoundedRect(const FloatRect& r);

// The mapping between bitmap (layout) coordinates and view (control) pixels:
// view = bitmap x scale + shift, per axis.
struct ViewTransform {
    double ScaleX = 1, ScaleY = 1;
    double ShiftX = 0, ShiftY = 0;

    QPointF ToView(QPointF bitmap) const
    {
        return {bitmap.x() * ScaleX + ShiftX, bitmap.y() * ScaleY + ShiftY};
    }
    QPointF ToBitmap(QPointF view) const
    {
        return {(view.x() - ShiftX) / ScaleX, (view.y() - ShiftY) / ScaleY};
    }
    FloatRect ToView(const FloatRect& r) const;
    FloatRect ToBitmap(const FloatRect& r) const;
    bool operator==(const ViewTransform&) const = default;
};

} // namespace albumen
