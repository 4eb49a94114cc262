#pragma once

#include <cstdint>

namespace albumen {

// The result of every FTP transfer. Callers show "MsgAbort" for tsCancelled, "MsgOK"
// for tsDone and "MsgError" otherwise; an upload that arrived but was never confirmed
// by the service stays tsRunning and counts as a failure.
enum TTransferStatus : std::uint8_t {
    tsRunning = 0,
    tsCancelled = 1,
    tsError = 2,
    tsDone = 3,
};

// Waits and limits of the transfers; tests shorten them.
struct TTransferTimings {
    int ConnectTimeoutMs = 30000;
    int ReadTimeoutMs = 30000;
    int HttpTimeoutMs = 30000;
    int ProbeAttempts = 5;
    int ProbePauseMs = 100;
    int ConfirmAttempts = 5;
    int ConfirmPauseMs = 500;
    // A finished download stays on screen at 100 % this long before the window closes.
    int DownloadSettleMs = 1000;
};

} // namespace albumen
