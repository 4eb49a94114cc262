/*
 * Carries progress figures to the thread this object lives in, through a single queued call that
 * picks up the latest pair.
 */
#include "ordering/TransferSync.h"

namespace albumen {

TTransferSync::TTransferSync(QObject* parent) : QObject(parent)
{
}

void TTransferSync::Post(int percent, int remainingSeconds)
{
    std::lock_guard lock(m_mutex);
    m_pendingPercent = percent;
    m_pendingSeconds = remainingSeconds;
    // The Deliver already queued will read the figures just stored: posting 10, 11 and 12 before
    // it runs emits Progress once, with 12.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &TTransferSync::Deliver, Qt::QueuedConnection);
}

void TTransferSync::Deliver()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = false;
        m_percent = m_pendingPercent;
        m_remainingSeconds = m_pendingSeconds;
    }
    // Emitted outside the lock, so a slot may call Post without deadlock.
    emit Progress(m_percent, m_remainingSeconds);
}

int TTransferSync::RemainingMinutes(int remainingSeconds)
{
    return remainingSeconds / 60;
}

QString TTransferSync::RemainingSecondsOfMinute(int remainingSeconds)
{
    return QStringLiteral("%1").arg(remainingSeconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace albumen
