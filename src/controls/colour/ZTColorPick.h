#pragma once

// The colour dialog: a colour wheel, fields for red, green, blue, hue, saturation and
// lightness, a hexadecimal field, swatches of the old and the new colour, the
// installation's palette ({data}\colors.dat), the user's own colours (user settings
// [colors]) and a screen pipette.

#include "controls/QuietTeardown.h"
#include "controls/colour/ColorGrid.h"
#include "controls/colour/ColorWheel.h"
#include "controls/colour/ScreenPipette.h"

#include <QDialog>
#include <QTimer>

class QPushButton;
class QToolButton;

class QGridLayout;

namespace albumen {

class TFilterEdit;
class TJvxSliderSpinEdit;
class TXShape;

class TZTColorPick : public QDialog {
    Q_OBJECT
public:
    explicit TZTColorPick(QWidget* parent = nullptr);
    ~TZTColorPick() override;

    // Wheel, old swatch and fields from a colour.
    void SetColor(TColor color);
    // Ends a running pipette; the colour under the pointer stays chosen.
    void EndPipette();
    bool PipetteRunning() const;

    // The colour being edited (the wheel's).
    TColor Color() const;

    TColorWheel* ColorWheel() const { return m_wheel; }
    TColorGrid* ColorGridSource() const { return m_gridSource; }
    TColorGrid* ColorGridUser() const { return m_gridUser; }

    // Handlers, public so the windows that embed the dialog's behaviour and the tests can
    // drive them as the controls do.
    void btAddClick();
    void EditRGBHSV(QObject* sender);
    void ColorWheelChange();
    void sbtColorPickClick();
    void TimerTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    TJvxSliderSpinEdit* addChannelEdit(
        QGridLayout* grid, const char* name, const char* labelName, int row, int column);

    bool m_updating = false;
    TColorWheel* m_wheel = nullptr;
    TJvxSliderSpinEdit* m_editR = nullptr;
    TJvxSliderSpinEdit* m_editG = nullptr;
    TJvxSliderSpinEdit* m_editB = nullptr;
    TJvxSliderSpinEdit* m_editH = nullptr;
    TJvxSliderSpinEdit* m_editS = nullptr;
    TJvxSliderSpinEdit* m_editL = nullptr;
    TFilterEdit* m_editHTMLCode = nullptr;
    TXShape* m_shapeOld = nullptr;
    TXShape* m_shapeNew = nullptr;
    TColorGrid* m_gridSource = nullptr;
    TColorGrid* m_gridUser = nullptr;
    QToolButton* m_sbtColorPick = nullptr;
    QTimer m_timer;
    TScreenPipette m_pipette;
    QuietTeardown m_quietTeardown{this}; // the last member: see its header
};

// Runs the dialog for a colour (red in the low byte): true and the new colour on OK, in
// which case the user's colours are saved too. The dialog is centred on the given window
// (the active window when none).
bool ExecuteColorPick(TColor& color, QWidget* parent = nullptr);

// A glyph for the pipette buttons (dialog and palette), drawn by the program.
QIcon PipetteGlyph();

} // namespace albumen
