#pragma once

// The style editor's own in-place editors: three font-style buttons, the alignment
// buttons, and the colour cell with its palette and opacity buttons. Each reports a
// change made by the user through OnChange; setting a value from code reports nothing.

#include "controls/NotifyEvent.h"
#include "foundation/text/StringFields.h"

#include <QWidget>

class QToolButton;

namespace albumen {

class TImageList;

// The style editor's glyph strips, loaded once.
struct TStyleGlyphs {
    const TImageList* Format; // 0-2 style set, 3-5 not set
    const TImageList* AlignmentH; // 0-2, 3-5 chosen
    const TImageList* AlignmentV;
    const TImageList* ColorWheel;
    const TImageList* Transparency;
};
const TStyleGlyphs& StyleGlyphs();

// Three flat buttons for the bits 1 (bold), 2 (italic), 4 (underline).
class TZTFontStyleEdit : public QWidget {
    Q_OBJECT
public:
    explicit TZTFontStyleEdit(QWidget* parent = nullptr);
    int Bits() const { return m_bits; }
    void SetBits(int bits);
    QToolButton* Button(int index) const { return m_buttons[index]; }
    TNotifyEvent OnChange;

private:
    void updateGlyphs();
    QToolButton* m_buttons[3];
    int m_bits = 0;
};

// Two groups of three flat buttons: horizontal (start, middle, end) and vertical. The row
// mask says which groups show: 1 horizontal, 2 vertical, 3 both.
class TZTAlignmentEdit : public QWidget {
    Q_OBJECT
public:
    enum Mask { HorizontalGroup = 1, VerticalGroup = 2 };
    explicit TZTAlignmentEdit(QWidget* parent = nullptr);
    void SetMask(int mask);
    int RowMask() const { return m_mask; }
    int Horizontal() const { return m_horizontal; }
    int Vertical() const { return m_vertical; }
    void SetIndexes(int horizontal, int vertical);
    QToolButton* Button(int tag) const { return m_buttons[tag]; }
    TNotifyEvent OnChange;

private:
    void clicked(int tag);
    void updateGlyphs();
    QToolButton* m_buttons[6];
    int m_mask = HorizontalGroup;
    int m_horizontal = -1;
    int m_vertical = -1;
};

// A colour cell: the colour (over a checkerboard while it is translucent) and, at its
// right end (left in right-to-left layout), the palette button and, for rows with an
// opacity, the opacity button with its drop-down gauge, which reports every move.
class TZTColorEdit : public QWidget {
    Q_OBJECT
public:
    explicit TZTColorEdit(QWidget* parent = nullptr);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    double Opacity() const { return m_opacity; }
    void SetOpacity(double opacity);
    bool HasOpacity() const { return m_hasOpacity; }
    void SetHasOpacity(bool has);
    QToolButton* WheelButton() const { return m_wheel; }
    QToolButton* OpacityButton() const { return m_opacityButton; }
    TNotifyEvent OnChange;

    // The button handlers: the palette, and the gauge from opacity x 100 to 100.
    void WheelClick();
    void OpacityClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeButtons();
    QToolButton* m_wheel;
    QToolButton* m_opacityButton;
    TColor m_color = 0x1FFFFFFF;
    double m_opacity = 1;
    bool m_hasOpacity = false;
};

// Paints a colour over the 4-pixel white and light grey checkerboard at the opacity.
void PaintStyleSwatch(
    QPainter& painter, const QRect& rect, TColor colour, double opacity, bool checkerboard);

} // namespace albumen
