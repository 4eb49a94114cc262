/*
 * Runs an FTP transfer on its own thread in up to two attempts. Execute calls the derived class's
 * Attempt and turns its exceptions into the error status; a done status or a cancel ends the loop.
 * The status is atomic because the worker sets it while the window's thread reads it and may
 * cancel. The cancellation object is shared with the FTP client, so a cancel also reaches a
 * transfer under way.
 */
#include "ordering/FtpTransferThread.h"

#include "foundation/settings/ZTEnvironment.h"
#include "ordering/TransferLog.h"

#include <cmath>

namespace albumen {

TFtpTransferThread::TFtpTransferThread(const TFtpServiceSettings& service, TTransferSync* sync,
    const TTransferTimings& timings, QObject* parent)
    : QThread(parent),
      m_service(service),
      m_timings(timings),
      m_cancellation(std::make_shared<transfer::TransferCancellation>()),
      m_ftp(std::make_unique<transfer::FtpClient>(
          MakeFtpSettings(service, timings.ConnectTimeoutMs, timings.ReadTimeoutMs))),
      m_sync(sync)
{
    // The user settings are read here, on the main thread; the worker only uses the copy.
    ApplyFtpSettings(m_ftp->settings());
    // Remembered because ConnectAttempt overwrites the client's mode for the second attempt.
    m_passive = m_ftp->settings().mode == transfer::FtpMode::Passive;
    m_ftp->setCancellation(m_cancellation);
}

TFtpTransferThread::~TFtpTransferThread()
{
    StopAndWait();
}

void TFtpTransferThread::StopAndWait()
{
    if (isRunning()) {
        // The cancel comes before the wait, which would otherwise last as long as the transfer;
        // the status is left alone.
        m_cancellation->cancel();
        wait();
    }
}

void TFtpTransferThread::run()
{
    if (!IsCancelled())
        Execute();
    m_ftp->disconnect();
}

void TFtpTransferThread::Execute()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_startTick.start();
        try {
            Attempt(attempt);
        } catch (const std::exception& error) {
            Log(QStringLiteral("Execute"), attempt, QString::fromLocal8Bit(error.what()));
            SetStatus(tsError);
        }
        if (Status() == tsDone || IsCancelled())
            break;
    }
}

void TFtpTransferThread::Cancel()
{
    // The status goes first: when the worker wakes with an exception, SetStatus(tsError) already
    // finds tsCancelled and keeps it.
    m_status.store(tsCancelled);
    m_cancellation->cancel();
    if (isRunning() && QThread::currentThread() != this)
        wait();
}

void TFtpTransferThread::SetStatus(TTransferStatus status)
{
    TTransferStatus current = m_status.load();
    // A failed exchange reloads current, so a cancel arriving between the load and the exchange is
    // seen and ends the loop.
    while (current != tsCancelled && !m_status.compare_exchange_weak(current, status)) {}
}

void TFtpTransferThread::ConnectAttempt(int attempt)
{
    if (IsCancelled())
        throw transfer::TransferError(
            transfer::TransferError::Kind::Cancelled, QStringLiteral("cancelled"));
    SetStatus(tsRunning);
    m_ftp->disconnect();
    if (attempt == 1)
        m_ftp->settings().mode = m_passive ? transfer::FtpMode::Active : transfer::FtpMode::Passive;
    m_ftp->connect();
}

void TFtpTransferThread::Log(const QString& method, int attempt, const QString& text) const
{
    TransferLog(
        QStringLiteral("%1.%2-%3: %4")
            .arg(QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1),
                method)
            .arg(attempt)
            .arg(text));
}

void TFtpTransferThread::Report(double percent, double remainingSeconds)
{
    // In the default rounding mode halves go to the even number: 12.5 becomes 12, 13.5 becomes 14.
    if (m_sync)
        m_sync->Post(static_cast<int>(std::nearbyint(percent)),
            static_cast<int>(std::nearbyint(remainingSeconds)));
}

bool TFtpTransferThread::Pause(int milliseconds)
{
    return milliseconds <= 0 ? !IsCancelled()
                             : m_cancellation->sleepFor(std::chrono::milliseconds(milliseconds));
}

} // namespace albumen
