/*
 * Collects the project files handed to the running program and opens them one at a time, in order
 * of arrival. HandOver fills the queue and starts a timer; each poll opens at most one file, and
 * the timer stops once the queue is empty.
 */
#include "shell/startup/ProjectHandOver.h"

#include "foundation/startup/Debug.h"
#include "foundation/ui/Progress.h"
#include "shell/startup/StartupArguments.h"

#include <QApplication>
#include <QFileInfo>

namespace albumen {

TProjectHandOver::TProjectHandOver(
    std::function<bool()> ready, std::function<void(const QString& file)> open, QObject* parent)
    : QObject(parent),
      m_ready(std::move(ready)),
      m_open(std::move(open))
{
    m_timer.setInterval(kPollMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

bool TProjectHandOver::HandOver(const QString& argument)
{
    const QFileInfo info(argument);
    if (ClassifyStartArgument(argument) != TStartArgument::Project || !info.isFile())
        return false;
    DebugLog(QStringLiteral("HandOver\t") + info.absoluteFilePath());
    m_queue << info.absoluteFilePath();
    if (!m_timer.isActive())
        m_timer.start();
    // Right away when nothing stands in the way.
    QTimer::singleShot(0, this, [this] { poll(); });
    return true;
}

void TProjectHandOver::poll()
{
    if (m_opening)
        return;
    if (m_queue.isEmpty()) {
        m_timer.stop();
        return;
    }
    try {
        // A missing or throwing ready test counts as not ready: the file stays queued and the next
        // tick asks again.
        if (!m_ready || !m_ready())
            return;
    } catch (...) {
        return;
    }
    // Opening can run an event loop of its own, for a question say, in which the timer fires
    // again; the flag turns that nested poll away.
    m_opening = true;
    const QString file = m_queue.takeFirst();
    try {
        m_open(file);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("HandOver\t") + QString::fromUtf8(e.what()));
    }
    m_opening = false;
    if (m_queue.isEmpty())
        m_timer.stop();
}

bool NoModalWindowOpen()
{
    return !QApplication::activeModalWidget() && !ProgressWindow();
}

} // namespace albumen
