/*
 * Shows a hue ring round a saturation and lightness square and lets the mouse edit both. Ring,
 * square and the two indicators share one bitmap, m_bitmap. An indicator overwrites pixels and
 * saves what was beneath, so Redraw erases old marks before painting and draws new ones last. A
 * press chooses the ring or the square, and takeValue then turns each pointer position into m_hsl
 * values, calls OnChange and redraws.
 */
#include "controls/colour/ColorWheel.h"

#include "controls/ControlColors.h"
#include "controls/NotifyEvent.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace albumen {

namespace {

constexpr int kCentre = TColorWheel::kPictureSize / 2;
// The ring lies between these radii; the hue indicator runs on radius centre - 10.
constexpr double kRingInner = 79.5;
constexpr double kRingOuter = 97.0;

// The indicator: 24 pixels round its point, four rotated copies of one arc.
constexpr std::array<std::pair<int, int>, 6> kArc{
    {{-2, 4}, {-1, 5}, {0, 5}, {1, 5}, {2, 5}, {3, 4}}};

std::array<QPoint, 24> indicatorOffsets()
{
    // Mirroring uses 1 - r, so the outline spans -4 to 5, ten pixels each way. The arc point (0,
    // 5) yields (0, 5), (0, -4), (5, 0) and (-4, 0).
    std::array<QPoint, 24> out;
    int i = 0;
    for (const auto& [q, r] : kArc) {
        out[size_t(i++)] = QPoint(q, r);
        out[size_t(i++)] = QPoint(q, 1 - r);
        out[size_t(i++)] = QPoint(r, q);
        out[size_t(i++)] = QPoint(1 - r, q);
    }
    return out;
}

QImage makeRing()
{
    QImage ring(TColorWheel::kPictureSize, TColorWheel::kPictureSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; those outside the ring must be transparent, because
    // InRing decides by alpha.
    ring.fill(0);
    // Four by four samples per pixel give the ring's edges a soft alpha.
    constexpr int kSamples = 4;
    for (int y = 0; y < ring.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(ring.scanLine(y));
        for (int x = 0; x < ring.width(); ++x) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The samples lie at -0.375, -0.125, 0.125 and 0.375 from the pixel's
                    // coordinate, so the ring is symmetric about the centre.
                    const double dx = x - kCentre + (sx + 0.5) / kSamples - 0.5;
                    const double dy = y - kCentre + (sy + 0.5) / kSamples - 0.5;
                    const double radius = std::hypot(dx, dy);
                    if (radius >= kRingInner && radius <= kRingOuter)
                        ++covered;
                }
            if (covered == 0)
                continue;
            // Rounded to nearest: 8 of 16 samples give (2040 + 8) / 16 = 128, and all 16 give 255.
            const int alpha = (covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples);
            const std::uint32_t rgb = HSLtoColor32(TColorWheel::HueAtPoint(x, y), 1.0f, 0.5f);
            // Premultiplication is not wanted: the format is straight ARGB.
            row[x] = (std::uint32_t(alpha) << 24) | (rgb & 0xFFFFFF);
        }
    }
    return ring;
}

} // namespace

float TColorWheel::HueAtPoint(double x, double y)
{
    // Hue grows counter-clockwise from the top: left is 0.25, bottom 0.5, right 0.75. Straight up
    // yields 1.0, which the colour conversion wraps to the same red as 0.
    const double turn = 2 * std::numbers::pi;
    if (x - kCentre < 0)
        return float(std::atan2(kCentre - x, kCentre - y) / turn);
    return float(1.0 - std::atan2(x - kCentre, kCentre - y) / turn);
}

const QImage& TColorWheel::RingPicture()
{
    static const QImage ring = makeRing();
    return ring;
}

// The wheel paints on its own copy; the shared ring stays without square or marks, as InRing needs
// for its test.
TColorWheel::TColorWheel(QWidget* parent) : QWidget(parent), m_bitmap(RingPicture().copy())
{
    setMouseTracking(true);
    resize(kPictureSize, kPictureSize);
    Redraw();
}

TColor TColorWheel::Color() const
{
    return HSLtoRGB(m_hsl.H, m_hsl.S, m_hsl.L);
}

void TColorWheel::SetColor(TColor color)
{
    // RGBtoHSL gives greys a hue of 0, so setting a grey moves the hue mark to the top. Neither
    // this nor the other setters call OnChange.
    m_lastColor = ResolveControlColor(color, palette());
    m_hsl = RGBtoHSL(m_lastColor);
    Redraw();
}

void TColorWheel::SetH(float value)
{
    if (value == m_hsl.H)
        return;
    m_hsl.H = value;
    Redraw();
}

void TColorWheel::SetS(float value)
{
    if (value == m_hsl.S)
        return;
    m_hsl.S = value;
    Redraw();
}

void TColorWheel::SetL(float value)
{
    if (value == m_hsl.L)
        return;
    m_hsl.L = value;
    Redraw();
}

void TColorWheel::drawIndicator(Indicator& indicator, QPoint at)
{
    static const auto offsets = indicatorOffsets();
    // The position is kept with the saved pixels because m_huePos and m_squarePos may change
    // before the mark is erased.
    indicator.position = at;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const QPoint p = at + offsets[i];
        if (!m_bitmap.rect().contains(p))
            continue;
        // The colour is inverted and made opaque, so the mark also shows on transparent pixels: 0
        // turns into opaque white.
        auto* pixel = reinterpret_cast<std::uint32_t*>(m_bitmap.scanLine(p.y())) + p.x();
        indicator.saved[i] = *pixel;
        *pixel = 0xFF000000 | (~*pixel & 0xFFFFFF);
    }
    indicator.drawn = true;
}

