#pragma once

// Pages and their pictures for the web-page window, fetched with our HTTP client on
// worker threads so that the window never waits on the network. Answers come back on
// the thread that owns the fetcher, through the handler given with the request.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QThread;

namespace albumen {

struct TWebAnswer {
    QUrl requested;
    // The address that answered, after redirects.
    QUrl url;
    QByteArray body;
    QByteArray contentType;
    // Filled for picture requests that decoded.
    QImage image;
    // Empty on success.
    QString error;
    bool cancelled = false;
};

enum class TWebRequestKind { Page, Picture };

class TWebFetcher : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const TWebAnswer&)>;

    explicit TWebFetcher(QObject* parent = nullptr);
    // Cancels everything and waits for the workers; no handler runs any more.
    ~TWebFetcher() override;

    // Starts (or queues, beyond a few at a time) a request; returns its number.
    int Fetch(const QUrl& url, TWebRequestKind kind, Handler handler);
    // A cancelled request still answers, with `cancelled` set.
    void Cancel(int request);
    void CancelAll();
    // Requests started or queued that have not answered yet.
    int Pending() const { return int(m_jobs.size()); }

    static constexpr int kParallelRequests = 4;

private:
    struct Job;
    void startQueued();
    void finished(const std::shared_ptr<Job>& job);

    QList<std::shared_ptr<Job>> m_jobs;
    int m_nextRequest = 1;
    bool m_closing = false;
};

} // namespace albumen
