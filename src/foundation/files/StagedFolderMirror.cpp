#include "foundation/files/StagedFolderMirror.h"

#include "foundation/files/FileUtils.h"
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

bool sameVersion(const QString& source, const QString& target)
{
    // Linux keeps no archive bit: size and modification time (our copies keep it) tell an
    // unchanged file.
    struct stat a {
    }, b{};
    return statNoFollow(source, a) && statNoFollow(target, b) && S_ISREG(b.st_mode)
        && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void removeStagedFiles(const QString& folder, const QString& onlyToken)
{
    for (const QString& file : filesBelow(folder)) {
        const QString name = file.mid(folderOf(file).isEmpty() ? 0 : folderOf(file).size() + 1);
        if (StagedFolderMirror::isStagingName(name)
            && (onlyToken.isEmpty() || name.contains(u'.' + onlyToken + u'.')
                || name == listName(onlyToken)))
            ::unlink(nativeBytes(join(folder, file)).constData());
    }
}

} // namespace

StagedFolderMirror::StagedFolderMirror(QString sourceFolder, QString targetFolder, QString token)
    : m_source(std::move(sourceFolder)),
      m_target(std::move(targetFolder)),
      m_token(std::move(token))
{
}

bool StagedFolderMirror::isValidToken(const QString& token)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}$"));
    return pattern.match(token).hasMatch();
}

bool StagedFolderMirror::isStagingName(const QString& fileName)
{
    // the last alternative is what an interrupted whole-file copy leaves
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\..+\\.[0-9a-f]{16}\\.saving|\\.[0-9a-f]{16}\\.files|\\.albumen-copy-.{6})$"));
    return pattern.match(fileName).hasMatch();
}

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
    const QStringList names = filesBelow(m_source);
    qsizetype done = 0;
    for (const QString& name : names) {
        const QString from = join(m_source, name);
        const QString to = join(m_target, name);
        if (!sameVersion(from, to)) {
            // folders the kept folder lacks are made, and their parents synced
            const QString folder = folderOf(name);
            if (!folder.isEmpty()) {
                QString made;
                for (const QString& part : folder.split(u'/')) {
                    const QString parent = made;
                    made = made.isEmpty() ? part : made + u'/' + part;
                    if (!QFileInfo(join(m_target, made)).isDir()) {
                        if (!QDir().mkdir(join(m_target, made))) {
                            NoteWriteFailure(errno, join(m_target, made));
                            return false;
                        }
                        toSync.insert(join(m_target, parent));
                    }
                }
            }
            if (!CopyFileWhole(
                    from, join(m_target, stagedName(name, m_token)), CopyDurability::Synced))
                return false;
            toSync.insert(join(m_target, folder));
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

bool StagedFolderMirror::commit()
{
    const std::optional<QStringList> list = readList(m_target, m_token);
    if (!list)
        return false;
    bool ok = true;
    std::set<QString> toSync{m_target};
    const std::set<QString> named(list->cbegin(), list->cend());
    for (const QString& name : *list) {
        const QString staged = join(m_target, stagedName(name, m_token));
        struct stat st {};
        if (!statNoFollow(staged, st))
            continue; // unchanged, or renamed already by an earlier try
        if (::rename(nativeBytes(staged).constData(), nativeBytes(join(m_target, name)).constData())
            != 0)
            ok = false;
        toSync.insert(join(m_target, folderOf(name)));
    }
    if (!ok)
        return false; // the list still tells readers where the new contents are
    const QString ownList = listName(m_token);
    for (const QString& file : filesBelow(m_target))
        if (file != ownList && !named.count(file)) {
            ::unlink(nativeBytes(join(m_target, file)).constData());
            toSync.insert(join(m_target, folderOf(file)));
        }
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
    for (const QString& folder : toSync)
        ok = syncFolder(folder) && ok;
    // the list goes only when everything it stood for is durable
    if (!ok || ::unlink(nativeBytes(join(m_target, ownList)).constData()) != 0)
        return false;
    return syncFolder(m_target);
}

void StagedFolderMirror::discard()
{
    if (isValidToken(m_token) && QFileInfo(m_target).isDir())
        removeStagedFiles(m_target, m_token);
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
    if (readList(folder, token) && !StagedFolderMirror(QString(), folder, token).commit())
        return false;
    removeStagedFiles(folder, QString());
    return true;
}

} // namespace albumen
