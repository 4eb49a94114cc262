/*
 * Gives the ordering tests a private setting for transfers: a temporary folder with an edition
 * configuration and user settings, and loopback servers to talk to. The fixture creates the
 * sandbox first; StartServers then starts the servers and writes their address into the
 * configuration, so it has to run before a test begins a transfer. Run drives a transfer thread
 * from the test's own event loop and hands back the final status. Log lines gather in the sandbox
 * behind a mutex.
 */
#pragma once

#include "LoopbackServers.h"
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "ordering/FtpTransferThread.h"
#include "ordering/TransferLog.h"
#include "ordering/TransferStatus.h"
#include "ordering/TransferSync.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>

namespace albumen::test {

// The same seed gives the same bytes in each run, so a failure can be repeated. The generator
// fills whole 32-bit words, so sizes are multiples of 4: 1000 bytes are 250 words.
inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// A missing or unreadable file gives an empty array rather than an error.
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

// The foundation's environment inside a temporary folder: an edition configuration
// written (enciphered) from a table, a user settings file of its own, and the transfer
// log lines collected. Put back as it was when the object goes.
class TransferSandbox {
public:
    // The program path is read before the body replaces it, so that the destructor can put it
    // back.
    TransferSandbox() : m_savedProgramFile(ProgramFile())
    {
        ClearVirtualPaths();
        SetProgramFile(m_dir.path() + QStringLiteral("/edition/albumen"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/edition/data"));
        RegisterVirtualPath(
            QStringLiteral("_ini"), m_dir.path() + QStringLiteral("/user/albumen.ini"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/user"));
        WriteConfiguration();
        SetTransferLogSink([this](const QString& line) {
            std::lock_guard lock(m_logMutex);
            m_log << line;
        });
    }

    ~TransferSandbox()
    {
        // The sink's lambda holds this object, so it is removed before the members it writes to
        // are destroyed.
        SetTransferLogSink({});
        ClearVirtualPaths();
        SetProgramFile(m_savedProgramFile);
        // The folder behind the loaded configuration is deleted with m_dir right after this, so
        // nothing read from it may stay in use.
        ResetConfiguration();
    }

    void SetConfig(const QString& section, const QString& key, const QString& value)
    {
        m_config[section][key] = value;
        WriteConfiguration();
    }

    void SetUserSetting(const QString& section, const QString& key, const QString& value)
    {
        WriteUserIniValue(section, key, value);
    }

    QStringList LogLines()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }

    void ClearLog()
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
    }

private:
    // Writes the whole table again for each change, so earlier values stay: a section line such as
    // [upload], then its key=value lines, each ended by CR LF. The text passes through Latin-1, so
    // values have to keep to that character set. The reset at the end makes the next read take the
    // new file.
    void WriteConfiguration()
    {
        QByteArray plain;
        for (auto section = m_config.cbegin(); section != m_config.cend(); ++section) {
            plain += "[" + section.key().toLatin1() + "]\r\n";
            for (auto key = section->cbegin(); key != section->cend(); ++key)
                plain += key.key().toLatin1() + "=" + key.value().toLatin1() + "\r\n";
        }
        QBuffer source(&plain);
        source.open(QIODevice::ReadOnly);
        QByteArray stored;
        QBuffer target(&stored);
        target.open(QIODevice::WriteOnly);
        ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
        ASSERT_TRUE(
            WriteFileBytes(m_dir.path() + QStringLiteral("/edition/data/license.dat"), stored));
        ResetConfiguration();
    }

    QTemporaryDir m_dir;
    QString m_savedProgramFile;
    QMap<QString, QMap<QString, QString>> m_config;
    // Guards m_log, which a transfer thread may append to while the test thread reads it.
    std::mutex m_logMutex;
    QStringList m_log;
};

// Loopback servers and a sandbox whose "upload" service points at them.
class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
        sandbox = std::make_unique<TransferSandbox>();
        sandbox->SetUserSetting(
            QStringLiteral("settings"), QStringLiteral("ftp_passive"), QStringLiteral("1"));
        // Short limits let a test against a dead server end after about two seconds per attempt.
        timings.ConnectTimeoutMs = 2000;
        timings.ReadTimeoutMs = 2000;
        timings.HttpTimeoutMs = 2000;
        timings.DownloadSettleMs = 0;
    }

    void TearDown() override { sandbox.reset(); }

    void StartServers(const QStringList& options = {})
    {
        const QString error = servers.start(options);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The port is known only once the servers run, so the service entry is written here and
        // not in SetUp.
        SetService(QStringLiteral("upload"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    }

    // An empty password stands for the one the loopback server expects; another value is written
    // as given. The transfer link is built from the server's address, so the servers have to be
    // started first.
    void SetService(
        const QString& section, const QString& server, const QString& password = QString())
    {
        sandbox->SetConfig(section, QStringLiteral("server"), server);
        sandbox->SetConfig(
            section, QStringLiteral("user"), QString::fromLatin1(LoopbackServers::kUser));
        sandbox->SetConfig(section, QStringLiteral("password"),
            password.isEmpty() ? QString::fromLatin1(LoopbackServers::kPassword) : password);
        sandbox->SetConfig(section, QStringLiteral("transferlink"), TransferLink());
    }

    void SetPassive(bool passive)
    {
        sandbox->SetUserSetting(QStringLiteral("settings"), QStringLiteral("ftp_passive"),
            passive ? QStringLiteral("1") : QStringLiteral("0"));
    }

    QString TransferLink() const
    {
        return servers.httpBase() + QStringLiteral("/transfer.php?file=");
    }

    QStringList LogLines() { return sandbox->LogLines(); }

    // Starts the thread and serves the event loop until it has ended (the transfer
    // window's part); collects the progress figures the main thread received.
    TTransferStatus Run(TFtpTransferThread& thread, TTransferSync& sync, int limitMs = 60000)
    {
        QObject::connect(
            &sync, &TTransferSync::Progress, [this](int percent, int) { percents << percent; });
        QEventLoop loop;
        // Connected before the thread starts, so a transfer that ends at once still ends the loop:
        // the signal is queued to this thread and handled inside exec.
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        thread.start();
        loop.exec();
        EXPECT_TRUE(thread.isFinished()) << "the transfer did not end in time";
        // After the time limit the test has failed, yet this still blocks until the thread is
        // done, so the caller never destroys a running thread.
        thread.wait();
        QCoreApplication::processEvents(); // progress posted last
        return thread.Status();
    }

    LoopbackServers servers;
    std::unique_ptr<TransferSandbox> sandbox;
    TTransferTimings timings;
    QList<int> percents;
};

} // namespace albumen::test
