#pragma once

#include "platform/transfer/TransferCancellation.h"
#include "platform/transfer/TransferError.h"

#include <QString>
#include <curl/curl.h>
#include <functional>
#include <memory>

namespace albumen::transfer {

// libcurl's receive buffer for downloads; its default of 16 KB means a call into our
// writer, and a write to the file, for every 16 KB.
constexpr long kDownloadBufferBytes = 512 * 1024;

// One libcurl easy handle driven through a private multi handle. The multi handle
// keeps the server connection between requests (an FTP login survives from one
// command to the next) and lets a cancel from another thread wake the wait at once.
class CurlSession {
public:
    using ProgressHandler = std::function<void(qint64 downloaded, qint64 uploaded)>;

    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // A fresh handle for the next request, keeping the open connections; the common
    // options (no signals, error buffer, progress and cancel hook) are already set.
    CURL* prepare();

    // Runs the prepared request to its end; raises TransferError on any failure.
    void perform(const QString& what);

    // Closes every connection the session holds.
    void close() noexcept;

    void setCancellation(std::shared_ptr<TransferCancellation> cancellation);
    const std::shared_ptr<TransferCancellation>& cancellation() const { return m_cancellation; }
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

    long responseCode() const;

    static TransferError::Kind kindOf(CURLcode code);

private:
    static int progressCallback(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
        curl_off_t uploadTotal, curl_off_t uploaded);
    bool cancelled() const { return m_cancellation && m_cancellation->isCancelled(); }

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    std::shared_ptr<TransferCancellation> m_cancellation;
    ProgressHandler m_progress;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// Milliseconds to the whole seconds libcurl takes for some limits, never below one.
long wholeSecondsAtLeastOne(int milliseconds);

} // namespace albumen::transfer
