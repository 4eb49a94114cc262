#pragma once

// The colour wheel: a hue ring around a square that shows, for the current hue,
// saturation from left to right and lightness from top to bottom, with two small
// inverted-ring indicators. All geometry is in the coordinates of a 196 x 196 picture,
// which the control stretches (nearest neighbour) to whatever size it has.

#include "controls/colour/ColorHSL.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

namespace albumen {

class TColorWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureSize = 196;
    static constexpr int kSquareLeft = 43;
    static constexpr int kSquareTop = 43;
    static constexpr int kSquareRight = 152; // inclusive: 110 columns
    static constexpr int kSquareBottom = 151; // inclusive: 109 rows

    explicit TColorWheel(QWidget* parent = nullptr);

    // The colour of H, S and L (so a colour set and read back has been through HSL).
    TColor Color() const;
    // Remembers the colour (system colours resolved) and takes its HSL; no OnChange.
    void SetColor(TColor color);
    float H() const { return m_hsl.H; }
    float S() const { return m_hsl.S; }
    float L() const { return m_hsl.L; }
    void SetH(float value);
    void SetS(float value);
    void SetL(float value);
    int SelectCursor() const { return m_selectCursor; }
    void SetSelectCursor(int value) { m_selectCursor = value; }

    std::function<void(TColorWheel*)> OnChange;

    enum class RedrawKind { Everything, SquareIndicatorOnly };
    void Redraw(RedrawKind kind = RedrawKind::Everything);

    // Picture space: a client point scaled to the picture.
    QPoint ToPicture(QPoint client) const;
    bool InSquarePart(QPoint picturePoint) const;
    bool InRing(QPoint picturePoint) const;
    QPoint HueIndicator() const { return m_huePos; }
    QPoint SquareIndicator() const { return m_squarePos; }
    // The picture as drawn now (ring, square and indicators).
    const QImage& Bitmap() const { return m_bitmap; }
    // The hue ring on a transparent background, drawn once per process.
    static const QImage& RingPicture();
    // Hue (0 to 1) of a picture point as the ring shows it: 0 at the top, rising
    // counter-clockwise (0.25 left, 0.5 bottom, 0.75 right).
    static float HueAtPoint(double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Part { Ring, Square };
    struct Indicator {
        QPoint position{-1, -1};
        bool drawn = false;
        std::array<std::uint32_t, 24> saved{};
    };
    void drawIndicator(Indicator& indicator, QPoint at);
    void eraseIndicator(Indicator& indicator);
    void paintSquare();
    void takeValue(Part part, QPoint picturePoint);

    bool m_redrawing = false;
    bool m_dragging = false;
    Part m_dragPart = Part::Ring;
    Indicator m_hueIndicator;
    Indicator m_squareIndicator;
    QPoint m_huePos{-1, -1};
    QPoint m_squarePos{-1, -1};
    TColor m_lastColor = 0x0000FF;
    THSLValue m_hsl{0.0f, 1.0f, 0.5f};
    int m_selectCursor = 0;
    QImage m_bitmap;
};

} // namespace albumen
