#pragma once

// The colour button of the panels: a flat button showing a swatch of its colour that
// opens the colour palette under itself; and the invisible colour holder the property
// editors hand to the palette.

#include "controls/NotifyEvent.h"
#include "foundation/text/StringFields.h"

#include <QToolButton>
#include <cstdint>

namespace albumen {

class TZTColorButton2 : public QToolButton {
    Q_OBJECT
public:
    explicit TZTColorButton2(QWidget* parent = nullptr);

    // The colour as 32-bit ARGB.
    std::uint32_t Color() const { return m_color; }
    // Stores the colour and draws the swatch: a square of (height - 7) pixels, a black
    // one-pixel frame round the colour without its alpha. The same colour again changes
    // nothing once a swatch exists.
    void SetColor(std::uint32_t color);
    // Palette options (ztcpoNoColor, ztcpoNoColorPick, ztcpoNoColorWheel).
    int Options() const { return m_options; }
    void SetOptions(int options) { m_options = options; }
    // "#FF" and the red, green and blue bytes in lower-case hexadecimal.
    QString ColorHex() const;
    // The colour as a control colour (red in the low byte, no alpha); writing resolves
    // system colours and makes the colour opaque.
    TColor ColorWin() const;
    void SetColorWin(TColor color);

    // After a colour was chosen in the palette (not when it was dismissed).
    TNotifyEvent OnColorSelect;

    // Opens the palette under the button, as a click does.
    void DropDown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildGlyph();

    std::uint32_t m_color = 0;
    int m_options = 0;
    bool m_hasGlyph = false;
};

class TZTColorButtonHelper : public QWidget {
    Q_OBJECT
public:
    explicit TZTColorButtonHelper(QWidget* parent = nullptr);
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }

private:
    TColor m_color = 0;
};

} // namespace albumen
