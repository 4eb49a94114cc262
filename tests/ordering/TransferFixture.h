#pragma once

#include "LoopbackServers.h"
#include "ordering/FtpTransferThread.h"
#include "ordering/TransferEnvironment.h"
#include "ordering/TransferStatus.h"
#include "ordering/TransferSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>

namespace albumen::test {

inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFileBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Points the transfer environment's configuration and user settings at two tables
// keyed "section/key".
inline void InstallTableEnvironment(const QHash<QString, QString>& config, const QHash<QString, QString>& userSettings)
{
    TTransferEnvironment& environment = TransferEnvironment();
    environment.ReadConfigValue = [&config](const QString& key, const QString& section) {
        return config.value(section + QLatin1Char('/') + key);
    };
    environment.ReadUserIniString = [&userSettings](const QString& section, const QString& key) {
        return userSettings.value(section + QLatin1Char('/') + key);
    };
    environment.DecipherSetting = [](const QByteArray& letters) {
        return QStringLiteral("deciphered:") + QString::fromLatin1(letters);
    };
}

// Loopback servers, and a transfer environment whose configuration and user settings
// come from two tables the test fills, with the log lines collected.
class TransferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
        InstallTableEnvironment(config, userSettings);
        TransferEnvironment().DebugLog = [this](const QString& line) {
            std::lock_guard lock(logMutex);
            log << line;
        };
        userSettings[QStringLiteral("settings/ftp_passive")] = QStringLiteral("1");
        timings.ConnectTimeoutMs = 2000;
        timings.ReadTimeoutMs = 2000;
        timings.HttpTimeoutMs = 2000;
        timings.DownloadSettleMs = 0;
    }

    void TearDown() override
    {
        ResetTransferEnvironment();
    }

    void StartServers(const QStringList& options = {})
    {
        const QString error = servers.start(options);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SetService(QStringLiteral("upload"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    }

    void SetService(const QString& section, const QString& server, const QString& password = QString())
    {
        config[section + QStringLiteral("/server")] = server;
        config[section + QStringLiteral("/user")] = QString::fromLatin1(LoopbackServers::kUser);
        config[section + QStringLiteral("/password")] =
            password.isEmpty() ? QString::fromLatin1(LoopbackServers::kPassword) : password;
        config[section + QStringLiteral("/transferlink")] = TransferLink();
    }

    QString TransferLink() const { return servers.httpBase() + QStringLiteral("/transfer.php?file="); }

    QStringList LogLines()
    {
        std::lock_guard lock(logMutex);
        return log;
    }

    // Starts the thread and serves the event loop until it has ended (the transfer
    // window's part); collects the progress figures the main thread received.
    TTransferStatus Run(TFtpTransferThread& thread, TTransferSync& sync, int limitMs = 60000)
    {
        QObject::connect(&sync, &TTransferSync::Progress, [this](int percent, int) { percents << percent; });
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        thread.start();
        loop.exec();
        EXPECT_TRUE(thread.isFinished()) << "the transfer did not end in time";
        thread.wait();
        QCoreApplication::processEvents(); // progress posted last
        return thread.Status();
    }

    LoopbackServers servers;
    QHash<QString, QString> config;
    QHash<QString, QString> userSettings;
    TTransferTimings timings;
    QList<int> percents;
    std::mutex logMutex;
    QStringList log;
};

} // namespace albumen::test
