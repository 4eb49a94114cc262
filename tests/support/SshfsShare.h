#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace albumen::test {

// One folder shared as a network share is: a private SSH server (Debian's sshd, its own host
// key, client key and configuration) listening on 127.0.0.1 only, and sshfs mounts of the
// folder through it, each mount one computer of the share with a cache of its own. The
// mounts go and the server stops when this object goes.
class SshfsShare {
public:
    SshfsShare();
    ~SshfsShare();
    SshfsShare(const SshfsShare&) = delete;
    SshfsShare& operator=(const SshfsShare&) = delete;

    // Empty when a share can be made here, else why not (for GTEST_SKIP).
    static QString unavailableReason();

    // Starts the server; empty on success, else what went wrong.
    QString start();
    // Mounts `folder` at `mountPoint` through the server with sshfs's own options added
    // ("cache_timeout=120", ...); empty on success, else what went wrong.
    QString mount(
        const QString& folder, const QString& mountPoint, const QStringList& options = {});
    void unmountAll();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    QStringList m_mounts;
    int m_port = 0;
};

} // namespace albumen::test
