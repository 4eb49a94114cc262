#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace albumen::test {

// A real FTP server (Debian's pyftpdlib), a small HTTP server and an HTTP CONNECT
// proxy on 127.0.0.1, run
// by tests/support/loopback_servers.py on ports the system picks. The process is
// killed when this object goes, and ends by itself when the test process dies.
class LoopbackServers {
public:
    static constexpr const char* kUser = "albumen";
    static constexpr const char* kPassword = "secret";

    LoopbackServers();
    ~LoopbackServers();

    // Empty when the servers can run here, else why not (for GTEST_SKIP).
    static QString unavailableReason();

    // Starts the servers with extra options of the script ("--cut-after", "1000", ...).
    // Returns an empty string on success, else what went wrong.
    QString start(const QStringList& options = {});
    void stop();

    int ftpPort() const { return m_ftpPort; }
    int httpPort() const { return m_httpPort; }
    // An HTTP CONNECT proxy that forwards to anything on loopback.
    int proxyPort() const { return m_proxyPort; }
    QString httpBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort); }

    // The folder the FTP user logs in to.
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    // A scratch folder of the test, beside the server's folder.
    QString scratch() const { return m_dir.path() + QStringLiteral("/scratch"); }

    QStringList ftpCommands() const;
    QStringList httpRequests() const;
    QStringList proxyRequests() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_ftpPort = 0;
    int m_httpPort = 0;
    int m_proxyPort = 0;
};

// A loopback port on which nothing listens (it was free a moment ago).
int unusedLoopbackPort();

} // namespace albumen::test

// Skips the current test, saying why, when python3 or pyftpdlib is missing.
#define ALBUMEN_REQUIRE_LOOPBACK_SERVERS()                                                         \
    do {                                                                                           \
        const QString reason = ::albumen::test::LoopbackServers::unavailableReason();              \
        if (!reason.isEmpty())                                                                     \
            GTEST_SKIP() << reason.toStdString();                                                  \
    } while (false)
