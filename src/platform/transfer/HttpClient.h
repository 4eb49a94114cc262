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

private:
    HttpSettings m_settings;
    CurlSession m_session;
};

} // namespace albumen::transfer
