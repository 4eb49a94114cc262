/*
 * Passes clipboard changes on to OnChange and then to the changed signal. SetEnabled makes and
 * drops the clipboard connection, and both real changes and the first notice run through Change.
 */
#include "foundation/ui/ClipMon.h"

#include "platform/crash/CrashReporter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace albumen {

TClipboardMonitor::TClipboardMonitor(QObject* owner) : QObject(owner)
{
    SetEnabled(true);
}

TClipboardMonitor::~TClipboardMonitor()
{
    OnChange = nullptr;
    SetEnabled(false);
}

void TClipboardMonitor::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        disconnect(m_connection);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    m_connection = connect(clipboard, &QClipboard::dataChanged, this, &TClipboardMonitor::Change);
    // Joining tells at once what the clipboard holds now; queued, so a handler assigned
    // right after the constructor still hears it.
    if (m_noticePending)
        return;
    // Switching off and on again before the timer fires must not queue a second notice.
    m_noticePending = true;
    QTimer::singleShot(0, this, [this] {
        m_noticePending = false;
        // The monitor may have been switched off while the notice waited.
        if (m_enabled)
            Change();
    });
}

void TClipboardMonitor::Change()
{
    try {
        if (OnChange)
            OnChange(this);
        Q_EMIT changed();
    } catch (...) {
        // Qt does not support exceptions leaving a slot, so they stop here.
        crash::CrashReporter::HandleException(std::current_exception());
    }
}

} // namespace albumen
