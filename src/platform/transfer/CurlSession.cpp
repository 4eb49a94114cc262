#include "platform/transfer/CurlSession.h"

#include <algorithm>
#include <mutex>

namespace albumen::transfer {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How long one wait for socket activity lasts at most; a cancel wakes it earlier.
constexpr int kPollMilliseconds = 250;

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

long wholeSecondsAtLeastOne(int milliseconds)
{
    return std::max(1L, static_cast<long>((static_cast<long long>(milliseconds) + 999) / 1000));
}

CurlSession::CurlSession()
{
    initialiseCurlOnce();
}

CurlSession::~CurlSession()
{
    close();
}

void CurlSession::setCancellation(std::shared_ptr<TransferCancellation> cancellation)
{
    m_cancellation = std::move(cancellation);
}

CURL* CurlSession::prepare()
{
    if (!m_multi)
        m_multi = curl_multi_init();
    if (!m_easy)
        m_easy = curl_easy_init();
    else
        curl_easy_reset(m_easy);
    if (!m_multi || !m_easy)
        throw TransferError(
            TransferError::Kind::Failed, QStringLiteral("libcurl could not be initialised"));
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &CurlSession::progressCallback);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    // Requests without a body still hand their headers to the write callback.
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &discard);
    // Proxies come from the program's own settings only, never from the environment.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    return m_easy;
}

int CurlSession::progressCallback(
    void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* session = static_cast<CurlSession*>(self);
    if (session->cancelled())
        return 1;
    if (session->m_progress) {
        try {
            session->m_progress(downloaded, uploaded);
        } catch (...) {
            return 1; // an exception must not unwind through libcurl
        }
    }
    return 0;
}

TransferError::Kind CurlSession::kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return TransferError::Kind::Cancelled;
    case CURLE_OPERATION_TIMEDOUT:
        return TransferError::Kind::TimedOut;
    case CURLE_LOGIN_DENIED:
        return TransferError::Kind::LoginRefused;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return TransferError::Kind::NotFound;
    case CURLE_COULDNT_CONNECT:
        return TransferError::Kind::Refused;
    default:
        return TransferError::Kind::Failed;
    }
}

void CurlSession::perform(const QString& what)
{
    if (cancelled())
        throw TransferError(TransferError::Kind::Cancelled, what + QStringLiteral(": cancelled"));

    CURLM* multi = m_multi;
    TransferCancellation::WakeHandle waker = 0;
    if (m_cancellation)
        waker = m_cancellation->addWaker([multi] { curl_multi_wakeup(multi); });

    curl_multi_add_handle(m_multi, m_easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        const CURLMcode multiResult = curl_multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished)
            break;
        if (multiResult != CURLM_OK || running == 0) {
            result = CURLE_SEND_ERROR;
            break;
        }
        if (cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m_multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    curl_multi_remove_handle(m_multi, m_easy);
    if (m_cancellation)
        m_cancellation->removeWaker(waker);

    if (result == CURLE_OK)
        return;
    if (cancelled())
        result = CURLE_ABORTED_BY_CALLBACK;
    // The result code says what failed. The stored text is only a detail: libcurl keeps the
    // first text of a request, which may come from a step that did not fail at all (setting
    // up an active data connection stores one and goes on).
    QString detail = QString::fromUtf8(curl_easy_strerror(result));
    const QString stored = QString::fromUtf8(m_errorBuffer).trimmed();
    if (!stored.isEmpty() && stored != detail)
        detail += QStringLiteral(" (%1)").arg(stored);
    const long code = responseCode();
    if (code > 0)
        detail += QStringLiteral(" (server reply %1)").arg(code);
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        // The connection stopped in the middle of a request: it cannot be reused.
        close();
        detail = QStringLiteral("cancelled");
    }
    throw TransferError(kindOf(result), what + QStringLiteral(": ") + detail);
}

long CurlSession::responseCode() const
{
    long code = 0;
    if (m_easy)
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

void CurlSession::close() noexcept
{
    // The easy handle goes first: it may still refer to connections the multi handle owns.
    if (m_easy) {
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    if (m_multi) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
}

} // namespace albumen::transfer
