/*
 * Passes log lines to the installed sink, or to qInfo while none is set; one mutex covers both
 * replacing the sink and calling it.
 */
#include "ordering/TransferLog.h"

#include <QDebug>
#include <mutex>

namespace albumen {

namespace {

std::mutex sinkMutex;

TTransferLogSink& sink()
{
    static TTransferLogSink current;
    return current;
}

} // namespace

void SetTransferLogSink(TTransferLogSink newSink)
{
    std::lock_guard lock(sinkMutex);
    sink() = std::move(newSink);
}

void TransferLog(const QString& line)
{
    std::lock_guard lock(sinkMutex);
    if (sink())
        sink()(line);
    else
        qInfo().noquote() << line;
}

} // namespace albumen
