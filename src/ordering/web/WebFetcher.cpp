/*
 * Runs page and picture requests on worker threads, one thread per request, and reports back on
 * the fetcher's own thread. Fetch lists a job, and startQueued gives it a thread once fewer than
 * kParallelRequests are running. When that thread ends, finished takes the job off the list,
 * starts the next one and calls the handler. The list has no lock, so Fetch and the cancel calls
 * belong on the owner's thread; a worker touches just its job's answer and the shared
 * cancellation.
 */
#include "ordering/web/WebFetcher.h"

#include "platform/transfer/HttpClient.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>

namespace albumen {

// The callbacks hold the job by shared pointer, so the answer that the worker fills through a
// plain pointer stays alive. A null `thread` marks a job that is still queued.
struct TWebFetcher::Job {
    int request = 0;
    TWebRequestKind kind = TWebRequestKind::Page;
    Handler handler;
    std::shared_ptr<transfer::TransferCancellation> cancellation
        = std::make_shared<transfer::TransferCancellation>();
    QThread* thread = nullptr;
    TWebAnswer answer;
};

namespace {

// Runs on the worker: everything it touches belongs to the job alone.
void runRequest(TWebRequestKind kind, TWebAnswer& answer,
    const std::shared_ptr<transfer::TransferCancellation>& cancellation)
{
    // An exception that left the thread function would end the program, so each one becomes error
    // text.
    try {
        transfer::HttpSettings settings;
        settings.timeoutMs = 30000;
        settings.followRedirects = true;
        settings.userAgent = "Albumen";
        transfer::HttpClient client(settings);
        client.setCancellation(cancellation);
        transfer::HttpAnswer reply = client.fetch(answer.requested.toString(QUrl::FullyEncoded));
        answer.url = QUrl(reply.url);
        answer.contentType = reply.contentType;
        answer.body = std::move(reply.body);
        if (kind == TWebRequestKind::Picture) {
            QBuffer buffer(&answer.body);
            QImageReader reader(&buffer);
            reader.setAutoTransform(false);
            if (!reader.read(&answer.image))
                answer.error = reader.errorString();
        }
    } catch (const std::exception& error) {
        answer.error = QString::fromUtf8(error.what());
    } catch (...) {
        answer.error = QStringLiteral("unknown error");
    }
    answer.cancelled = cancellation->isCancelled();
}

} // namespace

TWebFetcher::TWebFetcher(QObject* parent) : QObject(parent)
{
}

TWebFetcher::~TWebFetcher()
{
    m_closing = true;
    for (const auto& job : m_jobs)
        job->cancellation->cancel();
    // All jobs were cancelled beforehand, so the workers wind down side by side while this waits
    // for them in turn.
    for (const auto& job : m_jobs) {
        if (job->thread) {
            job->thread->wait();
            delete job->thread;
        }
    }
}

int TWebFetcher::Fetch(const QUrl& url, TWebRequestKind kind, Handler handler)
{
    auto job = std::make_shared<Job>();
    job->request = m_nextRequest++;
    job->kind = kind;
    job->handler = std::move(handler);
    job->answer.requested = url;
    job->answer.url = url;
    m_jobs.append(job);
    startQueued();
    return job->request;
}

void TWebFetcher::Cancel(int request)
{
    for (const auto& job : m_jobs) {
        if (job->request != request)
            continue;
        job->cancellation->cancel();
        if (!job->thread) {
            // Never started: it answers at once.
            job->answer.cancelled = true;
            // Posted, because finished changes the list this loop is walking. A second cancel
            // posts again, but finished no longer finds the job and returns.
            QMetaObject::invokeMethod(
                this, [this, job] { finished(job); }, Qt::QueuedConnection);
        }
    }
}

void TWebFetcher::CancelAll()
{
    const auto jobs = m_jobs;
    for (const auto& job : jobs)
        Cancel(job->request);
}

void TWebFetcher::startQueued()
{
    int running = 0;
    for (const auto& job : m_jobs)
        running += job->thread ? 1 : 0;
    for (const auto& job : m_jobs) {
        if (running >= kParallelRequests)
            return;
        // A job cancelled while queued stays listed until its posted finished call, and must not
        // get a thread meanwhile.
        if (job->thread || job->cancellation->isCancelled())
            continue;
        job->thread = QThread::create(
            [kind = job->kind, answer = &job->answer, cancellation = job->cancellation] {
                runRequest(kind, *answer, cancellation);
            });
        // With `this` as context, the call is queued to the owner's thread.
        connect(job->thread, &QThread::finished, this, [this, job] { finished(job); });
        job->thread->start();
        ++running;
    }
}

void TWebFetcher::finished(const std::shared_ptr<Job>& job)
{
    if (m_closing || !m_jobs.removeOne(job))
        return;
    if (job->thread) {
        // The signal comes from the still running thread, which must have ended before it is
        // deleted.
        job->thread->wait();
        job->thread->deleteLater();
        job->thread = nullptr;
    }
    startQueued();
    if (job->handler)
        job->handler(job->answer);
}

} // namespace albumen
