/*
 * Fetches one http or https address into memory and returns the body with its final address and
 * content type. fetch sets up the session's handle, perform drives the transfer and hands each
 * block to appendToBody, and the status is judged only once the whole answer is in. No proxy is
 * set here, so the session's default of none applies. Failures raise TransferError, and so do
 * answers with a status of 400 or more.
 */
#include "platform/transfer/HttpClient.h"

#include <algorithm>

namespace albumen::transfer {

namespace {

// Answers of the services are a word or a short list; anything far larger is refused
// rather than held in memory.
constexpr qsizetype kMaximumBody = 16 * 1024 * 1024;

struct Body {
    CURL* curl = nullptr;
    QByteArray data;
    bool tooLarge = false;
};

// The limit is checked before anything is stored, so the data never exceeds it. With 1,000,000
// bytes announced, the first block reserves them all at once; should more arrive, the next reserve
// asks for 2,000,000. An announced length over the limit reserves only the limit, which still
// holds the block because needed was checked above.
size_t appendToBody(char* data, size_t size, size_t count, void* userData)
{
    auto* body = static_cast<Body*>(userData);
    const qsizetype length = static_cast<qsizetype>(size * count);
    const qsizetype needed = body->data.size() + length;
    if (needed > kMaximumBody) {
        body->tooLarge = true;
        return 0;
    }
    // Qt's append copies the whole array whenever it outgrows its capacity, which made a
    // large answer cost far more than its transfer: room for the announced length comes
    // at once, and beyond it the room doubles.
    if (needed > body->data.capacity()) {
        qsizetype room = std::max(needed, 2 * body->data.capacity());
        if (body->data.isEmpty()) {
            curl_off_t announced = -1;
            if (curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced)
                    == CURLE_OK
                && announced > 0)
                room = std::max(room, static_cast<qsizetype>(announced));
        }
        body->data.reserve(std::min(room, kMaximumBody));
    }
    body->data.append(data, length);
    return static_cast<size_t>(length);
}

} // namespace

HttpClient::HttpClient(HttpSettings settings) : m_settings(std::move(settings))
{
}

void HttpClient::setCancellation(std::shared_ptr<TransferCancellation> cancellation)
{
    m_session.setCancellation(std::move(cancellation));
}

QByteArray HttpClient::get(const QString& url)
{
    return fetch(url).body;
}

HttpAnswer HttpClient::fetch(const QString& url)
{
    for (const QChar c : url) {
        if (c.unicode() < 0x20)
            throw TransferError(TransferError::Kind::InvalidName,
                QStringLiteral("HTTP GET: invalid address \"%1\"").arg(url.simplified()));
    }
    CURL* curl = m_session.prepare();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Without this a 3xx answer comes back to the caller like any other, since only a status from
    // 400 on raises. With it, a sixth redirect fails the request, and a redirect cannot lead to
    // another protocol.
    if (m_settings.followRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    // This limits the whole request, connecting included, so a large answer that is still arriving
    // is cut off as well.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.timeoutMs));
    if (!m_settings.userAgent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, m_settings.userAgent.constData());
    // libcurl keeps only the pointer to this list, so it has to stay allocated until perform has
    // returned; both ways out below free it.
    curl_slist* headers = nullptr;
    if (!m_settings.accept.isEmpty())
        headers = curl_slist_append(headers, ("Accept: " + m_settings.accept).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    Body body;
    body.curl = curl;
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendToBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const QString what = QStringLiteral("HTTP GET %1").arg(url);
    try {
        m_session.perform(what);
    } catch (...) {
        // The handle must not be used here: after a cancel, perform has already closed it. The
        // next prepare resets or replaces it, and the list with it.
        curl_slist_free_all(headers);
        if (body.tooLarge)
            throw TransferError(
                TransferError::Kind::Failed, what + QStringLiteral(": answer too large"));
        throw;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    const long status = m_session.responseCode();
    // libcurl counts any complete answer as a success, so a 404 or 500 gets this far and has to be
    // raised here; its body is dropped.
    if (status >= 400)
        throw TransferError(
            status == 404 ? TransferError::Kind::NotFound : TransferError::Kind::Failed,
            what + QStringLiteral(": server answered %1").arg(status));
    HttpAnswer answer;
    answer.body = std::move(body.data);
    answer.url = url;
    // This text and the content type below belong to the handle, so both are copied before another
    // request can reset it. After redirects the address is the last one reached.
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        answer.url = QString::fromUtf8(effective);
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        answer.contentType = QByteArray(type);
    return answer;
}

} // namespace albumen::transfer
