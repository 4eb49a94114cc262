#pragma once

// Playing the user on a page of the browser engine: the engine answers scripts
// asynchronously, so these helpers run the event loop until the answer is there.

#include "platform/web/WebView.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <optional>

namespace albumen::test {

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The script's result (invalid after the time limit).
inline QVariant ScriptResult(TWebView* view, const QString& script, int limitMs = 30000)
{
    std::optional<QVariant> result;
    view->RunScript(script, [&result](const QVariant& value) { result = value; });
    WaitFor([&] { return result.has_value(); }, limitMs);
    return result.value_or(QVariant());
}

// The text of the page shown, as it reads.
inline QString PageText(TWebView* view)
{
    return ScriptResult(view, QStringLiteral("document.body ? document.body.innerText : ''"))
        .toString();
}

// Where the view shows the element the CSS selector finds, in the view's coordinates;
// null when there is none. The element is scrolled into sight first.
inline QPoint ElementPoint(TWebView* view, const QString& selector)
{
    const QVariant rect = ScriptResult(view,
        QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) return null;"
                       " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                       " return [r.left + Math.min(r.width / 2, 8), r.top + r.height / 2]; })()")
            .arg(QStringLiteral("'%1'").arg(
                QString(selector).replace(u'\'', QLatin1String("\\'")))));
    const QVariantList point = rect.toList();
    if (point.size() != 2)
        return {};
    return QPoint(qRound(point[0].toDouble()), qRound(point[1].toDouble()));
}

// Where the view shows the link the page wrote with exactly this href.
inline QPoint LinkPoint(TWebView* view, const QString& href)
{
    QString escaped = href;
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return ElementPoint(view, QStringLiteral("a[href=\"%1\"]").arg(escaped));
}

// The widget that takes the view's mouse and keys (the engine makes it with the first page).
inline QWidget* InputWidget(TWebView* view)
{
    QWidget* widget = view->Widget();
    return widget->focusProxy() ? widget->focusProxy() : widget;
}

// A left click at the point of the view; false when the point is null.
inline bool ClickAt(TWebView* view, QPoint point, Qt::MouseButton button = Qt::LeftButton)
{
    if (point.isNull())
        return false;
    QTest::mouseClick(InputWidget(view), button, {}, point);
    return true;
}

} // namespace albumen::test
