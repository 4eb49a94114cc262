#include "controls/QuietTeardown.h"

#include "foundation/ui/WatchedWidget.h"

#include <QApplication>
#include <QEvent>

namespace albumen {

namespace {

// Swallows the focus events of one window's widgets while the focus leaves the window.
class FocusEventSink : public QObject {
public:
    explicit FocusEventSink(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusAboutToChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            break;
        default:
            return false;
        }
        QWidget* widget = WatchedWidget(watched);
        return widget && (widget == m_window || m_window->isAncestorOf(widget));
    }

private:
    QWidget* m_window;
};

} // namespace

QuietTeardown::~QuietTeardown()
{
    for (QObject* child : m_window->findChildren<QObject*>())
        QObject::disconnect(child, nullptr, m_window, nullptr);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != m_window && !m_window->isAncestorOf(focus)))
        return;
    // an application filter sees the focus events before the controls' own filters do
    FocusEventSink sink(m_window);
    qApp->installEventFilter(&sink);
    focus->clearFocus();
    qApp->removeEventFilter(&sink);
}

} // namespace albumen
