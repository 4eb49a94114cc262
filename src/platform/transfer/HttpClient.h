#pragma once

#include "platform/transfer/CurlSession.h"
#include "platform/transfer/TransferCancellation.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace albumen::transfer {

struct HttpSettings {
    // Limit for the whole request, connection included.
    int timeoutMs = 30000;
    QByteArray userAgent;
    QByteArray accept;
    // Redirects are followed (to HTTP and HTTPS only, at most five) when set.
    bool followRedirects = false;
};

// What a page request brought back.
struct HttpAnswer {
    QByteArray body;
    // The address that answered, after any redirects.
    QString url;
    // The "Content-Type" header as sent, empty when there was none.
    QByteArray contentType;
};

// HTTP GET over a kept connection. Blocks: run it off the GUI thread. A failed
// connection, a time-out and an answer with a status of 400 or more raise TransferError.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});

    HttpSettings& settings() { return m_settings; }
    void setCancellation(std::shared_ptr<TransferCancellation> cancellation);

    // The body of the answer.
    QByteArray get(const QString& url);
    // The body with the address that answered and the content type.
    HttpAnswer fetch(const QString& url);
    // The status line's code of the last answer (0 before any): callers that need a plain
    // success tell a redirect page from the answer itself.
    long lastStatus() const { return m_session.responseCode(); }

private:
    HttpSettings m_settings;
    CurlSession m_session;
};

} // namespace albumen::transfer
