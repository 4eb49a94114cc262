#include "foundation/files/StagedFolderMirror.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/LiveMark.h"
#include "foundation/startup/Debug.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/files/WriteFailure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>

namespace albumen {

namespace {

QByteArray nativeBytes(const QString& path)
{
    return QFile::encodeName(path);
}

bool statNoFollow(const QString& path, struct stat& st)
{
    return ::lstat(nativeBytes(path).constData(), &st) == 0;
}

bool syncFolder(const QString& folder)
{
    const int fd = ::open(nativeBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString folderOf(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

QString join(const QString& folder, const QString& relative)
{
    return relative.isEmpty() ? folder : folder + u'/' + relative;
}

// ".<name>.<token>.saving" beside the file's place.
QString stagedName(const QString& relative, const QString& token)
{
    const QString folder = folderOf(relative);
    const QString name = folder.isEmpty() ? relative : relative.mid(folder.size() + 1);
    return join(folder, u'.' + name + u'.' + token + QStringLiteral(".saving"));
}

QString listName(const QString& token)
{
    return u'.' + token + QStringLiteral(".files");
}

QString markName(const QString& token)
{
    return u'.' + token + QStringLiteral(".live");
}

// The one rule for every name a save writes for itself: ".<name>.<token>.saving" (a staged
// copy, or an archive written beside the book), ".<token>.files" (the list), ".<token>.live"
// (the mark), each also with the suffix of the temporary name it had while it was written
// (".<random>" of the checked writer and the whole-file copy, ".part-..." of an archive).
// ".albumen-copy-<6>" is what a whole-file copy of an earlier version left; it carries no
// token.
const QRegularExpression& saveOwnNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(?:(?:.+\\.)?([0-9a-f]{16})\\.(?:saving|files|live)(?:\\..+)?"
                       "|albumen-copy-.{6})$"));
    return pattern;
}

// The token a staging name carries; empty for a name that carries none (an interrupted
// whole-file copy of an earlier version).
QString tokenOfStagingName(const QString& fileName)
{
    const QRegularExpressionMatch match = saveOwnNamePattern().match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

QByteArray mirrorReadSmallFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

qint64 mirrorSecondsSince(const struct timespec& when)
{
    return qint64(std::time(nullptr)) - qint64(when.tv_sec);
}

// Every regular file below the folder (hidden ones too), relative and sorted; folders that
// are links are not entered.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << base.relativeFilePath(it.filePath());
    }
    files.sort();
    return files;
}

QStringList foldersBelow(const QString& folder)
{
    QStringList folders;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            folders << base.relativeFilePath(it.filePath());
    }
    folders.sort();
    return folders;
}

// A list name stays inside the folder: relative, no empty, "." or ".." parts.
bool isSafeRelativeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    for (const QString& part : name.split(u'/'))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

std::optional<QStringList> readList(const QString& folder, const QString& token)
{
    if (!StagedFolderMirror::isValidToken(token))
        return std::nullopt;
    QFile file(join(folder, listName(token)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // a list is complete when it ends with its terminating line
    if (!bytes.endsWith("\n.\n"))
        return std::nullopt;
    QStringList names;
    const QList<QByteArray> lines = bytes.chopped(3).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(line));
        if (!isSafeRelativeName(name))
            return std::nullopt;
        names << name;
    }
    return names;
}

bool writeList(const QString& folder, const QString& token, const QStringList& names)
{
    QByteArray bytes;
    for (const QString& name : names)
        bytes += name.toUtf8().toPercentEncoding("/") + '\n';
    bytes += ".\n";
    return SafeFileWriter::writeFile(join(folder, listName(token)), bytes);
}

// Whether `copy` holds what `source` holds, told by reading both to their ends. A network
// share answers a file's attributes, and whether it is there at all, from a cache for a while
// (sshfs: 20 s): a file another computer's save removed or replaced still shows with its old
// size and time. Opening and reading it asks the server.
bool holdsContentsOf(const QString& copy, const QString& source)
{
    const int from = ::open(nativeBytes(source).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    const int to
        = ::open(nativeBytes(copy).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat a {
    }, b{};
    // sizes that differ already tell (a stale size may only make a file be copied again)
    bool same = to >= 0 && ::fstat(from, &a) == 0 && ::fstat(to, &b) == 0 && S_ISREG(b.st_mode)
        && a.st_size == b.st_size;
    constexpr qsizetype Chunk = 256 * 1024;
    QByteArray left(Chunk, Qt::Uninitialized), right(Chunk, Qt::Uninitialized);
    const auto readFull = [](int fd, char* data, qsizetype size) -> qsizetype {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, data + done, size_t(size - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    };
    while (same) {
        const qsizetype l = readFull(from, left.data(), Chunk);
        const qsizetype r = readFull(to, right.data(), Chunk);
        same = l >= 0 && l == r && std::memcmp(left.constData(), right.constData(), size_t(l)) == 0;
        if (l < Chunk)
            break; // both ended here, or they differ
    }
    ::close(from);
    if (to >= 0)
        ::close(to);
    return same;
}

// Whether `copy` is there as a file of the size `source` has, told by opening it (a share
// answers an open from its server, where it answers attributes from a cache): what a save
// checks again between reading its files and its switch, a moment later.
bool isThereWhole(const QString& copy, const QString& source)
{
    struct stat a {
    }, b{};
    if (!statNoFollow(source, a))
        return false;
    const int fd
        = ::open(nativeBytes(copy).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool there = ::fstat(fd, &b) == 0 && S_ISREG(b.st_mode) && a.st_size == b.st_size;
    ::close(fd);
    return there;
}

QString fileNameOf(const QString& relative)
{
    const QString folder = folderOf(relative);
    return folder.isEmpty() ? relative : relative.mid(folder.size() + 1);
}

// Removes the staging files of `onlyToken`, or, without one, those of every save that has
// ended but `keepToken`'s; a token's mark goes last.
void removeStagedFiles(
    const QString& folder, const QString& onlyToken, const QString& keepToken = QString())
{
    std::map<QString, bool> ended;
    std::set<QString> removedTokens;
    for (const QString& file : filesBelow(folder)) {
        const QString name = fileNameOf(file);
        if (!StagedFolderMirror::isStagingName(name))
            continue;
        const QString token = tokenOfStagingName(name);
        bool remove = false;
        if (!keepToken.isEmpty() && token == keepToken) {
            remove = false;
        } else if (!onlyToken.isEmpty()) {
            remove = token == onlyToken;
        } else if (token.isEmpty()) {
            // an interrupted whole-file copy says not whose it was: left alone as long as
            // a running save may still be writing it
            struct stat st {};
            remove = statNoFollow(join(folder, file), st)
                && mirrorSecondsSince(st.st_ctim) > StagedFolderMirror::StaleSeconds;
        } else {
            auto known = ended.find(token);
            if (known == ended.end())
                known = ended.emplace(token, StagedFolderMirror::hasEnded(folder, token)).first;
            remove = known->second;
        }
        if (remove && name != markName(token)) {
            ::unlink(nativeBytes(join(folder, file)).constData());
            removedTokens.insert(token);
        }
    }
    if (!onlyToken.isEmpty())
        removedTokens.insert(onlyToken);
    for (const auto& [token, hasEnded] : ended)
        if (hasEnded && token != keepToken)
            removedTokens.insert(token);
    for (const QString& token : removedTokens)
        if (!token.isEmpty())
            ::unlink(nativeBytes(join(folder, markName(token))).constData());
}

// Every name the lists of other saves still running name, with their folders.
std::set<QString> namedByRunningSaves(const QString& folder, const QString& ownToken)
{
    std::set<QString> named;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString token = tokenOfStagingName(entry);
        if (token.isEmpty() || token == ownToken || entry != listName(token)
            || StagedFolderMirror::hasEnded(folder, token))
            continue;
        if (const std::optional<QStringList> list = readList(folder, token))
            named.insert(list->cbegin(), list->cend());
    }
    return named;
}

} // namespace

// The mark of a running save: ".<token>.live" holding where it runs, its modification time
// refreshed by the process's mark refresher for as long as the save runs (a save copying one large
// photo to a slow stick refreshes it all the same). Another mount, another computer or
// another user sees it as a plain file: no lock is needed to read it.
class StagedFolderMirror::Mark {
public:
    explicit Mark(QString path) : m_path(std::move(path)) {}
    ~Mark() { end(Ending::Finished); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

    bool start()
    {
        // Written whole under a name of its own and renamed into place: a kill never leaves
        // an empty mark, which no check could tell ended until it went stale, only a
        // temporary name of a save that has provably ended (it has no mark).
        const QByteArray path = nativeBytes(m_path);
        QByteArray temporary = path + ".XXXXXX";
        m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (m_fd < 0)
            return false;
        const QByteArray text = LiveMarkText();
        if (::fchmod(m_fd, 0644) != 0
            || ::write(m_fd, text.constData(), size_t(text.size())) != text.size()
            || ::fsync(m_fd) != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
            const int error = errno;
            ::close(std::exchange(m_fd, -1));
            ::unlink(temporary.constData());
            errno = error;
            return false;
        }
        RefreshLiveMark(m_fd);
        return true;
    }

    bool running() const { return m_fd >= 0; }

    enum class Ending { Finished, LeftBehind };
    // Finished: the save's files are gone, and so is its mark. LeftBehind: files of the save
    // stay (a failed commit), and the mark says the save has ended, so that the next save
    // finishes or clears them.
    void end(Ending ending)
    {
        if (m_fd < 0)
            return;
        StopRefreshingLiveMark(m_fd);
        if (ending == Ending::Finished) {
            ::unlink(nativeBytes(m_path).constData());
        } else if (::ftruncate(m_fd, 0) == 0) {
            static const char ended[] = "ended\n";
            if (::pwrite(m_fd, ended, sizeof ended - 1, 0) == ssize_t(sizeof ended - 1))
                ::fsync(m_fd);
        }
        ::close(std::exchange(m_fd, -1));
    }

private:
    QString m_path;
    int m_fd = -1;
};

StagedFolderMirror::StagedFolderMirror(QString sourceFolder, QString targetFolder, QString token)
    : m_source(std::move(sourceFolder)),
      m_target(std::move(targetFolder)),
      m_token(std::move(token))
{
}

StagedFolderMirror::~StagedFolderMirror()
{
    if (!m_mark || !m_mark->running())
        return;
    // what this save staged and did not commit or discard stays for the next save
    bool left = false;
    for (const QString& file : filesBelow(m_target))
        left = left
            || (file != markName(m_token) && tokenOfStagingName(fileNameOf(file)) == m_token);
    m_mark->end(left ? Mark::Ending::LeftBehind : Mark::Ending::Finished);
}

bool StagedFolderMirror::hasRunningSave(const QString& folder)
{
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString token = tokenOfStagingName(entry);
        if (!token.isEmpty() && entry == markName(token) && !hasEnded(folder, token))
            return true;
    }
    return false;
}

bool StagedFolderMirror::hasEnded(const QString& folder, const QString& token)
{
    if (!isValidToken(token))
        return true;
    const QString mark = join(folder, markName(token));
    struct stat st {};
    // A running save makes its mark before its first file and removes it after its last:
    // files without one are of a save that has ended (or of an older program, which
    // cleared every other save's files itself).
    if (!statNoFollow(mark, st))
        return true;
    if (!S_ISREG(st.st_mode))
        return true; // not a mark any save made
    const QByteArray text = mirrorReadSmallFile(nativeBytes(mark).constData());
    if (text.split('\n').contains("ended"))
        return true;
    // Another machine, or a mark still being written: only its refreshes tell.
    return LiveMarkTextHasEnded(text, st.st_mtim, StaleSeconds);
}

bool StagedFolderMirror::isValidToken(const QString& token)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}$"));
    return pattern.match(token).hasMatch();
}

bool StagedFolderMirror::isStagingName(const QString& fileName)
{
    return saveOwnNamePattern().match(fileName).hasMatch();
}

QString StagedFolderMirror::tokenOf(const QString& fileName)
{
    return tokenOfStagingName(fileName);
}

namespace {

// Makes the folders of a relative file name that the target lacks, noting whose entries
// changed.
bool makeFoldersFor(const QString& target, const QString& name, std::set<QString>& toSync)
{
    const QString folder = folderOf(name);
    if (folder.isEmpty())
        return true;
    QString made;
    for (const QString& part : folder.split(u'/')) {
        const QString parent = made;
        made = made.isEmpty() ? part : made + u'/' + part;
        if (!QFileInfo(join(target, made)).isDir()) {
            if (!QDir().mkdir(join(target, made)) && !QFileInfo(join(target, made)).isDir()) {
                NoteWriteFailure(errno, join(target, made));
                return false;
            }
            toSync.insert(join(target, parent));
        }
    }
    return true;
}

} // namespace

bool StagedFolderMirror::stage(const std::function<bool(int percent)>& progress)
{
    if (!isValidToken(m_token) || !QFileInfo(m_source).isDir())
        return false;
    std::set<QString> toSync; // folders whose entries changed
    if (!QFileInfo(m_target).isDir()) {
        if (!QDir().mkpath(m_target)) {
            NoteWriteFailure(errno, m_target);
            return false;
        }
        toSync.insert(QFileInfo(m_target).absolutePath());
    }
    // the mark comes before any file of the save, so that no file of a running save is
    // ever without it
    m_mark = std::make_unique<Mark>(join(m_target, markName(m_token)));
    if (!m_mark->start()) {
        NoteWriteFailure(errno, m_target);
        m_mark.reset();
        return false;
    }
    // a save's own file that reached the working folder is no part of the book
    QStringList names = filesBelow(m_source);
    names.removeIf([](const QString& name) { return isStagingName(fileNameOf(name)); });
    qsizetype done = 0;
    for (const QString& name : names) {
        const QString from = join(m_source, name);
        const QString to = join(m_target, name);
        if (!holdsContentsOf(to, from)) {
            if (!makeFoldersFor(m_target, name, toSync)
                || !CopyFileWhole(
                    from, join(m_target, stagedName(name, m_token)), CopyDurability::Synced))
                return false;
            toSync.insert(join(m_target, folderOf(name)));
        }
        ++done;
        if (progress && !progress(int(done * 100 / names.size())))
            return false;
    }
    if (!writeList(m_target, m_token, names))
        return false;
    toSync.insert(m_target);
    for (const QString& folder : toSync)
        if (!syncFolder(folder))
            return false;
    return true;
}

bool StagedFolderMirror::verify()
{
    const std::optional<QStringList> list = readList(m_target, m_token);
    if (!list || m_source.isEmpty())
        return false;
    std::set<QString> toSync;
    for (const QString& name : *list) {
        const QString from = join(m_source, name);
        const QString staged = join(m_target, stagedName(name, m_token));
        if (isThereWhole(staged, from) || isThereWhole(join(m_target, name), from))
            continue;
        // another save's clearing took it (or gave the name another version): staged again
        DebugLog(QStringLiteral("Save: \"%1\" is staged again").arg(name));
        if (!makeFoldersFor(m_target, name, toSync)
            || !CopyFileWhole(from, staged, CopyDurability::Synced))
            return false;
        toSync.insert(join(m_target, folderOf(name)));
    }
    for (const QString& folder : toSync)
        if (!syncFolder(folder))
            return false;
    return true;
}

bool StagedFolderMirror::commit(const std::function<bool()>& stillCurrent)
{
    m_failure = {};
    // the first step that fails is the one the person is told of
    const auto failed = [this](const QString& file, int error) {
        if (m_failure.error == 0)
            m_failure = {file, error == 0 ? EIO : error};
        return false;
    };
    const std::optional<QStringList> list = readList(m_target, m_token);
    if (!list)
        return failed(listName(m_token), errno);
    const auto current = [&] { return !stillCurrent || stillCurrent(); };
    if (!current()) {
        // a later save is the book now: what this one staged is nobody's
        discard();
        return true;
    }
    bool ok = true;
    std::set<QString> toSync{m_target};
    std::set<QString> named(list->cbegin(), list->cend());
    for (const QString& name : *list) {
        const QString staged = join(m_target, stagedName(name, m_token));
        struct stat st {};
        if (!statNoFollow(staged, st))
            continue; // unchanged, or renamed already by an earlier try
        if (!current()) {
            discard();
            return true;
        }
        if (::rename(nativeBytes(staged).constData(), nativeBytes(join(m_target, name)).constData())
            != 0)
            ok = failed(name, errno);
        toSync.insert(join(m_target, folderOf(name)));
    }
    if (!ok)
        return false; // the list still tells readers where the new contents are
    // What no list of a running save names goes; the staging files of a save that is still
    // running stay whatever it is doing, those of ended saves go.
    const std::set<QString> othersNeed = namedByRunningSaves(m_target, m_token);
    for (const QString& file : filesBelow(m_target)) {
        if (named.count(file) || othersNeed.count(file) || isStagingName(fileNameOf(file))
            || !current())
            continue;
        ::unlink(nativeBytes(join(m_target, file)).constData());
        toSync.insert(join(m_target, folderOf(file)));
    }
    removeStagedFiles(m_target, QString(), m_token);
    // folders left empty go too, deepest first; one that still holds something stays
    std::set<QString> keep;
    for (const QString& name : named)
        for (QString folder = folderOf(name); !folder.isEmpty(); folder = folderOf(folder))
            keep.insert(folder);
    const QStringList folders = foldersBelow(m_target);
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        if (!keep.count(*it) && ::rmdir(nativeBytes(join(m_target, *it)).constData()) == 0) {
            toSync.erase(join(m_target, *it));
            toSync.insert(join(m_target, folderOf(*it)));
        }
    // Another save's clearing may have taken a file this book names before this save became
    // the book: while it still is, the file is put back from the source.
    if (!m_source.isEmpty() && current())
        for (const QString& name : *list) {
            const QString from = join(m_source, name);
            if (holdsContentsOf(join(m_target, name), from))
                continue;
            const QString staged = join(m_target, stagedName(name, m_token));
            DebugLog(QStringLiteral("Save: \"%1\" is put back").arg(name));
            // a copy that reads back otherwise than it was written counts as the disk's
            // failure to keep it (errno 0 becomes EIO)
            errno = 0;
            if (!makeFoldersFor(m_target, name, toSync)
                || !CopyFileWhole(from, staged, CopyDurability::Synced)
                || ::rename(nativeBytes(staged).constData(),
                       nativeBytes(join(m_target, name)).constData())
                    != 0
                || !holdsContentsOf(join(m_target, name), from))
                ok = failed(name, errno);
            toSync.insert(join(m_target, folderOf(name)));
        }
    for (const QString& folder : toSync)
        if (!syncFolder(folder))
            ok = failed(
                folder == m_target ? QString() : QDir(m_target).relativeFilePath(folder), errno);
    // the list goes only when everything it stood for is durable
    if (!ok)
        return false;
    if (::unlink(nativeBytes(join(m_target, listName(m_token))).constData()) != 0)
        return failed(listName(m_token), errno);
    if (m_mark)
        m_mark->end(Mark::Ending::Finished);
    else
        ::unlink(nativeBytes(join(m_target, markName(m_token))).constData());
    return syncFolder(m_target) || failed(QString(), errno);
}

StagedFolderMirror::Failure StagedFolderMirror::failure() const
{
    return m_failure;
}

void StagedFolderMirror::discard()
{
    if (isValidToken(m_token) && QFileInfo(m_target).isDir())
        removeStagedFiles(m_target, m_token);
    if (m_mark)
        m_mark->end(Mark::Ending::Finished);
}

std::vector<MirroredFile> StagedFolderMirror::files(const QString& folder, const QString& token)
{
    std::vector<MirroredFile> result;
    if (const std::optional<QStringList> list = readList(folder, token)) {
        for (const QString& name : *list) {
            const QString staged = join(folder, stagedName(name, token));
            struct stat st {};
            if (statNoFollow(staged, st) && S_ISREG(st.st_mode))
                result.push_back({name, staged});
            else if (QFileInfo(join(folder, name)).isFile())
                result.push_back({name, join(folder, name)});
        }
        return result;
    }
    for (const QString& file : filesBelow(folder))
        if (!isStagingName(QFileInfo(file).fileName()))
            result.push_back({file, join(folder, file)});
    return result;
}

bool StagedFolderMirror::complete(const QString& folder, const QString& token)
{
    if (!QFileInfo(folder).isDir())
        return true;
    // a save that is still running finishes its own commit
    if (readList(folder, token) && hasEnded(folder, token)
        && !StagedFolderMirror(QString(), folder, token).commit())
        return false;
    removeStagedFiles(folder, QString());
    return true;
}

} // namespace albumen