void TColorWheel::eraseIndicator(Indicator& indicator)
{
    static const auto offsets = indicatorOffsets();
    if (!indicator.drawn)
        return;
    // Back to front, so pixels the arc touches twice get their first saved value.
    for (size_t i = offsets.size(); i-- > 0;) {
        const QPoint p = indicator.position + offsets[i];
        if (m_bitmap.rect().contains(p))
            reinterpret_cast<std::uint32_t*>(m_bitmap.scanLine(p.y()))[p.x()] = indicator.saved[i];
    }
    indicator.drawn = false;
}

void TColorWheel::paintSquare()
{
    for (int i = 0; i <= kSquareBottom - kSquareTop; ++i) {
        auto* row = reinterpret_cast<std::uint32_t*>(m_bitmap.scanLine(kSquareTop + i));
        // The top row is black, row 54 has lightness 0.5 and row 108 is white.
        const float lightness = float(i) / 108.0f;
        for (int j = 0; j <= kSquareRight - kSquareLeft; ++j)
            row[kSquareLeft + j] = HSLtoColor32(m_hsl.H, float(j) / 109.0f, lightness);
    }
}

void TColorWheel::Redraw(RedrawKind kind)
{
    if (m_redrawing)
        return;
    m_redrawing = true;
    // The square's mark is drawn last and so erased first; where both marks overlap, the saved
    // pixels then go back in the right order. Repainting the square would not replace this, as a
    // mark at its edge reaches beyond it.
    eraseIndicator(m_squareIndicator);
    if (kind == RedrawKind::Everything) {
        eraseIndicator(m_hueIndicator);
        // The inverse of HueAtPoint: hue 0.25 is a quarter turn, where the sine is 1, and lands
        // left of the centre.
        const double angle = 2 * std::numbers::pi * double(m_hsl.H);
        m_huePos = QPoint(kCentre - int(std::nearbyint(std::sin(angle) * (kCentre - 10))),
            kCentre - int(std::nearbyint(std::cos(angle) * (kCentre - 10))));
        paintSquare();
        drawIndicator(m_hueIndicator, m_huePos);
    }
    m_squarePos = QPoint(int(std::nearbyint(m_hsl.S * 109.0f)) + kSquareLeft,
        int(std::nearbyint(m_hsl.L * 109.0f)) + kSquareTop);
    drawIndicator(m_squareIndicator, m_squarePos);
    update();
    m_lastColor = Color();
    m_redrawing = false;
}

QPoint TColorWheel::ToPicture(QPoint client) const
{
    // The size is held at 1 or more to avoid dividing by zero. In a widget twice the picture's
    // size, client x 100 becomes 50.
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    return QPoint(int(std::nearbyint(double(client.x()) * kPictureSize / w)),
        int(std::nearbyint(double(client.y()) * kPictureSize / h)));
}

bool TColorWheel::InSquarePart(QPoint p) const
{
    if (p.x() >= kSquareLeft && p.x() <= kSquareRight && p.y() >= kSquareTop
        && p.y() <= kSquareBottom)
        return true;
    // The mark can overhang the square, so a box round it also takes the mouse.
    const QRect box(m_squarePos.x() - 5, m_squarePos.y() - 5, 10, 10);
    return box.contains(p);
}

bool TColorWheel::InRing(QPoint p) const
{
    // The square and its mark win over the ring, and pixel() needs a point inside the picture.
    if (InSquarePart(p) || !RingPicture().rect().contains(p))
        return false;
    // A single covered sample gives alpha 16, so even the soft edge counts as ring.
    return qAlpha(RingPicture().pixel(p)) >= 1;
}

void TColorWheel::takeValue(Part part, QPoint p)
{
    if (part == Part::Ring) {
        // Only the angle matters, so a drag may leave the ring and still turn the hue. OnChange
        // runs before Redraw: the handler reads the new values while the bitmap shows the old
        // ones.
        m_hsl.H = HueAtPoint(p.x(), p.y());
        if (OnChange)
            FireGuarded([&] { OnChange(this); });
        Redraw();
        return;
    }
    // Drags beyond the square stop at its edge: 218 pixels right of the left side would be 2.0 and
    // becomes 1.
    m_hsl.S = std::clamp(float(p.x() - kSquareLeft) / 109.0f, 0.0f, 1.0f);
    m_hsl.L = std::clamp(float(p.y() - kSquareTop) / 108.0f, 0.0f, 1.0f);
    if (OnChange)
        FireGuarded([&] { OnChange(this); });
    // The hue is unchanged, so the square's gradient and the hue mark can stay.
    Redraw(RedrawKind::SquareIndicatorOnly);
}

void TColorWheel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The bitmap is stretched over the whole widget, matching ToPicture, which scales x and y
    // separately.
    painter.drawImage(rect(), m_bitmap);
}

void TColorWheel::mousePressEvent(QMouseEvent* event)
{
    if (m_dragging || event->button() != Qt::LeftButton)
        return;
    const QPoint p = ToPicture(event->position().toPoint());
    if (InSquarePart(p))
        m_dragPart = Part::Square;
    else if (InRing(p))
        m_dragPart = Part::Ring;
    else
        return;
    // The part chosen at the press holds until release, so a ring drag that crosses the square
    // goes on changing the hue.
    m_dragging = true;
    takeValue(m_dragPart, p);
}

void TColorWheel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = ToPicture(event->position().toPoint());
    if (m_selectCursor != 0 && (InSquarePart(p) || InRing(p)))
        setCursor(ScreenCursor(m_selectCursor));
    else
        unsetCursor();
    if (m_dragging)
        takeValue(m_dragPart, p);
}

void TColorWheel::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

} // namespace albumen
