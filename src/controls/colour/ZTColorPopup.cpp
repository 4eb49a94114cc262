/*
 * Shows the drop-down colour palette and returns the chosen colour. ShowColorPopup sets the
 * options, places the window, runs it and copies m_color back when the result is 1. A grid cell,
 * the no-colour button or a pipette press stores m_color first and then closes; the wheel button
 * closes first and then runs the full dialog. SetOptions lays out the whole window, so it has to
 * come before the size is used for placing.
 */
#include "controls/colour/ZTColorPopup.h"

#include "controls/XShape.h"

#include "controls/colour/ColorWheel.h"
#include "controls/colour/ZTColorPick.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

namespace albumen {

namespace {

constexpr int kBorder = 1;
constexpr int kNoColorHeight = 25;
// The strip's buttons start 3 pixels below the grids and are 22 high, which leaves 2 pixels under
// them.
constexpr int kStripHeight = 27;
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;

QIcon wheelGlyph()
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, 16, 16), TColorWheel::RingPicture());
    painter.fillRect(QRect(5, 5, 6, 6), Qt::white);
    painter.setPen(Qt::gray);
    // With a one-pixel pen a 5 x 5 rectangle covers 6 x 6 pixels, exactly the edge of the white
    // square.
    painter.drawRect(QRect(5, 5, 5, 5));
    return QIcon(glyph);
}

} // namespace

// Prefers the place below the control, left edges aligned. Too wide there, the palette moves left
// to end 8 pixels inside the work area; too tall, it goes above the control. In a 1920 x 1040 area
// at the origin, a 180 x 170 palette for a 24 x 24 control at (1850, 1000) would reach x 2030 and
// y 1194, so it opens at (1732, 830).
QPoint ColorPopupPosition(const QRect& control, const QSize& popup, const QRect& workArea)
{
    // Computed from the width because QRect::right() is one less than the true edge.
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();
    QPoint at(control.x(), control.y() + control.height());
    if (at.x() + popup.width() > areaRight)
        at.setX(areaRight - popup.width() - 8);
    if (at.y() + popup.height() > areaBottom)
        at.setY(control.y() - popup.height());
    // A small screen may have room neither below nor above the control: the palette then
    // covers the control rather than opening where nobody can reach it.
    at.setX(std::max(at.x(), workArea.x()));
    at.setY(std::max(at.y(), workArea.y()));
    return at;
}

