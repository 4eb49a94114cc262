/*
 * Passes Qt events to an ImageView and turns the model's callbacks into viewport updates, scroll
 * bar settings and cursors. The constructor hooks up the three callbacks and the destructor
 * unhooks them before the model goes. An invalidation only schedules a repaint; paintEvent later
 * lets the model draw into buffer_ and copies the affected rectangles to the screen. Scrolling
 * runs both ways, from the bars to the model and back, and syncing_ stops one direction from
 * setting off the other. Input handlers translate the event and call the model inside Guarded.
 */
#include "platform/imageview/ImageViewWidget.h"

#include "platform/imageview/CursorTable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace albumen {

namespace {

// Folds modifiers and held buttons into one set: a left drag with Ctrl down gives Ctrl | Left. The
// key handlers pass Qt::NoButton, so their set carries modifiers only.
ShiftState ShiftFrom(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    ShiftState s = Shift::None;
    if (modifiers & Qt::ShiftModifier)
        s |= Shift::ShiftKey;
    if (modifiers & Qt::AltModifier)
        s |= Shift::Alt;
    if (modifiers & Qt::ControlModifier)
        s |= Shift::Ctrl;
    if (buttons & Qt::LeftButton)
        s |= Shift::Left;
    if (buttons & Qt::RightButton)
        s |= Shift::Right;
    if (buttons & Qt::MiddleButton)
        s |= Shift::Middle;
    return s;
}

// On false, button is left unset, so callers must return before reading it.
bool ButtonFrom(Qt::MouseButton qt, MouseButton& button)
{
    switch (qt) {
    case Qt::LeftButton:
        button = MouseButton::Left;
        return true;
    case Qt::RightButton:
        button = MouseButton::Right;
        return true;
    case Qt::MiddleButton:
        button = MouseButton::Middle;
        return true;
    default:
        return false;
    }
}

// Exceptions never cross the event loop: a failing handler of the owner costs one event.
template <class Work>
void Guarded(Work work)
{
    try {
        work();
    } catch (...) {
    }
}

} // namespace

ImageViewWidget::ImageViewWidget(QWidget* parent)
    : QAbstractScrollArea(parent),
      view_(std::make_unique<ImageView>())
{
    // Without tracking Qt reports moves only while a button is down, and layers would see no
    // hovering.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);

    view_->OnInvalidate = [this](const QRegion& region) { viewport()->update(region); };
    view_->OnGeometryChanged = [this] { SyncScrollBars(); };
    view_->OnCursorChanged
        = [this](int cursor) { viewport()->setCursor(CursorTable::Cursor(cursor)); };
    // Comes after the callbacks are in place, so a geometry event raised here already reaches the
    // scroll bars.
    view_->SetClientSize(viewport()->size());
}

ImageViewWidget::~ImageViewWidget()
{
    // Layers may call back into the view's handlers while they go.
    view_->OnInvalidate = nullptr;
    // The lambdas capture this, and view_ is destroyed only after this body, when buffer_ is
    // already gone (members go in reverse order).
    view_->OnGeometryChanged = nullptr;
    view_->OnCursorChanged = nullptr;
}

void ImageViewWidget::SyncScrollBars()
{
    if (syncing_)
        return;
    // Setting a range or value makes Qt call scrollContentsBy. Unguarded, that would write the
    // truncated bar value back into the model: a scroll position of 10.6 would become 10.
    syncing_ = true;
    const QSizeF range = view_->ScrollRange();
    const QPointF pos = view_->ScrollPosition();
    // Rounded up so that the bar can reach a fractional end: a range of 120.3 gives a maximum of
    // 121, where truncation would stop at 120.
    horizontalScrollBar()->setRange(0, int(std::ceil(range.width())));
    horizontalScrollBar()->setPageStep(std::max(1, view_->Width()));
    horizontalScrollBar()->setValue(int(pos.x()));
    verticalScrollBar()->setRange(0, int(std::ceil(range.height())));
    verticalScrollBar()->setPageStep(std::max(1, view_->Height()));
    verticalScrollBar()->setValue(int(pos.y()));
    syncing_ = false;
    // Showing or hiding a scroll bar changes the viewport; the resize event follows.
}

void ImageViewWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    view_->SetClientSize(viewport()->size());
    // Called directly too, so that ranges and page steps follow the new size whether or not
    // SetClientSize raised a geometry event.
    SyncScrollBars();
}

