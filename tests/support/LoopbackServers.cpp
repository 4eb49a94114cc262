/*
 * Runs the Python server script as a child process and turns what it prints and logs into values a
 * test can read. start() launches the script, waits for one line of name=port fields on its
 * standard output and keeps the numbers. The script is told to log into this object's temporary
 * folder, and the log readers open those files anew at each call. stop() ends the process but
 * leaves the logs, which stay readable until the next start() removes them.
 */
#include "LoopbackServers.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

namespace albumen::test {

namespace {

// unavailableReason() probes this same interpreter for pyftpdlib, so its answer holds for the one
// start() runs.
const QString kPython = QStringLiteral("/usr/bin/python3");

// A file that cannot be opened gives no lines, just as an empty log does.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

LoopbackServers::LoopbackServers()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    QDir(m_dir.path()).mkpath(QStringLiteral("scratch"));
}

LoopbackServers::~LoopbackServers()
{
    stop();
}

QString LoopbackServers::unavailableReason()
{
    // The probe runs once per process: the first call may wait up to 10 seconds, later ones get
    // the kept answer.
    static const QString reason = [] {
        if (!QFileInfo(kPython).isExecutable())
            return QStringLiteral("%1 is not installed").arg(kPython);
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            return QStringLiteral("python3-pyftpdlib is not installed for %1").arg(kPython);
        return QString();
    }();
    return reason;
}

QString LoopbackServers::start(const QStringList& options)
{
    // The old process must be gone before its logs are removed, or it could still write while the
    // new one starts.
    stop();
    QFile::remove(m_dir.path() + QStringLiteral("/ftp.log"));
    QFile::remove(m_dir.path() + QStringLiteral("/http.log"));
    QFile::remove(m_dir.path() + QStringLiteral("/proxy.log"));
    const QString script = sourceDir() + QStringLiteral("/tests/support/loopback_servers.py");
    QStringList arguments{script, QStringLiteral("--root"), root(), QStringLiteral("--user"),
        QString::fromLatin1(kUser), QStringLiteral("--password"), QString::fromLatin1(kPassword),
        QStringLiteral("--ftp-log"), m_dir.path() + QStringLiteral("/ftp.log"),
        QStringLiteral("--http-log"), m_dir.path() + QStringLiteral("/http.log"),
        QStringLiteral("--proxy-log"), m_dir.path() + QStringLiteral("/proxy.log")};
    arguments += options;
    m_process = std::make_unique<QProcess>();
    // Kept apart so that a Python warning on standard error cannot mix with the line of ports.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(kPython, arguments);
    if (!m_process->waitForStarted(10000))
        return QStringLiteral("the server script did not start");
    QByteArray line;
    // The line may arrive in pieces, so it is gathered up to its newline. The 10 seconds apply to
    // each wait, and a script that exits early ends the wait at once.
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(10000)) {
            // Read before stop(), which destroys the process object and its buffers.
            const QString errors = QString::fromUtf8(m_process->readAllStandardError());
            stop();
            return QStringLiteral("the server script did not report its ports: ") + errors;
        }
        line += m_process->readAllStandardOutput();
    }
    // For example, "ftp=40001 http=40002" gives 40001 and 40002; a field with another name is
    // passed over, and a number that does not parse becomes 0.
    const QStringList fields = QString::fromLatin1(line).trimmed().split(QLatin1Char(' '));
    for (const QString& field : fields) {
        if (field.startsWith(QStringLiteral("ftp=")))
            m_ftpPort = field.mid(4).toInt();
        else if (field.startsWith(QStringLiteral("http=")))
            m_httpPort = field.mid(5).toInt();
        else if (field.startsWith(QStringLiteral("proxy=")))
            m_proxyPort = field.mid(6).toInt();
    }
    if (m_ftpPort <= 0 || m_httpPort <= 0) {
        stop();
        return QStringLiteral("unexpected answer of the server script: ")
            + QString::fromLatin1(line);
    }
    return QString();
}

void LoopbackServers::stop()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
}

QStringList LoopbackServers::ftpCommands() const
{
    return readLines(m_dir.path() + QStringLiteral("/ftp.log"));
}

QStringList LoopbackServers::proxyRequests() const
{
    return readLines(m_dir.path() + QStringLiteral("/proxy.log"));
}

QStringList LoopbackServers::httpRequests() const
{
    return readLines(m_dir.path() + QStringLiteral("/http.log"));
}

int unusedLoopbackPort()
{
    // Port 0 has the system choose a free port. The listener closes on return, which frees the
    // port for the caller, such as SshfsShare::start().
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1; // port 1 is privileged and unused on test machines
    return server.serverPort();
}

} // namespace albumen::test
