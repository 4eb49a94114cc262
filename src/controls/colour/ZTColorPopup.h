#pragma once

// The colour palette that drops down under a colour button: the program's palette of 160
// colours, a row of the user's own colours and, as asked, a no-colour button, a button
// that opens the colour dialog and a screen pipette. ShowColorPopup runs it until a
// colour is chosen or the palette is dismissed (Esc, a click outside, another
// application taking over).

#include "controls/DropDown.h"
#include "controls/colour/ColorGrid.h"
#include "controls/colour/ScreenPipette.h"

#include <QPointer>
#include <QTimer>

class QToolButton;

namespace albumen {

class TXShape;

enum TZTColorPopupOption : int {
    ztcpoNoColor = 1, // show the no-colour button
    ztcpoNoColorPick = 2, // hide the pipette button
    ztcpoNoColorWheel = 4, // hide the colour-dialog button
};

// "No colour chosen", the value the no-colour button gives.
inline constexpr TColor kNoColor = 0x20000000;

// Where the palette opens for a control (global rectangle) inside the available screen
// area: under the control's left edge; moved left to end 8 px inside the right edge when
// it would reach past it; above the control when it would reach past the bottom; and
// never above or left of the area.
QPoint ColorPopupPosition(const QRect& control, const QSize& popup, const QRect& workArea);

class TZTColorPopup : public TfmDropDown {
    Q_OBJECT
public:
    explicit TZTColorPopup(QWidget* parent = nullptr);
    ~TZTColorPopup() override;

    void SetOptions(int options);
    int Options() const { return m_options; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }

    // Shows the palette at the screen point and runs until it closes: 1 when a colour
    // was chosen, 2 when dismissed, 0 (nothing shown) without a parent form.
    int RunPopup(QWidget* parentForm, int x, int y);
    // Whether a palette is open in this process (there is only ever one).
    static bool IsOpen();

    TColorGrid* ColorGridDefault() const { return m_gridDefault; }
    TColorGrid* ColorGridCustom() const { return m_gridCustom; }
    bool PipetteRunning() const;

    // Handlers, as the buttons, grids and the timer call them.
    void ColorPick();
    void ColorWheel();
    void sbtNoColorClick();
    void TimerTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void choose();
    void dismiss();
    void stopPipette();

    int m_options = 0;
    TColor m_color = kNoColor;
    QPointer<QWidget> m_parentForm;
    QToolButton* m_sbtNoColor = nullptr;
    TColorGrid* m_gridDefault = nullptr;
    TColorGrid* m_gridCustom = nullptr;
    QToolButton* m_sbtColorWheel = nullptr;
    QToolButton* m_sbtColorPick = nullptr;
    TXShape* m_shape = nullptr;
    QTimer m_timer;
    TScreenPipette m_pipette;
};

// Shows the palette under the control: true and the chosen colour (which may be
// kNoColor) when the user chose, false and the colour unchanged when dismissed.
bool ShowColorPopup(QWidget* control, TColor& color, int options);

} // namespace albumen
