#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace albumen {

// What the transfer code needs of the foundation, gathered in one place so that the
// transfers can be run against a prepared configuration: the edition configuration,
// the user settings, the cipher of stored setting values and the debug log.
// Read and replaced on the main thread only.
struct TTransferEnvironment
{
    std::function<QString(const QString& key, const QString& section)> ReadConfigValue;
    std::function<QString(const QString& section, const QString& key)> ReadUserIniString;
    std::function<QString(const QByteArray& letters)> DecipherSetting;
    // Thread-safe: the transfer threads log their failures through it.
    std::function<void(const QString& line)> DebugLog;
};

// The process-wide environment; starts out bound to the foundation's services.
TTransferEnvironment& TransferEnvironment();

// Puts the foundation's services back (tests that replaced some of them).
void ResetTransferEnvironment();

void TransferLog(const QString& line);

} // namespace albumen