TZTColorPopup::TZTColorPopup(QWidget* parent) : TfmDropDown(parent)
{
    setObjectName(QStringLiteral("ZTColorPopup"));
    // The drop-down paints its face in the button colour: the palette's face is white.
    QPalette colours = palette();
    colours.setColor(QPalette::Button, Qt::white);
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setFont(QFont(QStringLiteral("Small Fonts"), 7));

    m_sbtNoColor = new QToolButton(this);
    m_sbtNoColor->setObjectName(QStringLiteral("sbtNoColor"));
    m_sbtNoColor->setAutoRaise(true);
    m_sbtNoColor->setText(tr("No colour"));
    connect(m_sbtNoColor, &QToolButton::clicked, this, [this] { sbtNoColorClick(); });

    // Both grids share the column count and block size, so that they line up; SetOptions takes the
    // window's width from the default grid alone.
    const auto makeGrid = [this](const char* name, int rows) {
        auto* grid = new TColorGrid(this);
        grid->setObjectName(QString::fromLatin1(name));
        grid->SetColCount(16);
        grid->SetRowCount(rows);
        grid->SetBlockSize(11);
        grid->SetBorderStyle(TGridBorderStyle::Single);
        grid->SetGridColor(clBlack);
        grid->SetOptions(cgoGridLines | cgoShowValueHint | cgoAllowRightPick | cgoWithCursor);
        grid->SetPickCursor(crPipette);
        grid->OnColorSelect = [this](TColorGrid*, const TColorValue& value, Qt::MouseButton) {
            if (value.Color == clNone)
                return;
            // The colour must be stored before closing, because ShowColorPopup reads it once the
            // run has ended. Empty cells were turned away above and leave the palette open.
            m_color = value.Color;
            choose();
        };
        return grid;
    };
    m_gridDefault = makeGrid("ColorGridDefault", 10);
    m_gridDefault->SetColorSet(csZentrill);
    m_gridCustom = makeGrid("ColorGridCustom", 1);
    m_gridCustom->LoadFromIni(UserIniFileName(), QStringLiteral("colors"), -1);

    m_sbtColorWheel = new QToolButton(this);
    m_sbtColorWheel->setObjectName(QStringLiteral("sbtColorWheel"));
    m_sbtColorWheel->setAutoRaise(true);
    m_sbtColorWheel->setIcon(wheelGlyph());
    m_sbtColorWheel->setToolTip(tr("More colours..."));
    connect(m_sbtColorWheel, &QToolButton::clicked, this, [this] { ColorWheel(); });

    m_sbtColorPick = new QToolButton(this);
    m_sbtColorPick->setObjectName(QStringLiteral("sbtColorPick"));
    m_sbtColorPick->setAutoRaise(true);
    m_sbtColorPick->setCheckable(true);
    m_sbtColorPick->setIcon(PipetteGlyph());
    m_sbtColorPick->setToolTip(tr("Pick a colour from the screen"));
    connect(m_sbtColorPick, &QToolButton::clicked, this, [this] { ColorPick(); });

    m_shape = new TXShape(this);
    m_shape->setObjectName(QStringLiteral("Shape"));
    m_shape->hide();

    m_timer.setObjectName(QStringLiteral("Timer"));
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    // Needs every child to exist, since it positions them all. Options of 0 mean no "No colour"
    // button, the wheel button shown, and the pipette button shown where the screen can be copied.
    SetOptions(0);
    TLanguageSource::Attach(this);
}

TZTColorPopup::~TZTColorPopup()
{
    stopPipette();
}

// Counts any open drop-down, not just a colour palette.
bool TZTColorPopup::IsOpen()
{
    return TfmDropDown::Current() != nullptr;
}

// Places everything from top to bottom: the optional "No colour" button, the two grids, then the
// button strip, and fixes the window's size to fit. It can be called again, as ShowColorPopup does
// after the constructor's own call.
void TZTColorPopup::SetOptions(int options)
{
    m_options = options;
    const int width = m_gridDefault->width();
    const bool noColor = options & ztcpoNoColor;
    m_sbtNoColor->setVisible(noColor);
    m_sbtNoColor->setGeometry(kBorder, kBorder, width, kNoColorHeight);
    const int top = kBorder + (noColor ? kNoColorHeight : 0);
    m_gridDefault->move(kBorder, top);
    m_gridCustom->move(kBorder, top + m_gridDefault->height());
    const int bottom = m_gridCustom->y() + m_gridCustom->height();

    const bool wheel = !(options & ztcpoNoColorWheel);
    const bool pick = !(options & ztcpoNoColorPick) && TScreenPipette::IsAvailable();
    m_sbtColorWheel->setVisible(wheel);
    m_sbtColorPick->setVisible(pick);
    // The strip stays while one of its buttons is left in it; the one that is left takes
    // the right-hand place, so it never lies outside the window.
    const bool strip = wheel || pick;
    // The strip fills from the right. With a grid 180 wide this is 179: the wheel button goes to x
    // 156 and the pipette to 131, or to 156 when there is no wheel button.
    int right = kBorder + width - 2;
    if (wheel) {
        m_sbtColorWheel->setGeometry(right - kButtonWidth, bottom + 3, kButtonWidth, kButtonHeight);
        right -= kButtonWidth + 2;
    }
    if (pick)
        m_sbtColorPick->setGeometry(right - kButtonWidth, bottom + 3, kButtonWidth, kButtonHeight);
    m_shape->setGeometry(kBorder + 2, bottom + 4, 129, 20);
    // bottom is measured from the window's top edge and so already contains the upper border; only
    // the lower one is added.
    setFixedSize(width + 2 * kBorder, bottom + (strip ? kStripHeight : 0) + kBorder);
}

