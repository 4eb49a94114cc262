#include "foundation/files/FileUtils.h"

#include "foundation/files/FileSystemCalls.h"
#include "foundation/files/RunFolderLock.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/bitmap/PictureSource.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/files/WriteFailure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

namespace albumen {

namespace detail {

FileSystemCalls& fileSystemCalls()
{
    static FileSystemCalls calls{&::rename};
    return calls;
}

} // namespace detail

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}
QString fromNative(const char* path)
{
    return QFile::decodeName(path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Names of a directory, read through its descriptor (never re-resolved by path).
std::vector<std::string> directoryEntries(int dirFd)
{
    std::vector<std::string> names;
    const int copy = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return names;
    }
    rewinddir(dir.get());
    while (dirent* entry = readdir(dir.get())) {
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        names.emplace_back(n);
    }
    return names;
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(
        QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

const QStringList& systemFolders()
{
    static const QStringList folders = {
        QStringLiteral("/bin"),
        QStringLiteral("/boot"),
        QStringLiteral("/dev"),
        QStringLiteral("/etc"),
        QStringLiteral("/home"),
        QStringLiteral("/lib"),
        QStringLiteral("/lib32"),
        QStringLiteral("/lib64"),
        QStringLiteral("/libx32"),
        QStringLiteral("/media"),
        QStringLiteral("/mnt"),
        QStringLiteral("/opt"),
        QStringLiteral("/proc"),
        QStringLiteral("/root"),
        QStringLiteral("/run"),
        QStringLiteral("/sbin"),
        QStringLiteral("/srv"),
        QStringLiteral("/sys"),
        QStringLiteral("/tmp"),
        QStringLiteral("/usr"),
        QStringLiteral("/var"),
    };
    return folders;
}

bool isDeniedPath(const QString& clean)
{
    if (clean == QLatin1String("/"))
        return true;
    if (systemFolders().contains(clean))
        return true;
    // The home folder and every folder that holds it.
    auto holdsHome = [&clean](const QString& home) {
        return !home.isEmpty() && (clean == home || home.startsWith(clean + QLatin1Char('/')));
    };
    const QString home = QDir::cleanPath(QDir::homePath());
    return holdsHome(home) || holdsHome(QFileInfo(home).canonicalFilePath());
}

// Opens a folder for a guarded recursive operation: refuses protected names (as written
// and as resolved) and a folder given as a symbolic link.
FileDescriptor openGuardedFolder(const QString& folder)
{
    if (folder.isEmpty() || IsProtectedFolder(folder))
        return FileDescriptor();
    const QString clean = absoluteClean(folder);
    return FileDescriptor(
        ::open(native(clean).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Lets the owner change the folder's entries (the read-only attribute of Windows folders).
void makeFolderWritable(int dirFd)
{
    struct stat st {};
    if (fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == geteuid())
        fchmod(dirFd, st.st_mode | S_IRWXU);
}

struct TreeWalk {
    dev_t device = 0;
    DeleteFailureMode failureMode = DeleteFailureMode::ContinueOnFailure;
    const TDeleteFileCallback* callback = nullptr;
    bool ok = true;
    bool stopped = false;
    // Emptying a folder of the user's leaves the names beginning with "." alone (settings
    // of other programs); a folder the program fills itself keeps none of them.
    bool keepDotNames = true;

    void fail()
    {
        ok = false;
        if (failureMode == DeleteFailureMode::StopOnFailure)
            stopped = true;
    }

    // Deletes the files below dirFd; with removeFolders the subfolders go too, otherwise
    // they stay and, unless keepDotNames is off, names beginning with "." are left alone.
    void clear(int dirFd, const QString& path, bool removeFolders)
    {
        makeFolderWritable(dirFd);
        for (const std::string& name : directoryEntries(dirFd)) {
            if (stopped)
                return;
            if (!removeFolders && keepDotNames && name[0] == '.')
                continue;
            const QString child = path + QLatin1Char('/') + fromNative(name.c_str());
            struct stat st {};
            if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                fail();
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev != device) { // a mounted file system is not ours to empty
                    fail();
                    continue;
                }
                FileDescriptor sub(
                    openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub.valid()) {
                    fail();
                    continue;
                }
                clear(sub.get(), child, removeFolders);
                sub.reset();
                if (removeFolders && !stopped) {
                    if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                        fail();
                    else
                        NoteFolderEntry(child, false);
                }
                continue;
            }
            // Files, and symbolic links themselves (never what they point to).
            if (callback && *callback && !(*callback)(child, st.st_mode))
                continue;
            if (unlinkat(dirFd, name.c_str(), 0) != 0)
                fail();
            else
                NoteFolderEntry(child, false);
        }
    }
};

bool deviceOf(int fd, dev_t& device)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

QString fileNamePart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Delphi's ChangeFileExt: replaces the last extension of the file name part.
QString changeFileExt(const QString& path, const QString& extension)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? path : path.left(path.size() - (name.size() - dot));
    return base + extension;
}

QString extractFileExt(const QString& path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// Files in a folder whose names match a Windows-style mask, ignoring case as there.
QStringList filesMatching(const QString& mask)
{
    QDir dir(folderPart(mask));
    const QFileInfoList found = dir.entryInfoList(
        {fileNamePart(mask)}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList names;
    for (const QFileInfo& info : found)
        names.append(info.filePath());
    return names;
}

qint64 writeAll(int fd, const char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += n;
    }
    return done;
}

bool copyContents(int in, int out, qint64 size)
{
    // The kernel copies within and, where it can, across file systems without the data
    // passing through us; the plain loop is the fall-back.
    qint64 left = size;
    while (left > 0) {
        const ssize_t n = copy_file_range(
            in, nullptr, out, nullptr, size_t(std::min<qint64>(left, 1 << 30)), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
            || errno == EPERM)
            break;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (writeAll(out, buffer.data(), n) != n)
            return false;
    }
}

enum class Replace { Overwrite, KeepExisting };
enum class Durability { Plain, Synced };

// Copies one file so that the target is never seen half-written: the data goes into a
// hidden temporary file beside the target, which is renamed over it when complete. The
// copy keeps the source's permissions and modification time (the mirror relies on it).
bool copyFileAtomically(const QString& source, const QString& target, Replace replace,
    Durability durability, bool makeWritable)
{
    FileDescriptor in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Hidden, and named after the target: a copy a kill cut short is known by its name as
    // the work that made it (a save's staged copy keeps its save's token), so that whoever
    // clears that work's files clears it too.
    const QString name = fileNamePart(target);
    QByteArray temporary
        = native(folderPart(target) + u'/' + (name.startsWith(u'.') ? name : u'.' + name));
    temporary += ".XXXXXX";
    if (temporary.size() - native(folderPart(target)).size() - 1 > NAME_MAX)
        temporary = native(folderPart(target) + QStringLiteral("/.albumen-copy-XXXXXX"));
    FileDescriptor out(mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) {
        NoteWriteFailure(errno, target);
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    if (makeWritable)
        mode |= S_IWUSR;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    bool ok = copyContents(in.get(), out.get(), st.st_size) && fchmod(out.get(), mode) == 0
        && futimens(out.get(), times) == 0
        && (durability == Durability::Plain || SafeFileWriter::IsInScratchFolder(target)
            || fdatasync(out.get()) == 0);
    ok = ::close(out.release()) == 0 && ok;
    if (ok) {
        const QByteArray to = native(target);
        if (replace == Replace::Overwrite) {
            ok = detail::fileSystemCalls().rename(temporary.constData(), to.constData()) == 0;
        } else {
            ok = renameat2(
                     AT_FDCWD, temporary.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
                == 0;
            if (!ok && (errno == EINVAL || errno == ENOSYS)) { // file systems without no-replace
                struct stat existing {};
                ok = lstat(to.constData(), &existing) != 0
                    && detail::fileSystemCalls().rename(temporary.constData(), to.constData()) == 0;
            }
        }
    }
    if (!ok) {
        NoteWriteFailure(errno, target);
        ::unlink(temporary.constData());
    }
    // Its temporary file came and went beside the target either way.
    NoteFolderEntry(target, ok || QFileInfo(target).isFile());
    return ok;
}

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies one file the way CopyFiles' single-file step does.
bool copyOneFile(const QString& source, QString target, uint flags)
{
    if (target.endsWith(QLatin1Char('/')))
        target = PathAddSeparator(target) + fileNamePart(source);
    if (!QDir().mkpath(folderPart(target)))
        return false;
    const bool exists = QFileInfo::exists(target);
    if (exists && (flags & CopyNoOverwrite))
        return isRegularFile(target); // kept as it is: the caller wanted the file there
    // Replacing an existing file is synced first, so a crash leaves the old or the new one.
    return copyFileAtomically(source, target, Replace::Overwrite,
        exists ? Durability::Synced : Durability::Plain, flags & CopyClearAttributes);
}

// Relative paths of every file (hidden ones too) and every folder below `root`, without
// following symbolic links to folders.
struct TreeListing {
    QStringList files;
    QStringList folders;
};

TreeListing listTree(const QString& root)
{
    TreeListing listing;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() && info.isDir())
            continue;
        if (info.isDir())
            listing.folders.append(base.relativeFilePath(info.filePath()));
        else if (info.isFile())
            listing.files.append(base.relativeFilePath(info.filePath()));
    }
    listing.files.sort();
    listing.folders.sort();
    return listing;
}

int percentOf(qint64 done, qint64 total)
{
    return total <= 0 ? 100 : int(done * 100 / total);
}

} // namespace

bool IsProtectedFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return true;
    const QString clean = absoluteClean(folder);
    if (isDeniedPath(clean))
        return true;
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return !canonical.isEmpty() && isDeniedPath(canonical);
}

bool DeleteFolderFiles(const QString& folder)
{
    FileDescriptor dir = openGuardedFolder(folder);
    TreeWalk walk;
    if (!dir.valid() || !deviceOf(dir.get(), walk.device))
        return false;
    walk.clear(dir.get(), absoluteClean(folder), false);
    return walk.ok;
}

void ClearFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    FileDescriptor dir = openGuardedFolder(folder);
    TreeWalk walk;
    walk.keepDotNames = false;
    if (dir.valid() && deviceOf(dir.get(), walk.device))
        walk.clear(dir.get(), absoluteClean(folder), false);
}

bool DeleteDirectoryEx(
    const QString& folder, DeleteFailureMode failureMode, const TDeleteFileCallback& callback)
{
    ReleaseRunFolder(folder);
    FileDescriptor dir = openGuardedFolder(folder);
    TreeWalk walk;
    walk.failureMode = failureMode;
    walk.callback = &callback;
    if (!dir.valid() || !deviceOf(dir.get(), walk.device))
        return false;
    const QString clean = absoluteClean(folder);
    walk.clear(dir.get(), clean, true);
    dir.reset();
    if (!walk.ok)
        return false;
    // rmdir never follows a link: a folder swapped for a link meanwhile is left alone.
    return ::rmdir(native(clean).constData()) == 0;
}

bool DeleteDirectory(const QString& folder)
{
    return DeleteDirectoryEx(folder, DeleteFailureMode::ContinueOnFailure);
}

bool DeleteFolderTree(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    DeleteDirectory(folder);
    struct stat st {};
    return ::lstat(native(absoluteClean(folder)).constData(), &st) != 0 && errno == ENOENT;
}

bool DeleteFileWide(const QString& fileName)
{
    return !fileName.isEmpty() && ::unlink(native(fileName).constData()) == 0;
}

void DeleteFilesByExt(const QString& fileName, const QStringList& extensions)
{
    const bool masked = fileName.contains(QLatin1Char('*'));
    if (extensions.isEmpty()) {
        DeleteFileWide(fileName);
        return;
    }
    if (extensions.size() == 1 && (extensions.first() == QLatin1String(".*") || masked)) {
        for (const QString& file : filesMatching(fileName + extensions.first()))
            DeleteFileWide(file);
        return;
    }
    for (const QString& extension : extensions) {
        const QString name = changeFileExt(fileName, extension);
        if (!masked) {
            DeleteFileWide(name);
            continue;
        }
        for (const QString& file : filesMatching(name))
            DeleteFileWide(file);
    }
}

void ClearFileAttributes(const QString& folder, bool recursive, uint attributes)
{
    if (!(attributes & FileAttributeReadOnly) || folder.isEmpty())
        return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        struct stat st {};
        const QByteArray name = native(info.filePath());
        if (::lstat(name.constData(), &st) == 0 && !(st.st_mode & S_IWUSR))
            ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR);
    }
}

