#pragma once

// The numeric input of the photo and colour editors: a number with a unit text (" %"),
// spin buttons, arrow-key stepping and a small button that drops down a track bar on which
// the value is dragged with the mouse button held. Handlers serving several events read
// SpinState: 1 while OnBeforeSpin runs (the track bar opens), 3 while OnSpin runs (a spin
// click or a slide step), 2 while OnAfterSpin runs (the track bar closed), 4 while Enter
// re-applies the value, 0 otherwise.

#include "controls/CustomSpinEdit.h"

#include <QPoint>
#include <QRect>

class QSlider;
class QToolButton;

namespace albumen {

class TZTUpDown;
class TSliderGauge;

enum TSliderSpinOption : int {
    sseoNoFocus = 1,
    sseoNoPopupMenu = 2,
    sseoNoSpinButtons = 4,
};

// The value a slide gives for a pointer position along the track bar's channel
// (horizontal: x against the channel's left and right ends; vertical: y against its top
// and bottom, the top being the maximum). A channel no longer than the thumb gives the
// minimum; a positive step rounds to its nearest multiple.
double SlideValueAt(int pointer, int channelStart, int channelEnd, int thumbLength, bool vertical,
    double minValue, double maxValue, double step);
// The track bar position (0 .. 1000) of a value; vertical bars count from the top.
int TrackPositionOf(double value, double minValue, double maxValue, bool vertical);

class TJvxSliderSpinEdit : public TCustomSpinEdit {
    Q_OBJECT

public:
    explicit TJvxSliderSpinEdit(QWidget* parent = nullptr);
    ~TJvxSliderSpinEdit() override;

    void SetValue(double value) override;
    double PreviousValue() const { return m_previousValue; }
    // Changing a bound re-applies the value within it.
    void SetMinValue(double value);
    void SetMaxValue(double value);
    int Decimals() const { return m_model.Decimals(); }
    void SetDecimals(int decimals);

    int SpinState() const { return m_spinState; }
    int Options() const { return m_options; }
    void SetOptions(int options);
    bool TrackBarEnabled() const { return m_trackBarEnabled; }
    void SetTrackBarEnabled(bool enabled);
    Qt::Orientation TrackBarOrientation() const { return m_orientation; }
    void SetTrackBarOrientation(Qt::Orientation orientation);
    int TrackBarWidth() const { return m_trackBarWidth; }
    void SetTrackBarWidth(int width);
    int TrackBarFrequency() const { return m_trackBarFrequency; }
    void SetTrackBarFrequency(int frequency);
    bool EnterAsTab = false;
    // Slides snap to multiples of this when it is positive.
    double IncrementGauge = 0;

    // Gauge under the text (every window keeps it hidden).
    double GaugeMinValue = 0;
    double GaugeMaxValue = 0;
    double GaugeAroundCenter = 0;
    bool GaugeVisible() const;
    void SetGaugeVisible(bool visible);
    int GaugeHeight() const { return m_gaugeHeight; }
    void SetGaugeHeight(int height);

    void Step(int direction) override;

    TNotifyEvent OnBeforeSpin;
    TNotifyEvent OnAfterSpin;

    QWidget* TrackBarWindow() const { return m_popup; }
    QSlider* TrackBar() const { return m_trackBar; }
    QToolButton* SlideButton() const { return m_slideButton; }
    TZTUpDown* SpinButtons() const { return m_spinButtons; }

    // The slide as the slide button drives it, also for scripted use: begins at a screen
    // point, moves to screen points, ends.
    void BeginSlide(const QPoint& anchor);
    void SlideTo(const QPoint& pointer);
    void EndSlide();
    bool Sliding() const { return m_sliding; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void EnterPressed() override;

private:
    void fireWithState(int state, const TNotifyEvent& handler);
    void layoutButtons();
    void sizePopup();
    QRect channelRect() const; // in screen coordinates
    int thumbLength() const;

    QWidget* m_popup;
    QSlider* m_trackBar;
    TSliderGauge* m_gauge;
    QWidget* m_buttonPanel;
    QToolButton* m_slideButton;
    TZTUpDown* m_spinButtons;
    int m_spinState = 0;
    int m_options = 0;
    bool m_trackBarEnabled = true;
    Qt::Orientation m_orientation = Qt::Horizontal;
    int m_trackBarWidth = 150;
    int m_trackBarFrequency = 50;
    int m_gaugeHeight = 5;
    double m_previousValue = 0;
    bool m_sliding = false;
};

} // namespace albumen
