/*
 * Keeps one process-wide set of callbacks, built on first use, and sends log lines through its
 * DebugLog member.
 */
#include "ordering/TransferEnvironment.h"

#include <QDebug>
#include <mutex>

namespace albumen {

namespace {

TTransferEnvironment foundationEnvironment()
{
    TTransferEnvironment environment;
    environment.ReadConfigValue = [](const QString&, const QString&) { return QString(); };
    environment.ReadUserIniString = [](const QString&, const QString&) { return QString(); };
    environment.DecipherSetting = [](const QByteArray&) { return QString(); };
    environment.DebugLog = [](const QString& line) { qInfo().noquote() << line; };
    return environment;
}

std::mutex logMutex;

} // namespace

TTransferEnvironment& TransferEnvironment()
{
    static TTransferEnvironment environment = foundationEnvironment();
    return environment;
}

void ResetTransferEnvironment()
{
    // Assigns into the existing object, so references handed out earlier stay valid.
    TransferEnvironment() = foundationEnvironment();
}

void TransferLog(const QString& line)
{
    // Held during the callback, so lines from several threads go out one by one; the callback must
    // not call TransferLog itself.
    std::lock_guard lock(logMutex);
    if (const auto& log = TransferEnvironment().DebugLog)
        log(line);
}

} // namespace albumen
