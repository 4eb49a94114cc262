#pragma once

// Small helpers of the colour control tests: mouse events sent straight to a widget (so
// they work on widgets that are not shown under the offscreen platform) and a run of
// Debian's own python3 for checks by an independent implementation.

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace albumen::test {

inline void sendMouse(
    QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)),
        type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void click(QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonPress, point, button);
    sendMouse(widget, QEvent::MouseButtonRelease, point, button);
}

// Runs a python3 script (Debian's, which has the standard library we rely on) and gives
// its standard output; empty with `ok` false when python3 is missing or fails.
inline QString runPython(const QString& script, bool& ok, const QStringList& arguments = {})
{
    ok = false;
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    QProcess process;
    process.start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError());
    ok = true;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace albumen::test
