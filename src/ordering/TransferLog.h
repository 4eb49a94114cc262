#pragma once

#include <QString>
#include <functional>

namespace albumen {

// Where the transfers write their failure lines ("TFtpUploadThread.Execute-0: ...").
// Any thread may log; the sink is installed on the main thread before transfers run.
using TTransferLogSink = std::function<void(const QString& line)>;

void SetTransferLogSink(TTransferLogSink sink);
void TransferLog(const QString& line);

} // namespace albumen
