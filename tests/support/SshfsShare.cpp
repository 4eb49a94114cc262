/*
 * Sets up a private SSH server in a temporary folder and mounts folders through it with sshfs.
 * start() has to succeed before mount(): it makes the keys, writes the configuration and waits
 * until sshd listens, leaving the port and the client key that mount() uses. Each mount that
 * succeeds is remembered for unmountAll(). Errors travel as text, an empty string meaning success.
 */
#include "SshfsShare.h"

#include "LoopbackServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen::test {

namespace {

const QString kServer = QStringLiteral("/usr/sbin/sshd");
const QString kSshfs = QStringLiteral("/usr/bin/sshfs");
const QString kKeygen = QStringLiteral("/usr/bin/ssh-keygen");

// Answers an empty string only for a normal exit with code 0. A program that cannot be started
// also ends up as "did not end", since waitForFinished() is false for it as well.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not end");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ")
            + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// Asks the user database rather than the environment. A user id without an entry gives an empty
// name, which unavailableReason() turns into a reason to skip.
QString userName()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

} // namespace

SshfsShare::SshfsShare() = default;

SshfsShare::~SshfsShare()
{
    // The mounts go while the server still answers; with the server ended first, they would be
    // left with nothing behind them.
    unmountAll();
    if (m_server) {
        m_server->kill();
        m_server->waitForFinished(10000);
    }
}

QString SshfsShare::unavailableReason()
{
    for (const QString& program : {kServer, kSshfs, kKeygen})
        if (!QFileInfo(program).isExecutable())
            return program + QStringLiteral(" is not installed (openssh-server, sshfs)");
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("there is no /dev/fuse");
    if (userName().isEmpty())
        return QStringLiteral("this user has no name to log in with");
    // the server, run as root, separates its privileges into this folder, and starts only
    // where no one else may write to it (a folder left open by another program would skip
    // the test on that machine alone)
    if (::geteuid() == 0
        && (!QDir().mkpath(QStringLiteral("/run/sshd")) || ::chmod("/run/sshd", 0755) != 0))
        return QStringLiteral("/run/sshd cannot be made");
    return {};
}

QString SshfsShare::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString folder = m_dir.path();
    for (const QString& key : {QStringLiteral("host"), QStringLiteral("client")})
        if (const QString error = run(kKeygen,
                {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                    QStringLiteral("-N"), QString(), QStringLiteral("-f"), folder + u'/' + key});
            !error.isEmpty())
            return error;
    // ssh-keygen puts the public half beside the private key with ".pub" added. QFile::copy() does
    // not overwrite, so start() can succeed only once per object.
    if (!QFile::copy(
            folder + QStringLiteral("/client.pub"), folder + QStringLiteral("/authorized")))
        return QStringLiteral("the client key cannot be authorised");
    m_port = unusedLoopbackPort();
    // StrictModes is off because sshd would otherwise refuse the key file over the owner or mode
    // of the folders above it. "prohibit-password" still lets root log in with a key, for tests
    // run as root. internal-sftp is served by sshd itself, so no path to a separate program is
    // needed.
    const QByteArray config = "ListenAddress 127.0.0.1\nPort " + QByteArray::number(m_port)
        + "\nHostKey " + QFile::encodeName(folder) + "/host\nAuthorizedKeysFile "
        + QFile::encodeName(folder)
        + "/authorized\nPidFile none\nUsePAM no\nStrictModes no\n"
          "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
          "KbdInteractiveAuthentication no\nAllowTcpForwarding no\nX11Forwarding no\n"
          "Subsystem sftp internal-sftp\n";
    QFile file(folder + QStringLiteral("/config"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return QStringLiteral("the server's configuration cannot be written");
    // Closing flushes the buffered text, so sshd finds the whole configuration when it starts.
    file.close();
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // -D keeps sshd in the foreground, so this QProcess is the server itself. -e sends its log to
    // standard error, which the merged channels bring to the loop below.
    m_server->start(kServer,
        {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
            folder + QStringLiteral("/config")});
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // Everything sshd says is gathered, as the phrase may be split between reads and the text
    // serves as the error message. Each pass waits a second at most, so an exit or the 30-second
    // limit is noticed soon.
    while (!said.contains("Server listening on 127.0.0.1")) {
        if (m_server->state() == QProcess::NotRunning || waited.elapsed() > 30000)
            return QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(said);
        m_server->waitForReadyRead(1000);
        said += m_server->readAll();
    }
    return {};
}

QString SshfsShare::mount(
    const QString& folder, const QString& mountPoint, const QStringList& options)
{
    // The host key is new for each object, so no list of known hosts could hold it: checking is
    // off and nothing is recorded. BatchMode makes ssh fail instead of asking a question no one
    // would answer.
    QStringList all{QStringLiteral("IdentityFile=") + m_dir.path() + QStringLiteral("/client"),
        QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("UserKnownHostsFile=/dev/null"),
        QStringLiteral("BatchMode=yes"), QStringLiteral("LogLevel=ERROR")};
    // These join the same comma-separated -o list: "cache_timeout=120" ends it as
    // "LogLevel=ERROR,cache_timeout=120". An option with a comma inside would be split.
    all += options;
    if (const QString error = run(kSshfs,
            {userName() + QStringLiteral("@127.0.0.1:") + folder, mountPoint, QStringLiteral("-p"),
                QString::number(m_port), QStringLiteral("-F"), QStringLiteral("/dev/null"),
                QStringLiteral("-o"), all.join(u',')});
        !error.isEmpty())
        return error;
    m_mounts << mountPoint;
    return {};
}

void SshfsShare::unmountAll()
{
    // Only root may use umount here; others go through fusermount3. Results are ignored so that
    // one failing mount does not keep the rest from being tried, and the list is emptied either
    // way.
    for (const QString& point : std::as_const(m_mounts))
        run(::geteuid() == 0 ? QStringLiteral("/bin/umount")
                             : QStringLiteral("/usr/bin/fusermount3"),
            ::geteuid() == 0 ? QStringList{point} : QStringList{QStringLiteral("-u"), point});
    m_mounts.clear();
}

} // namespace albumen::test
