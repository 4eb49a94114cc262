#pragma once

#include <QObject>
#include <QString>
#include <mutex>

namespace albumen {

// Hands the progress of a transfer thread to the main thread. The worker never waits
// for the main thread: figures posted faster than the main thread takes them are
// merged, and only the latest is shown. So a cancel that waits for the worker on the
// main thread can never lock the two against each other.
class TTransferSync : public QObject {
    Q_OBJECT

public:
    explicit TTransferSync(QObject* parent = nullptr);

    // Any thread.
    void Post(int percent, int remainingSeconds);

    // Main thread: the figures last delivered.
    int Percent() const { return m_percent; }
    int RemainingSeconds() const { return m_remainingSeconds; }

    // The remaining time as the status line shows it: whole minutes and the seconds
    // of the minute as two digits.
    static int RemainingMinutes(int remainingSeconds);
    static QString RemainingSecondsOfMinute(int remainingSeconds);

signals:
    void Progress(int percent, int remainingSeconds);

private:
    void Deliver();

    std::mutex m_mutex;
    bool m_pending = false;
    int m_pendingPercent = 0;
    int m_pendingSeconds = 0;
    int m_percent = 0;
    int m_remainingSeconds = 0;
};

// The messengers of the upload and the download thread.
using TFtpUploadSync = TTransferSync;
using TFtpDownloadSync = TTransferSync;

} // namespace albumen
