#pragma once

#include "ordering/FtpSettings.h"
#include "ordering/TransferStatus.h"
#include "ordering/TransferSync.h"
#include "platform/transfer/FtpClient.h"
#include "platform/transfer/TransferCancellation.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <memory>

namespace albumen {

// What the upload and the download thread share: the FTP client the thread owns, the
// status, the two attempts in opposite passive modes, the cancel and the progress
// messenger. Created on the main thread (the user settings are read there), started
// by the transfer window; QThread::finished tells the window to close.
class TFtpTransferThread : public QThread {
    Q_OBJECT

public:
    TFtpTransferThread(const TFtpServiceSettings& service, TTransferSync* sync,
        const TTransferTimings& timings, QObject* parent);
    ~TFtpTransferThread() override;

    TTransferStatus Status() const { return m_status.load(); }

    // Main thread: stops the transfer at once and waits for the thread to end. Also
    // valid before the thread was started: it then ends as soon as it starts.
    void Cancel();

    transfer::FtpClient& Ftp() { return *m_ftp; }

protected:
    // Attempt 0 and, unless it ended done or cancelled, attempt 1.
    void Execute();
    // One attempt: raises on failure; Execute logs it and sets the error status.
    virtual void Attempt(int attempt) = 0;

    // Logs in afresh; the second attempt (1) uses the passive mode the user did not choose.
    void ConnectAttempt(int attempt);

    // Derived destructors call it first: the worker may still use their members.
    void StopAndWait();

    // A cancel is final: later status changes of the worker never undo it.
    void SetStatus(TTransferStatus status);
    bool IsCancelled() const { return m_cancellation->isCancelled(); }

    void Log(const QString& method, int attempt, const QString& text) const;
    void Report(double percent, double remainingSeconds);
    // Pauses unless cancelled first; true when the whole pause passed.
    bool Pause(int milliseconds);

    TFtpServiceSettings m_service;
    TTransferTimings m_timings;
    std::shared_ptr<transfer::TransferCancellation> m_cancellation;
    std::unique_ptr<transfer::FtpClient> m_ftp;
    QElapsedTimer m_startTick;

private:
    void run() final;

    TTransferSync* m_sync;
    bool m_passive = true;
    std::atomic<TTransferStatus> m_status{tsRunning};
};

} // namespace albumen