int TZTColorPopup::RunPopup(QWidget* parentForm, int x, int y)
{
    // Kept for ColorWheel, whose dialog needs a parent other than the palette, which is closed by
    // then.
    m_parentForm = parentForm;
    return Popup(parentForm, x, y);
}

bool TZTColorPopup::PipetteRunning() const
{
    return m_pipette.Running();
}

void TZTColorPopup::choose()
{
    close(); // closing is a pick: the drop-down answers OK
}

void TZTColorPopup::dismiss()
{
    hide();
}

void TZTColorPopup::sbtNoColorClick()
{
    m_color = kNoColor;
    choose();
}

void TZTColorPopup::ColorWheel()
{
    // Confirmed or cancelled, the palette answers OK: the colour changes only when the
    // dialog is confirmed.
    close();
    TColor color = m_color;
    if (ExecuteColorPick(color, m_parentForm))
        m_color = color;
}

void TZTColorPopup::ColorPick()
{
    if (!m_pipette.Start(this)) {
        m_sbtColorPick->setChecked(false);
        m_sbtColorPick->hide();
        return;
    }
    m_sbtColorPick->setChecked(true);
    m_shape->show();
    m_timer.start();
    // Samples at once, so the swatch does not wait 50 ms for the first tick.
    TimerTimer();
}

void TZTColorPopup::TimerTimer()
{
    const TColor color = m_pipette.ColorUnderPointer();
    // Off the copied desktop the last colour is kept, and a press there chooses that one.
    if (color == clNone)
        return;
    m_color = color;
    m_shape->SetBrushColor(color);
}

// May be called when nothing is running: the pipette's Stop then returns early, and stopping the
// timer and unchecking the button change nothing.
void TZTColorPopup::stopPipette()
{
    m_pipette.Stop();
    m_timer.stop();
    m_sbtColorPick->setChecked(false);
}

void TZTColorPopup::mousePressEvent(QMouseEvent* event)
{
    if (PipetteRunning()) {
        // The palette holds the mouse while the pipette runs: a left press anywhere takes
        // the colour under it; other buttons are ignored.
        if (event->button() == Qt::LeftButton) {
            TimerTimer();
            // The mouse is released before the palette closes; the stop in hideEvent then finds
            // nothing left to do.
            stopPipette();
            choose();
        }
        event->accept();
        return;
    }
    TfmDropDown::mousePressEvent(event); // outside the palette: dismissed
}

void TZTColorPopup::hideEvent(QHideEvent* event)
{
    // Every way of closing passes through here, so the mouse grab and the cursor cannot outlast
    // the visible palette.
    stopPipette();
    m_shape->hide();
    TfmDropDown::hideEvent(event);
}

bool ShowColorPopup(QWidget* control, TColor& color, int options)
{
    // One drop-down at a time: a second request is answered like a dismissal, with the colour
    // unchanged.
    if (!control || TZTColorPopup::IsOpen())
        return false;
    TZTColorPopup popup;
    popup.SetOptions(options);
    QScreen* screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    // The available area leaves out panels and task bars; the fixed size merely stands in when
    // there is no screen at all.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect controlRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QPoint at = ColorPopupPosition(controlRect, popup.size(), work);
    // The current colour is the starting point for the wheel dialog, and also the answer if that
    // dialog is cancelled.
    popup.SetColor(color);
    if (popup.RunPopup(control->window(), at.x(), at.y()) != 1)
        return false;
    color = popup.Color();
    return true;
}

} // namespace albumen
