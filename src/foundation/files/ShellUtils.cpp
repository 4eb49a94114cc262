/*
 * Hands files, folders and addresses to other programs and tells the person when nothing could be
 * started. ShellRun expands the file text, then shows a folder, starts an executable directly, or
 * passes the text to the desktop through OpenURL. The outcome of a start goes through
 * toldUnlessStarted, which sends the words of CannotOpenText to the function kept in
 * cannotOpenReport, or to a message box when that is empty. ShellExecAndWait finds its program the
 * same way but stays until it ends. Folder lookup, path shortening and the process-long lock stand
 * apart from this.
 */
#include "foundation/files/ShellUtils.h"

#include "foundation/files/FileUtils.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ReadingDirection.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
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

// Copies the text between matches and puts each variable's value in its place, in one pass: a "$"
// inside a value is not expanded again. An unset variable becomes nothing; a "$" with no name
// after it, as in "$5", stays as it is.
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
    // Asked before any parsing, so that an existing file whose name looks like an address is still
    // opened as a file.
    if (QFileInfo::exists(address))
        return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
    const QUrl url(address, QUrl::TolerantMode);
    return url.scheme().isEmpty() ? QUrl::fromUserInput(address) : url;
}

// A text with a slash is only checked where it points; a bare name is tried in the current folder
// first, then in the search path. Empty means "not a program", which ShellRun takes as a document
// or address.
QString executableFor(const QString& file)
{
    const QFileInfo info(file);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    if (!file.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(file);
    return {};
}

std::function<void(const QString&)>& cannotOpenReport()
{
    static std::function<void(const QString&)> report;
    return report;
}

QString cannotOpenWords(const char* key, const QString& fallback, const QString& place)
{
    // without a language file (a damaged installation) the key comes back marked
    const QString text = LanguageText(QStringLiteral("LanguageSource"), QLatin1String(key));
    const QString pattern
        = text.isEmpty() || text.startsWith(QLatin1String("$ERROR:")) ? fallback : text;
    // Format may throw on a translated pattern, and then the fallback is used. That second call is
    // not guarded, so a fallback must be a pattern Format accepts with one text.
    try {
        return Format(pattern, ShownLeftToRight(place));
    } catch (const std::exception&) {
        return Format(fallback, ShownLeftToRight(place));
    }
}

// Returns `started` after telling the person when it is false.
bool toldUnlessStarted(bool started, const QString& address)
{
    if (started || address.isEmpty())
        return started;
    const QString text = CannotOpenText(address);
    try {
        if (cannotOpenReport())
            cannotOpenReport()(text);
        else
            MessageDlgW(text, mtError, mbOK);
    } catch (...) {
        // a message that cannot be shown must not turn a click into a crash
    }
    return false;
}

bool openWithDesktop(const QString& address)
{
    try {
        return !address.isEmpty() && QDesktopServices::openUrl(urlFor(address));
    } catch (...) {
        return false;
    }
}

} // namespace

QString CannotOpenText(const QString& address)
{
    const QUrl url = urlFor(address);
    if (url.isLocalFile())
        return cannotOpenWords("TxtCannotOpenFile",
            QStringLiteral("No program could be started to open %s."),
            QDir::toNativeSeparators(url.toLocalFile()));
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
        || url.scheme() == QLatin1String("ftp");
    return web ? cannotOpenWords("TxtCannotOpenAddress",
               QStringLiteral("No web browser could be started to show %s."), address)
               : cannotOpenWords("TxtCannotOpenFile",
                   QStringLiteral("No program could be started to open %s."), address);
}

void SetCannotOpenReport(std::function<void(const QString& text)> report)
{
    cannotOpenReport() = std::move(report);
}

bool OpenURL(const QString& address)
{
    return toldUnlessStarted(openWithDesktop(address), address);
}

// Only `file` is expanded, not `parameters`. A verb other than "explore" acts as "open", and
// `parameters` and `folder` count only when an executable is started.
bool ShellRun(
    const QString& verb, const QString& file, const QString& parameters, const QString& folder)
{
    const QString expanded = expandEnvironment(file);
    if (expanded.isEmpty())
        return false;
    // Something other than a folder gives false here without a message.
    if (verb.compare(QLatin1String("explore"), Qt::CaseInsensitive) == 0)
        return QFileInfo(expanded).isDir() && OpenURL(expanded);
    const QString program = executableFor(expanded);
    if (!program.isEmpty())
        return toldUnlessStarted(
            QProcess::startDetached(program, QProcess::splitCommand(parameters), folder), program);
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
    // The program's output goes straight to ours, so none of it gathers in `process` during a long
    // run.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, QProcess::splitCommand(parameters));
    if (!toldUnlessStarted(process.waitForStarted(), program))
        return false;
    // waitForFinished gives false after 10 ms and also when the process is no longer running; the
    // state tells the two apart, or the loop would never end. Events handled here can call back
    // into the program before this returns.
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
    // An absolute path splits with an empty first part, so two parts make its head.
    // "/home/ann/photos/a.jpg" has head "/home" and is tried as "/home/…/photos/a.jpg", then
    // "/home/…/a.jpg".
    const int head = parts.size() > 1 && parts.first().isEmpty() ? 2 : 1;
    while (parts.size() > head + 1) {
        parts.removeAt(head);
        // The ellipsis goes into the shown copy only, so the next round removes a real folder and
        // not the ellipsis.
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
    // A slash would lead into another folder: "a/b" becomes the file "a_b.lock" directly in the
    // root.
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray lockName
        = QFile::encodeName(UserTempRoot() + QStringLiteral("/") + safe + QStringLiteral(".lock"));
    // O_CLOEXEC keeps the descriptor from programs we start; one that outlived us would otherwise
    // keep the lock held.
    const int fd = ::open(lockName.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The lock is shared, so several copies of the program can hold it at once. Only an exclusive
    // lock held elsewhere makes this fail, and it fails at once instead of waiting.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    std::lock_guard lock(guard);
    held.push_back(fd); // kept open until the process ends
    return true;
}

} // namespace albumen