void ImageViewWidget::scrollContentsBy(int, int)
{
    if (syncing_)
        return;
    // The deltas are ignored and the absolute bar values used. The flag keeps a geometry event
    // raised by ScrollTo from setting the bars while they are moving.
    syncing_ = true;
    view_->ScrollTo(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    syncing_ = false;
}

void ImageViewWidget::paintEvent(QPaintEvent* event)
{
    // Whatever the window system asks for is painted afresh along with what the
    // model marked: the back buffer is only trusted inside the rectangles just painted.
    const QRegion region
        = (event->region() | view_->TakeDirtyRegion()) & QRect(QPoint(0, 0), view_->ClientSize());
    if (region.isEmpty())
        return;
    // A failing layer must not take the event loop down; the area shows what it had.
    Guarded([&] { view_->Paint(buffer_, region); });
    // Nothing here sizes buffer_; that is left to the model's paint, so a first paint that throws
    // early can leave no pixels to wrap.
    if (buffer_.empty())
        return;
    // The buffer is opaque: show it as RGB32 without a conversion.
    const QImage shown(reinterpret_cast<const uchar*>(buffer_.bits()), buffer_.width(),
        buffer_.height(), buffer_.width() * 4, QImage::Format_RGB32);
    // The image borrows buffer_'s memory, so the buffer must not be resized until drawing is done.
    // Source and target rectangles are equal because buffer and viewport share one origin.
    QPainter painter(viewport());
    for (const QRect& r : region)
        painter.drawImage(r, shown, r);
}

void ImageViewWidget::mousePressEvent(QMouseEvent* event)
{
    MouseButton button;
    if (!ButtonFrom(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    Guarded([&] {
        view_->MouseDown(button, ShiftFrom(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void ImageViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    MouseButton button;
    if (!ButtonFrom(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    // Qt sends the second press of a double click as this event instead of a press, so it must go
    // out as a MouseDown, or the following release would have no press before it.
    Guarded([&] {
        view_->MouseDown(
            button, ShiftFrom(event->modifiers(), event->buttons()) | Shift::Double, p.x(), p.y());
    });
}

void ImageViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    Guarded(
        [&] { view_->MouseMove(ShiftFrom(event->modifiers(), event->buttons()), p.x(), p.y()); });
}

void ImageViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    MouseButton button;
    if (!ButtonFrom(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    // Qt has already taken the released button out of buttons(): a plain left release arrives as
    // Left with no Shift::Left in the set.
    Guarded([&] {
        view_->MouseUp(button, ShiftFrom(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void ImageViewWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint p = event->position().toPoint();
    const int delta
        = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const ShiftState shift = ShiftFrom(event->modifiers(), event->buttons());
    // Stays false if the handler throws, so the turn then scrolls the view as if nobody had taken
    // it.
    bool taken = false;
    Guarded([&] { taken = view_->MouseWheel(delta, shift, p.x(), p.y()); });
    if (taken) {
        event->accept();
        return;
    }
    // One notch is 120 units: a turn of +120 gives -48 pixels at the default WheelStep, towards
    // the top; a fine turn of +30 gives -12.
    const double steps = -delta / 120.0 * WheelStep;
    if ((shift & Shift::ShiftKey) || event->angleDelta().y() == 0)
        view_->Scroll(steps, 0);
    else
        view_->Scroll(0, steps);
    event->accept();
}

void ImageViewWidget::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    ShiftState shift = ShiftFrom(event->modifiers(), Qt::NoButton);
    if (event->isAutoRepeat())
        shift |= Shift::AutoRepeat;
    Guarded([&] { view_->KeyDown(key, shift); });
    // Keys the model leaves non-zero go on to the base class, which scrolls with the arrow and
    // page keys.
    if (key == 0)
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void ImageViewWidget::keyReleaseEvent(QKeyEvent* event)
{
    int key = event->key();
    ShiftState shift = ShiftFrom(event->modifiers(), Qt::NoButton);
    // Qt sends release and press pairs while a key is held; the flag tells these from the real
    // release.
    if (event->isAutoRepeat())
        shift |= Shift::AutoRepeat;
    Guarded([&] { view_->KeyUp(key, shift); });
    if (key == 0)
        event->accept();
    else
        QAbstractScrollArea::keyReleaseEvent(event);
}

void ImageViewWidget::focusOutEvent(QFocusEvent* event)
{
    Guarded([&] { view_->FocusOut(); });
    QAbstractScrollArea::focusOutEvent(event);
}

bool ImageViewWidget::viewportEvent(QEvent* event)
{
    // The pointer leaves the viewport, a child widget, so the event is caught here; it still goes
    // on to the base class.
    if (event->type() == QEvent::Leave)
        Guarded([&] { view_->MouseLeave(); });
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace albumen