namespace {

struct TempRoot {
    QString folder;
    TTempRootFailure failure;
};

const TempRoot& tempRoot()
{
    static const TempRoot root = [] {
        TempRoot made;
        const QString base = QDir::cleanPath(QDir::tempPath());
        const QString own = base + QStringLiteral("/albumen-") + QString::number(geteuid());
        const QByteArray name = native(own);
        ::mkdir(name.constData(), 0700);
        struct stat st {};
        // Shared temporary folders let anyone create our name first: trust it only when it
        // is a real folder of ours that nobody else can enter.
        if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
            if ((st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0) {
                made.folder = own;
                return made;
            }
        }
        QByteArray fallback = native(own + QStringLiteral("-XXXXXX"));
        if (mkdtemp(fallback.data())) {
            made.folder = fromNative(fallback.constData());
            return made;
        }
        // The temporary folder itself is shared: a sweep of it, or a work folder in it, would
        // reach other users' files and names they planted.
        made.failure.folder = base;
        made.failure.errorNumber = errno;
        return made;
    }();
    return root;
}

} // namespace

QString UserTempRoot()
{
    return tempRoot().folder;
}

TTempRootFailure UserTempRootFailure()
{
    return tempRoot().failure;
}

namespace {

quint32 tickCount()
{
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

} // namespace

QString GetUniqueTempName(const QString& prefix)
{
    if (UserTempRoot().isEmpty())
        return {};
    const QString root = UserTempRoot() + QLatin1Char('/') + prefix;
    for (quint32 n = tickCount();; ++n) {
        const QString name = root + QString::number(n);
        struct stat st {};
        if (::lstat(native(name).constData(), &st) != 0)
            return name;
    }
}

QString CreateUniqueTempFolder(const QString& prefix)
{
    const QString root = UserTempRoot();
    return root.isEmpty() ? QString() : CreateRunFolder(root, prefix, RunFolderHold::Required);
}

void ListFiles(const QString& folder, const QString& filter, bool recursive, QStringList& list)
{
    if (filter.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const bool all = filter == QLatin1String("*");
    const QString upperFilter = filter.toUpper();
    QDir dir(folder);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
            QDir::Name | QDir::DirsLast);
    for (const QFileInfo& info : entries) {
        if (info.isDir()) {
            if (recursive && !info.isSymLink())
                ListFiles(info.filePath(), filter, recursive, list);
            continue;
        }
        if (!info.isFile())
            continue;
        if (all) {
            list.append(info.filePath());
            continue;
        }
        const QString extension = extractFileExt(info.fileName()).mid(1).toUpper();
        if (!extension.isEmpty() && upperFilter.contains(extension))
            list.append(info.filePath());
    }
}

qint64 FileSizeOf(const QString& fileName)
{
    struct stat st {};
    if (fileName.isEmpty() || ::stat(native(fileName).constData(), &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
}

QDateTime FileDateTime(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() ? info.lastModified() : QDateTime();
}

qint64 GetDriveFreeSpace(const QString& path)
{
    // Linux has no drive letters: the file system holding the path (or its nearest
    // existing parent) is the drive.
    QString probe = path.isEmpty() ? QDir::currentPath() : absoluteClean(path);
    while (!QFileInfo::exists(probe) && probe != QLatin1String("/"))
        probe = folderPart(probe);
    struct statvfs fs {};
    if (::statvfs(native(probe).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

qint64 GetFreeDiskSpaceOf(const QString& path)
{
    const qint64 free = GetDriveFreeSpace(path);
    return free == -1 ? 1073741824 : free;
}

bool IsFileLocked(const QString& fileName)
{
    // No share modes here: a file is locked when it cannot be read or another program
    // holds an exclusive lock on it.
    FileDescriptor fd(::open(native(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return true;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd.get(), LOCK_UN);
    return false;
}

int DetectImageFileKind(const QString& fileName)
{
    QByteArray head;
    try {
        // Opened as a picture is: a name that leads to a pipe or a device never waits.
        head = PictureSource(fileName).read(0, 4);
    } catch (const ImageFileError&) {
        return ImageFileKindNone;
    }
    if (head.size() >= 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8)
        return ImageFileKindJpeg;
    if (head == "CLP ")
        return ImageFileKindClipart;
    return ImageFileKindNone;
}

QString ExtractFullExt(const QString& fileName)
{
    // Only the name counts: dots in folder names are no extension.
    const QString name = fileNamePart(fileName);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool CopyFiles(const QString& source, const QString& target, uint flags, const QString& skipList)
{
    if (extractFileExt(source) != QLatin1String(".*"))
        return copyOneFile(source, target, flags);
    bool result = true;
    for (const QString& file : filesMatching(source)) {
        if ((flags & CopySkipListed)
            && skipList.contains(extractFileExt(file) + QLatin1Char('.'), Qt::CaseInsensitive))
            continue;
        const QString to = (flags & CopyKeepFullExtension)
            ? target + ExtractFullExt(file)
            : PathAddSeparator(target) + fileNamePart(file);
        if (!result)
            break;
        result = copyOneFile(file, to, flags);
    }
    return result;
}

bool CopyFileWhole(const QString& source, const QString& target, CopyDurability durability)
{
    return !source.isEmpty() && !target.isEmpty()
        && copyFileAtomically(source, target, Replace::Overwrite,
            durability == CopyDurability::Synced ? Durability::Synced : Durability::Plain, false);
}

bool MoveFileOverwrite(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    const QByteArray from = native(source);
    const QByteArray to = native(target);
    // A rename replaces the target atomically: it is never deleted first.
    if (detail::fileSystemCalls().rename(from.constData(), to.constData()) == 0) {
        NoteFolderEntry(source, false);
        NoteFolderEntry(target, true);
        return true;
    }
    if (errno != EXDEV || !isRegularFile(source))
        return false;
    // Across file systems: the complete, synced copy replaces the target in one rename;
    // only then is the source removed.
    if (!copyFileAtomically(source, target, Replace::Overwrite, Durability::Synced, false))
        return false;
    ::unlink(from.constData());
    NoteFolderEntry(source, false);
    return true;
}

bool CopyFolderTree(
    const QString& sourceFolder, const QString& targetFolder, const TFileProgress& progress)
{
    if (!QFileInfo(sourceFolder).isDir() || !QDir().mkpath(targetFolder))
        return false;
    const TreeListing listing = listTree(sourceFolder);
    for (const QString& folder : listing.folders)
        if (!QDir().mkpath(targetFolder + QLatin1Char('/') + folder))
            return false;
    qint64 done = 0;
    for (const QString& file : listing.files) {
        if (!copyOneFile(
                sourceFolder + QLatin1Char('/') + file, targetFolder + QLatin1Char('/') + file, 0))
            return false;
        ++done;
        if (progress)
            progress(percentOf(done, listing.files.size()));
    }
    return true;
}

bool MirrorFolder(
    const QString& sourceFolder, const QString& targetFolder, const TFileProgress& progress)
{
    if (!QFileInfo(sourceFolder).isDir() || !QDir().mkpath(targetFolder))
        return false;
    const TreeListing sourceTree = listTree(sourceFolder);
    const TreeListing targetTree = listTree(targetFolder);
    std::set<QString> leftOver(targetTree.files.cbegin(), targetTree.files.cend());

    for (const QString& folder : sourceTree.folders)
        if (!QDir().mkpath(targetFolder + QLatin1Char('/') + folder))
            return false;
    qint64 done = 0;
    for (const QString& file : sourceTree.files) {
        const QString from = sourceFolder + QLatin1Char('/') + file;
        const QString to = targetFolder + QLatin1Char('/') + file;
        // Linux keeps no archive bit: size and modification time (kept by our copies) tell
        // an unchanged file.
        const QFileInfo a(from), b(to);
        const bool unchanged = b.isFile() && a.size() == b.size()
            && a.lastModified().toMSecsSinceEpoch() == b.lastModified().toMSecsSinceEpoch();
        if (!unchanged && !copyOneFile(from, to, 0))
            return false;
        leftOver.erase(file);
        ++done;
        if (progress)
            progress(percentOf(done, sourceTree.files.size()));
    }
    for (const QString& file : leftOver)
        DeleteFileWide(targetFolder + QLatin1Char('/') + file);
    // Folders the source lacks go too, deepest first; a folder that still holds something
    // (a link the listing skipped) stays.
    const std::set<QString> sourceFolders(sourceTree.folders.cbegin(), sourceTree.folders.cend());
    for (auto it = targetTree.folders.crbegin(); it != targetTree.folders.crend(); ++it)
        if (!sourceFolders.count(*it))
            ::rmdir(native(targetFolder + QLatin1Char('/') + *it).constData());
    return true;
}

bool CompareFiles(const QString& first, const QString& second, const TFileProgress& progress)
{
    QFile a(first), b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = a.size();
    if (size != b.size())
        return false;
    constexpr qint64 BlockSize = 1 << 18;
    QByteArray blockA(BlockSize, Qt::Uninitialized), blockB(BlockSize, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 want = std::min(BlockSize, size - done);
        if (a.read(blockA.data(), want) != want || b.read(blockB.data(), want) != want)
            return false;
        if (std::memcmp(blockA.constData(), blockB.constData(), size_t(want)) != 0)
            return false;
        done += want;
        if (progress)
            progress(percentOf(done, size));
    }
    return true;
}

QString PathAddSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString PathRemoveSeparator(const QString& path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

bool ForceFolders(const QString& folder)
{
    if (folder.isEmpty())
        throw EFolderCreateError("Unable to create directory");
    return QDir().mkpath(folder);
}

bool FileExistsQuiet(const QString& fileName)
{
    // A folder of that name counts as found, as the directory search of the shell does.
    return !fileName.isEmpty() && QFileInfo::exists(fileName);
}

bool IsDriveReady(const QString& path)
{
    const QStorageInfo storage(path.isEmpty() ? QDir::currentPath() : path);
    return storage.isValid() && storage.isReady();
}

} // namespace albumen
