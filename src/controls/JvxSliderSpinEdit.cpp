/*
 * Lets a number be changed by dragging a track bar that pops up from a button, or by small spin
 * buttons. The slide button's mouse events reach eventFilter, which runs BeginSlide, SlideTo and
 * EndSlide in that order; m_sliding ties the three together. SlideValueAt turns the pointer into a
 * value, and TrackPositionOf turns a value into a thumb position from 0 to 1000. Slides and steps
 * both go through SetValue, which also refreshes the gauge and an open track bar. layoutButtons
 * must run after a change to which parts are shown.
 */
#include "controls/JvxSliderSpinEdit.h"

#include "controls/ControlResources.h"
#include "controls/ImageList.h"
#include "controls/SliderGauge.h"
#include "controls/ZTUpDown.h"
#include "foundation/text/Numbers.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <cmath>

namespace albumen {
namespace {

constexpr int kSlideButtonWidth = 13;
constexpr int kTrackThickness = 30; // thumb length 10 + 20

// Built by hand because QSlider's own initStyleOption is protected; the thumb rectangle follows
// from the value set here.
QStyleOptionSlider sliderOption(const QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    return option;
}

QRect sliderPart(const QSlider* slider, QStyle::SubControl part)
{
    const QStyleOptionSlider option = sliderOption(slider);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}

} // namespace

// The travel is the channel less one thumb length. With a channel from 0 to 110, a thumb of 10 and
// values 0 to 100, pointer 63 gives offset 53 and value 53; a step of 5 makes that 10.6, rounded
// to 11, so 55. Steps count from zero, not from minValue. Pointers outside the travel are held at
// its ends, and a channel no longer than the thumb gives minValue.
double SlideValueAt(int pointer, int channelStart, int channelEnd, int thumbLength, bool vertical,
    double minValue, double maxValue, double step)
{
    const int length = channelEnd - channelStart - thumbLength;
    if (length <= 0)
        return minValue;
    int offset = pointer - channelStart - thumbLength;
    // When vertical, the maximum is at the top, where y is smallest.
    if (vertical)
        offset = length - offset;
    offset = std::clamp(offset, 0, length);
    double value = minValue + (maxValue - minValue) * offset / length;
    if (step > 0)
        value = RoundHalfEven(value / step) * step;
    return value;
}

int TrackPositionOf(double value, double minValue, double maxValue, bool vertical)
{
    double range = maxValue - minValue;
    // An empty range is treated as 100 wide, which avoids dividing by zero.
    if (range <= 0)
        range = 100;
    // Value 25 in a range of 0 to 100 gives 250, or 750 when vertical.
    const int position = std::clamp(RoundHalfEvenToInt((value - minValue) * 1000 / range), 0, 1000);
    return vertical ? 1000 - position : position;
}

TJvxSliderSpinEdit::TJvxSliderSpinEdit(QWidget* parent)
    : TCustomSpinEdit(parent),
      m_popup(new QWidget(nullptr,
          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
              | Qt::WindowDoesNotAcceptFocus)),
      m_trackBar(new QSlider(Qt::Horizontal, m_popup)),
      m_gauge(new TSliderGauge(this)),
      m_buttonPanel(new QWidget(this)),
      m_slideButton(new QToolButton(m_buttonPanel)),
      m_spinButtons(new TZTUpDown(m_buttonPanel))
{
    InitControlResources();
    m_model.MaxValue = 100;
    // Together with the no-focus window flag this leaves the keyboard focus in the edit while the
    // popup is open.
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_trackBar->setRange(0, 1000);
    m_trackBar->setTickPosition(QSlider::TicksBelow);
    m_trackBar->setTickInterval(m_trackBarFrequency);
    m_trackBar->setFocusPolicy(Qt::NoFocus);
    sizePopup();

    m_gauge->hide();
    m_buttonPanel->setAutoFillBackground(true);
    QPalette white = m_buttonPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_buttonPanel->setPalette(white);
    m_slideButton->setObjectName(QStringLiteral("SlideButton"));
    m_slideButton->setFocusPolicy(Qt::NoFocus);
    m_slideButton->setCheckable(true);
    // The arrow glyph's background is its bottom-left pixel's colour.
    QImage arrow
        = LoadBitmapResource(QStringLiteral("ARRBTN")).convertToFormat(QImage::Format_ARGB32);
    if (!arrow.isNull()) {
        TImageList cell(arrow.width(), arrow.height());
        cell.AddMasked(arrow, arrow.pixel(0, arrow.height() - 1));
        m_slideButton->setIcon(cell.Icon(0));
    }
    m_slideButton->setIconSize(QSize(7, 4));
    m_slideButton->installEventFilter(this);
    // Hidden until SetOptions is called without sseoNoSpinButtons.
    m_spinButtons->hide();
    m_spinButtons->OnClick
        = [this](QObject*, TUDBtnType button) { Step(button == TUDBtnType::btNext ? 1 : -1); };
    setLayoutDirection(Qt::LeftToRight);
    layoutButtons();
}

TJvxSliderSpinEdit::~TJvxSliderSpinEdit()
{
    // The popup has no parent to delete it; the track bar goes with it as its child.
    delete m_popup;
}

void TJvxSliderSpinEdit::SetValue(double value)
{
    // Read before the base class takes the new value, or the previous one would be lost.
    m_previousValue = Value();
    TCustomSpinEdit::SetValue(value);
    m_gauge->update();
    if (m_popup->isVisible())
        m_trackBar->setValue(
            TrackPositionOf(Value(), MinValue(), MaxValue(), m_orientation == Qt::Vertical));
}

void TJvxSliderSpinEdit::SetMinValue(double value)
{
    if (value == m_model.MinValue)
        return;
    m_model.MinValue = value;
    // Raises a value below the new minimum; a higher one only passes through SetValue again, which
    // also overwrites m_previousValue.
    SetValue(std::max(value, Value()));
}

void TJvxSliderSpinEdit::SetMaxValue(double value)
{
    if (value == m_model.MaxValue)
        return;
    m_model.MaxValue = value;
    SetValue(std::min(value, Value()));
}

void TJvxSliderSpinEdit::SetDecimals(int decimals)
{
    const double value = Value();
    m_model.SetDecimals(decimals);
    Reshow(value);
}

void TJvxSliderSpinEdit::SetOptions(int options)
{
    m_options = options;
    m_spinButtons->setVisible(!(options & sseoNoSpinButtons));
    setContextMenuPolicy(options & sseoNoPopupMenu ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    setFocusPolicy(options & sseoNoFocus ? Qt::NoFocus : Qt::StrongFocus);
    layoutButtons();
}

void TJvxSliderSpinEdit::SetTrackBarEnabled(bool enabled)
{
    m_trackBarEnabled = enabled;
    m_slideButton->setVisible(enabled);
    layoutButtons();
}

void TJvxSliderSpinEdit::SetTrackBarOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    m_trackBar->setOrientation(orientation);
    sizePopup();
}

void TJvxSliderSpinEdit::SetTrackBarWidth(int width)
{
    // This is the length along the slide, so it is the popup's height when vertical; 20 becomes 50
    // and 400 becomes 300.
    m_trackBarWidth = std::clamp(width, 50, 300);
    sizePopup();
}

void TJvxSliderSpinEdit::SetTrackBarFrequency(int frequency)
{
    m_trackBarFrequency = frequency;
    m_trackBar->setTickInterval(frequency);
}

bool TJvxSliderSpinEdit::GaugeVisible() const
{
    return !m_gauge->isHidden();
}

void TJvxSliderSpinEdit::SetGaugeVisible(bool visible)
{
    m_gauge->setVisible(visible);
    layoutButtons();
}

void TJvxSliderSpinEdit::SetGaugeHeight(int height)
{
    m_gaugeHeight = std::max(0, height);
    layoutButtons();
}

// m_spinState tells why a handler runs: 1 before a slide, 2 after it, 3 on a step or slide move;
// EnterPressed uses 4. The former state is put back, so a call made from within a handler leaves
// the outer state intact.
void TJvxSliderSpinEdit::fireWithState(int state, const TNotifyEvent& handler)
{
    const int before = m_spinState;
    m_spinState = state;
    Fire(handler, this);
    m_spinState = before;
}

void TJvxSliderSpinEdit::Step(int direction)
{
    if (isReadOnly()) {
        Refuse();
        return;
    }
    // SetOptions turns sseoNoFocus into the NoFocus policy, and a step then leaves the focus where
    // it is.
    if (CanFocus() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
    ChangeQuietly([&] {
        SetValue(m_model.SlideStep(Value(), direction));
        Fire(direction >= 0 ? OnTopClick : OnBottomClick, this);
    });
    if (AutoSelect())
        selectAll();
    fireWithState(3, OnSpin);
    m_gauge->update();
}

void TJvxSliderSpinEdit::sizePopup()
{
    if (m_orientation == Qt::Horizontal)
        m_popup->resize(m_trackBarWidth, kTrackThickness);
    else
        m_popup->resize(kTrackThickness, m_trackBarWidth);
    m_trackBar->setGeometry(0, 0, m_popup->width(), m_popup->height());
}

int TJvxSliderSpinEdit::thumbLength() const
{
    const QRect handle = sliderPart(m_trackBar, QStyle::SC_SliderHandle);
    return m_orientation == Qt::Horizontal ? handle.width() : handle.height();
}

// In screen coordinates, because SlideTo gets the pointer in them.
QRect TJvxSliderSpinEdit::channelRect() const
{
    QRect groove = sliderPart(m_trackBar, QStyle::SC_SliderGroove);
    groove.moveTopLeft(m_trackBar->mapToGlobal(groove.topLeft()));
    return groove;
}

void TJvxSliderSpinEdit::BeginSlide(const QPoint& pressPoint)
{
    QPoint anchor = pressPoint;
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = this->screen();
    if (screen) {
        // The track bar stays 4 pixels inside the screen's right and bottom edges.
        const QRect area = screen->geometry();
        // On a screen 1920 wide starting at 0, with a popup 150 wide, the limit is 1919 + 1 - 150
        // - 4 = 1766, so a press at 1900 counts as 1766.
        anchor.setX(std::min(anchor.x(), area.right() + 1 - m_popup->width() - 4));
        anchor.setY(std::min(anchor.y(), area.bottom() + 1 - m_popup->height() - 4));
    }
    const bool vertical = m_orientation == Qt::Vertical;
    // Set before the popup is placed, since the thumb is measured from this value.
    m_trackBar->setValue(TrackPositionOf(Value(), MinValue(), MaxValue(), vertical));
    if (CanFocus() && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::OtherFocusReason);
        deselect();
    }
    const QPoint below = m_slideButton->mapToGlobal(QPoint(0, m_slideButton->height() + 3));
    m_popup->move(below);
    m_popup->show();
    // Bring the thumb under the pointer.
    const QRect thumb = sliderPart(m_trackBar, QStyle::SC_SliderHandle);
    // Horizontally only x follows the pointer and the popup hangs 3 pixels below the button;
    // vertically both x and y follow it.
    if (!vertical)
        m_popup->move(anchor.x() - thumb.left() - thumb.width() / 2, below.y());
    else
        m_popup->move(
            anchor.x() - m_popup->width() / 2, anchor.y() - thumb.top() - thumb.height() / 2);
    m_slideButton->setChecked(true);
    // Set before OnBeforeSpin fires; without it SlideTo and EndSlide do nothing.
    m_sliding = true;
    fireWithState(1, OnBeforeSpin);
}

void TJvxSliderSpinEdit::SlideTo(const QPoint& pointer)
{
    if (!m_sliding)
        return;
    const QRect channel = channelRect();
    const bool vertical = m_orientation == Qt::Vertical;
    // QRect's right and bottom are the last pixel inside, hence the + 1 for the channel's end.
    const double value = vertical ? SlideValueAt(pointer.y(), channel.top(), channel.bottom() + 1,
                             thumbLength(), true, MinValue(), MaxValue(), IncrementGauge)
                                  : SlideValueAt(pointer.x(), channel.left(), channel.right() + 1,
                                      thumbLength(), false, MinValue(), MaxValue(), IncrementGauge);
    SetValue(value);
    fireWithState(3, OnSpin);
}

void TJvxSliderSpinEdit::EndSlide()
{
    if (!m_sliding)
        return;
    // Cleared first, so a call to EndSlide from the OnAfterSpin handler does nothing.
    m_sliding = false;
    m_popup->hide();
    m_slideButton->setChecked(false);
    m_slideButton->setEnabled(true);
    if (AutoSelect())
        selectAll();
    fireWithState(2, OnAfterSpin);
}

bool TJvxSliderSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_slideButton)
        return TCustomSpinEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A second quick press arrives as a double click and must start a slide too.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && isEnabled()) {
            BeginSlide(mouse->globalPosition().toPoint());
            // Swallowing the press keeps the button from toggling itself; BeginSlide and EndSlide
            // set its checked state.
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // Qt sends moves to the widget where the mouse button went down, so they arrive here even
        // with the pointer over the popup.
        if (m_sliding) {
            SlideTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_sliding && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            EndSlide();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// With EnterAsTab the focus moves on and the value is not set again. Otherwise it is set again
// under state 4, but only when OnChange has a handler.
void TJvxSliderSpinEdit::EnterPressed()
{
    if (EnterAsTab) {
        focusNextChild();
        return;
    }
    if (OnChange) {
        const int before = m_spinState;
        m_spinState = 4;
        SetValue(Value());
        m_spinState = before;
    }
}

// The visible buttons share a panel inside a 1-pixel border. For an edit 120 by 24 with both
// buttons, spin buttons 17 wide and a gauge 2 high, the panel is 13 + 17 = 30 wide at x 89, the
// gauge lies at y 21 and is 88 wide, and the text keeps 30 clear at the right and 2 below.
// Right-aligned text moves the panel to the left.
void TJvxSliderSpinEdit::layoutButtons()
{
    const int spinWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int panelWidth = 0;
    const bool slide = !m_slideButton->isHidden();
    const bool spin = !m_spinButtons->isHidden();
    if (slide)
        panelWidth += kSlideButtonWidth;
    if (spin)
        panelWidth += spinWidth;
    const bool left = alignment() & Qt::AlignRight;
    const int gaugeHeight = GaugeVisible() ? m_gaugeHeight : 0;
    const int panelHeight = height() - 2;
    m_buttonPanel->setGeometry(left ? 1 : width() - panelWidth - 1, 1, panelWidth, panelHeight);
    int x = 0;
    if (slide) {
        m_slideButton->setGeometry(x, 0, kSlideButtonWidth, panelHeight);
        x += kSlideButtonWidth;
    }
    if (spin)
        m_spinButtons->setGeometry(x, 0, spinWidth, panelHeight);
    m_gauge->setGeometry(1, height() - 1 - gaugeHeight, width() - panelWidth - 2, gaugeHeight);
    setTextMargins(left ? panelWidth : 0, 0, left ? 0 : panelWidth, gaugeHeight);
}

void TJvxSliderSpinEdit::resizeEvent(QResizeEvent* event)
{
    TCustomSpinEdit::resizeEvent(event);
    layoutButtons();
}

} // namespace albumen
