#include "foundation/files/ShellUtils.h"

#include "foundation/files/FileUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace albumen {

namespace {

QString expandEnvironment(const QString& text)
{
    static const QRegularExpression variable(
        QStringLiteral(R"(\$(\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*)))"));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString result;
    qsizetype from = 0;
    auto it = variable.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        result += QStringView(text).mid(from, m.capturedStart() - from);
        result += environment.value(name);
        from = m.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

QUrl urlFor(const QString& address)
{
    if (QFileInfo::exists(address))
        return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
    const QUrl url(address, QUrl::TolerantMode);
    return url.scheme().isEmpty() ? QUrl::fromUserInput(address) : url;
}

QString executableFor(const QString& file)
{
    const QFileInfo info(file);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    if (!file.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(file);
    return {};
}

} // namespace

bool OpenURL(const QString& address)
{
    try {
        if (address.isEmpty())
            return false;
        return QDesktopServices::openUrl(urlFor(address));
    } catch (...) {
        return false;
    }
}

bool ShellRun(
    const QString& verb, const QString& file, const QString& parameters, const QString& folder)
{
    const QString expanded = expandEnvironment(file);
    if (expanded.isEmpty())
        return false;
    if (verb.compare(QLatin1String("explore"), Qt::CaseInsensitive) == 0)
        return QFileInfo(expanded).isDir()
            && QDesktopServices::openUrl(QUrl::fromLocalFile(expanded));
    const QString program = executableFor(expanded);
    if (!program.isEmpty())
        return QProcess::startDetached(program, QProcess::splitCommand(parameters), folder);
    return OpenURL(expanded);
}

bool ShellRunEx(const QString& file, const QString& parameters)
{
    return ShellRun(QStringLiteral("open"), file, parameters, QString());
}

bool ShellExecAndWait(const QString& file, const QString& parameters)
{
    const QString program = executableFor(expandEnvironment(file));
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, QProcess::splitCommand(parameters));
    if (!process.waitForStarted())
        return false;
    while (!process.waitForFinished(10))
        if (process.state() == QProcess::NotRunning)
            break;
        else
            QCoreApplication::processEvents();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString GetSpecialFolder(int identifier)
{
    switch (identifier) {
    case SpecialFolderPersonal:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case SpecialFolderCommonAppData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case SpecialFolderMyPictures:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    default:
        return {};
    }
}

QString CompactPathToCanvas(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // Drop folders after the first one, keeping the file name, as the shell does.
    QStringList parts = path.split(QLatin1Char('/'));
    const QString ellipsis = QStringLiteral("\u2026");
    const int head = parts.size() > 1 && parts.first().isEmpty() ? 2 : 1;
    while (parts.size() > head + 1) {
        parts.removeAt(head);
        const QStringList shown = parts.mid(0, head) + QStringList{ellipsis} + parts.mid(head);
        const QString candidate = shown.join(QLatin1Char('/'));
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

bool CreateNamedMutex(const QString& name)
{
    static std::mutex guard;
    static std::vector<int> held;
    if (UserTempRoot().isEmpty())
        return false;
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray lockName
        = QFile::encodeName(UserTempRoot() + QStringLiteral("/") + safe + QStringLiteral(".lock"));
    const int fd = ::open(lockName.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    std::lock_guard lock(guard);
    held.push_back(fd); // kept open until the process ends
    return true;
}

} // namespace albumen
