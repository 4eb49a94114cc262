#include "controls/DropDown.h"

#include "controls/ControlColors.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/WatchedWidget.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <exception>

namespace albumen {
namespace {

TfmDropDown* g_current = nullptr;

} // namespace

QPoint DropDownPlacement(const QRect& available, const QPoint& anchor, const QSize& size)
{
    int left = anchor.x();
    int top = anchor.y();
    const int bottom = available.y() + available.height();
    const int right = available.x() + available.width();
    if (top + size.height() > bottom)
        top = anchor.y() - size.height();
    // Near a small screen's edge neither side may be enough: stay inside the area, the
    // top and left edges winning over the bottom and right ones.
    top = std::max(std::min(top, bottom - size.height()), available.y());
    left = std::max(std::min(left, right - size.width()), available.x());
    return {left, top};
}

TfmDropDown::TfmDropDown(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmDropDown"));
    // A click outside must not be handed on to the window below once we have closed.
    setAttribute(Qt::WA_NoMouseReplay);
    setContentsMargins(1, 1, 1, 1);
    setAutoFillBackground(false);
    resize(398 + 2, 184 + 2);
}

TfmDropDown::~TfmDropDown()
{
    if (g_current == this)
        g_current = nullptr;
    if (m_loop)
        m_loop->exit(DropDownCancel);
}

TfmDropDown* TfmDropDown::Current()
{
    return g_current;
}

int TfmDropDown::Popup(QWidget* ownerForm, int x, int y)
{
    if (!ownerForm)
        return DropDownNone;
    if (g_current) {
        // Drop-downs never nest: the one open keeps its owner and this one answers Cancel.
        DebugLog(QStringLiteral("drop-down refused: another one is open"));
        return DropDownCancel;
    }
    m_owner = ownerForm->window();
    m_result = DropDownCancel;
    m_popupState = PopupPreparing;
    g_current = this;
    QPointer<TfmDropDown> self(this);
    try {
        const QPoint anchor(x, y);
        QScreen* screen = QGuiApplication::screenAt(anchor);
        if (!screen)
            screen = m_owner->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect(anchor, size());
        move(DropDownPlacement(available, anchor, size()));

        QEventLoop loop;
        m_loop = &loop;
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, &loop,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && m_popupState == PopupOpen)
                    finish(DropDownCancel);
            });
        show();
        m_popupState = PopupOpen;
        const int ended = loop.exec();
        if (self) {
            m_loop = nullptr;
            m_result = ended;
        }
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("drop-down ended by an error: ") + QString::fromUtf8(error.what()));
        if (self)
            m_result = DropDownCancel;
    } catch (...) {
        if (self)
            m_result = DropDownCancel;
    }
    qApp->removeEventFilter(this);
    if (g_current == this || !self)
        g_current = nullptr;
    int result = DropDownCancel;
    if (self) {
        m_loop = nullptr;
        hide();
        m_popupState = PopupClosed;
        result = m_result;
    }
    if (m_owner) {
        m_owner->activateWindow();
        m_owner->setFocus(Qt::PopupFocusReason);
    }
    return result;
}

void TfmDropDown::CloseUp()
{
    QPointer<TfmDropDown> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->finish(DropDownOK);
        },
        Qt::QueuedConnection);
}

void TfmDropDown::finish(int result)
{
    if (m_loop && m_popupState == PopupOpen) {
        m_popupState = PopupClosed;
        m_loop->exit(result);
    }
}

bool TfmDropDown::ownsWidget(const QObject* object) const
{
    for (auto* o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

void TfmDropDown::paintEvent(QPaintEvent*)
{
    // Our own one-pixel frame in the shadow colour replaces the window border.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(ControlColorToQColor(clBtnShadow, palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfmDropDown::mousePressEvent(QMouseEvent* event)
{
    // A press outside reaches the popup itself: it dismisses with Cancel and is not passed
    // on (the base class would close, which answers OK).
    if (!rect().contains(event->position().toPoint())) {
        event->accept();
        finish(DropDownCancel);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TfmDropDown::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closing the window is a pick like CloseUp; it ends the loop at once, because the
    // hiding that follows would otherwise count as a dismissal.
    if (event->isAccepted())
        finish(DropDownOK);
}

void TfmDropDown::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden from outside while open (not by CloseUp or close): the pick is abandoned.
    finish(DropDownCancel);
}

bool TfmDropDown::eventFilter(QObject* watched, QEvent* event)
{
    if (m_popupState != PopupOpen)
        return false;
    if (event->type() == QEvent::KeyPress && ownsWidget(WatchedWidget(watched))) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            finish(DropDownCancel);
            return true;
        }
    }
    return false;
}

} // namespace albumen
