/*
 * Reads, installs and writes template packages, which are password-protected zip files whose
 * encrypted comment holds a name, a product and a target folder. Installing derives the password,
 * reads the comment, resolves the target inside the library, checks the entries against the
 * limits, unpacks into a staging folder and then renames the files into place. Nothing is written
 * to disk before those checks pass, and the steps report trouble by throwing, which the installer
 * turns into an error code and message. Writing uses the same password derivation and comment
 * layout, so the two sides must change together.
 */
#include "shell/library/TemplatePackage.h"

#include "foundation/crypto/Md5.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albumen {
namespace {

// The fixed piece of the package password; the service's packer knows it too.
const QByteArray kPasswordPiece = QByteArrayLiteral("Albumen/template-package:1|");

// The POSIX calls below take bytes in the file system's encoding. Use the result within the same
// expression: a pointer from constData() dies with the temporary array at the end of the full
// expression.
QByteArray nativeBytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a link whose destination is missing still counts as existing. resolvedPath then
// stops at that link, realpath fails on it, and the path is refused instead of being treated as a
// folder still to be created.
bool pathExists(const QString& path)
{
    struct stat st {};
    return ::lstat(nativeBytes(path).constData(), &st) == 0;
}

// The root is its own parent: "/a/b" gives "/a", while "/a" and "/" both give "/". Loops that
// climb with this function end there at the latest.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The path with every symbolic link resolved; missing trailing steps are kept as they are
// (they hold no "." or ".." - callers refuse those before).
QString resolvedPath(const QString& path)
{
    QString probe = QDir::cleanPath(path);
    QStringList rest;
    // Climbs to the deepest step that exists, since realpath fails on missing ones. With "/lib"
    // linking to "/data/lib" and no "cover" in it, "/lib/cover/new" leaves "/lib" as the probe and
    // "cover", "new" in rest, and the result is "/data/lib/cover/new".
    while (!pathExists(probe) && probe != QLatin1String("/")) {
        rest.prepend(probe.mid(probe.lastIndexOf(u'/') + 1));
        probe = parentOf(probe);
    }
    char buffer[PATH_MAX];
    // An empty result means the path could not be resolved; ResolvePackageTarget refuses it.
    if (!::realpath(nativeBytes(probe).constData(), buffer))
        return {};
    QString real = QFile::decodeName(buffer);
    for (const QString& step : rest)
        real += (real.endsWith(u'/') ? QString() : QStringLiteral("/")) + step;
    return real;
}

// The added slash makes the prefix end at a whole step: "/data/lib2" is not inside "/data/lib",
// though its text starts the same way. The folder itself counts as inside. Both paths must already
// be resolved, as this compares text only.
bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// Returns an empty string for an entry that may be unpacked, otherwise the end of the sentence
// "The entry … is …" that the installer builds. An accepted name can be appended to a folder with
// one slash and stays directly in that folder, which the staging and commit steps rely on.
QString entryProblem(const zip::ZipEntry& entry)
{
    const QString& name = entry.name;
    if (entry.isSymbolicLink)
        return QStringLiteral("a symbolic link");
    if (entry.isSpecialFile)
        return QStringLiteral("a device or pipe");
    if (entry.isDirectory)
        return QStringLiteral("a folder");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("no file name");
    // Templates lie directly in their folder: any path in a name is a way out or a mistake.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':'))
        return QStringLiteral("a path, not a file name");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("a control character in its name");
    return {};
}

// Creates a fresh folder of ours beside `target` (same file system, so the files move
// into place by renaming).
QString makeStagingFolder(const QString& parent)
{
    // mkdtemp writes the chosen name over the X's, so the pattern is a modifiable array and is
    // itself the result. The parent must exist already; an empty string reports failure.
    QByteArray pattern = nativeBytes(parent + QStringLiteral("/.albumen-package-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

// Carries the error code for the result next to the text. The message is stored as UTF-8 and has
// to be read back with fromStdString, unlike the text of other exceptions, which is read as local
// 8-bit.
class PackageFailure : public std::runtime_error {
public:
    PackageFailure(TPackageError error, const QString& message)
        : std::runtime_error(message.toStdString()),
          Error(error)
    {
    }
    TPackageError Error;
};

// Removes what an installation made on every path out that did not commit: the staging
// and backup folders always, and the target folders it created when it failed.
struct InstallCleanup {
    QStringList temporaryFolders;
    QStringList createdFolders; // deepest first
    bool committed = false;

    // The temporary folders go first because they lie in the target's parent, which may itself be
    // a created folder, and rmdir removes only empty folders. For the same reason createdFolders
    // runs deepest first, and a folder that has gained other content stays.
    ~InstallCleanup()
    {
        for (const QString& folder : temporaryFolders)
            if (!folder.isEmpty())
                DeleteFolderTree(folder);
        if (!committed)
            for (const QString& folder : createdFolders)
                ::rmdir(nativeBytes(folder).constData());
    }
};

// Moves the staged files into the target; on any failure every move is undone and the
// target's earlier files are back in place.
void commitStagedFiles(
    const QString& stage, const QString& backup, const QString& target, const QStringList& names)
{
    struct Move {
        QString staged, placed, saved;
    };
    // Holds completed moves only. A move that fails halfway is not in the list and has to be
    // undone where it fails, before rollback runs.
    std::vector<Move> done;
    // Undoes the moves from last to first. Each new file must go back to the stage before the old
    // one returns: the other way round, the old file would replace the new one and then be carried
    // into the stage, which is deleted.
    auto rollback = [&done] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            ::rename(nativeBytes(it->placed).constData(), nativeBytes(it->staged).constData());
            if (!it->saved.isEmpty())
                ::rename(nativeBytes(it->saved).constData(), nativeBytes(it->placed).constData());
        }
    };
    for (const QString& name : names) {
        Move move;
        move.staged = stage + u'/' + name;
        const QString destination = target + u'/' + name;
        struct stat st {};
        // lstat looks at the name itself, so a link to a folder is not taken for a folder here and
        // is set aside like a file. Only a real folder of that name stops the installation.
        if (::lstat(nativeBytes(destination).constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                rollback();
                throw PackageFailure(TPackageError::Extract,
                    QStringLiteral("\"%1\" is a folder in the target").arg(name));
            }
            // The old file (or link: rename moves the link, never what it points to) waits
            // in the backup folder until the whole package is in place.
            move.saved = backup + u'/' + name;
            if (::rename(nativeBytes(destination).constData(), nativeBytes(move.saved).constData())
                != 0) {
                rollback();
                throw PackageFailure(TPackageError::Extract,
                    QStringLiteral("Cannot set \"%1\" aside: %2")
                        .arg(destination, QString::fromLocal8Bit(std::strerror(errno))));
            }
        }
        if (::rename(nativeBytes(move.staged).constData(), nativeBytes(destination).constData())
            != 0) {
            // Kept at once, because the renames that restore the old files can change errno before
            // the message is built.
            const int error = errno;
            // This file's old version is already in the backup folder but not yet listed in done,
            // so rollback would miss it.
            if (!move.saved.isEmpty())
                ::rename(nativeBytes(move.saved).constData(), nativeBytes(destination).constData());
            rollback();
            throw PackageFailure(TPackageError::Extract,
                QStringLiteral("Cannot move \"%1\" into place: %2")
                    .arg(name, QString::fromLocal8Bit(std::strerror(error))));
        }
        move.placed = destination;
        done.push_back(move);
    }
}

// Unpacks every entry (CRC checked) into the fresh staging folder. The stage is ours and
// moves into place only as a whole, so the files need no write-and-rename of their own;
// one flush of the file system before the move keeps a crash from leaving empty files.
void extractInto(
    const zip::ZipArchiveReader& reader, const QString& stage, const QStringList& names)
{
    // Index i must mean the same entry in the reader and in names; the installer keeps this by
    // adding one name per entry, in order, and by throwing instead of skipping an entry.
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray data = reader.readEntry(i);
        QFile file(stage + u'/' + names[i]);
        // NewOnly makes the open fail if the name already exists, for instance when two names
        // differ only in case on a file system that ignores case.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size()
            || !file.flush())
            throw PackageFailure(TPackageError::Extract,
                QStringLiteral("Cannot write \"%1\": %2").arg(names[i], file.errorString()));
    }
    const int folder = ::open(nativeBytes(stage).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::syncfs(folder);
        ::close(folder);
    }
}

} // namespace

// Hashes the fixed piece, the licence and the product, and keeps the first 16 characters of the
// hex digest. The bar between licence and product keeps "ab" with "c" apart from "a" with "bc".
// Any change here makes existing packages unreadable.
QString TemplatePackagePassword(const QString& licenseId, const QString& productText)
{
    return StrMD5Hex(kPasswordPiece + licenseId.toUtf8() + '|' + productText.toUtf8()).left(16);
}

// Takes the licence from this installation's configuration, so a package opens only where that
// value equals the licence it was written with.
QString TemplatePackagePassword(const QString& productText)
{
    return TemplatePackagePassword(ReadConfigValue(QStringLiteral("licenseid")), productText);
}

// Returns the fields in the order name, product, target, or an empty list when there is no comment
// or fewer than three fields. A wrong password is not detected as such, it merely yields text that
// is unlikely to split this way, so the caller still compares the product.
QStringList ReadPackageComment(const QString& packageFile, const QString& password)
{
    const std::optional<QByteArray> comment = zip::readArchiveComment(packageFile);
    if (!comment)
        return {};
    const QByteArray plain = PC1Decrypt(comment->trimmed(), password.toLatin1());
    const QStringList fields = QString::fromUtf8(plain).split(u';');
    return fields.size() >= 3 ? fields : QStringList();
}

// Returns the target with its links resolved, or an empty string with the reason in why, which may
// be null. The folder need not exist yet, but it must be the library folder or lie below it.
QString ResolvePackageTarget(
    const QString& storedTarget, const QString& libraryFolder, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QString();
    };
    if (libraryFolder.isEmpty())
        return refuse(QStringLiteral("no library folder is open"));
    const QString expanded = ExpandVirtualPath(storedTarget.trimmed());
    // Matches a brace token left over after expansion, such as "{abc}", which would otherwise
    // become a literal folder name.
    static const QRegularExpression token(QStringLiteral("\\{[^{}\\\\/]*\\}"));
    if (expanded.isEmpty() || token.match(expanded).hasMatch())
        return refuse(QStringLiteral("\"%1\" names no known folder").arg(storedTarget));
    const QString native = ToNativePath(expanded);
    if (!native.startsWith(u'/'))
        return refuse(QStringLiteral("\"%1\" is no absolute folder").arg(storedTarget));
    // Must come before resolvedPath, whose cleanPath folds ".." away as text: "/lib/cover/../x"
    // would turn into "/lib/x" without a trace, and without regard to where a link at "cover"
    // leads.
    for (const QString& step : native.split(u'/', Qt::SkipEmptyParts))
        if (step == QLatin1String(".") || step == QLatin1String(".."))
            return refuse(QStringLiteral("\"%1\" climbs out of its folder").arg(storedTarget));
    const QString library = resolvedPath(libraryFolder);
    const QString target = resolvedPath(native);
    if (library.isEmpty() || target.isEmpty() || !isInside(target, library))
        return refuse(
            QStringLiteral("\"%1\" lies outside the library folder %2").arg(storedTarget, library));
    return target;
}

// Does not let standard exceptions out; they end up in Error and Message. TargetFolder may be set
// even on failure, while Installed is filled only once the files are in place.
TPackageInstallResult InstallTemplatePackage(
    const QString& packageFile, const QString& productText, const TPackageLimits& limits)
{
    TPackageInstallResult result;
    try {
        const QString password = TemplatePackagePassword(productText);
        const QStringList fields = ReadPackageComment(packageFile, password);
        if (fields.isEmpty())
            throw PackageFailure(TPackageError::Unreadable,
                QStringLiteral("\"%1\" is no template package of this edition").arg(packageFile));
        // An empty product is refused explicitly, because it would otherwise match a package whose
        // product field is empty too.
        if (productText.isEmpty() || fields[1] != productText)
            throw PackageFailure(TPackageError::WrongProduct,
                QStringLiteral("The package is for product \"%1\", not \"%2\"")
                    .arg(fields[1], productText));

        // Checks that the library is registered before expanding it; an empty string makes
        // ResolvePackageTarget refuse with its own reason.
        const QString library = VirtualPathFolder(QStringLiteral("_lib")).isEmpty()
            ? QString()
            : ExpandToNativePath(QStringLiteral("{_lib}"));
        QString why;
        const QString target = ResolvePackageTarget(fields[2], library, &why);
        if (target.isEmpty())
            throw PackageFailure(TPackageError::BadTarget, why);
        result.TargetFolder = target;

        zip::ZipArchiveReader reader(packageFile);
        reader.setPassword(password);
        const QList<zip::ZipEntry>& entries = reader.entries();
        if (entries.isEmpty())
            throw PackageFailure(TPackageError::Unreadable, QStringLiteral("The package is empty"));
        if (entries.size() > limits.MaxEntries)
            throw PackageFailure(TPackageError::TooLarge,
                QStringLiteral("The package holds %1 entries").arg(entries.size()));
        QStringList names;
        QSet<QString> seen;
        qint64 total = 0;
        for (const zip::ZipEntry& entry : entries) {
            const QString problem = entryProblem(entry);
            if (!problem.isEmpty())
                throw PackageFailure(TPackageError::UnsafeEntry,
                    QStringLiteral("The entry \"%1\" is %2").arg(entry.name, problem));
            if (seen.contains(entry.name))
                throw PackageFailure(TPackageError::UnsafeEntry,
                    QStringLiteral("The entry \"%1\" is there twice").arg(entry.name));
            seen.insert(entry.name);
            // Bounding each size here also bounds the sum, so MaxEntries times MaxEntrySize has to
            // fit into 64 bits.
            if (entry.size < 0 || entry.size > limits.MaxEntrySize)
                throw PackageFailure(TPackageError::TooLarge,
                    QStringLiteral("The entry \"%1\" unpacks to %2 bytes")
                        .arg(entry.name)
                        .arg(entry.size));
            total += entry.size;
            names << entry.name;
        }
        if (total > limits.MaxTotalSize)
            throw PackageFailure(TPackageError::TooLarge,
                QStringLiteral("The package unpacks to %1 bytes").arg(total));
        const qint64 free = GetDriveFreeSpace(target);
        // A negative value counts as unknown and skips the check. With 30 MB to unpack, a reserve
        // of 10 MB and 35 MB free, 40 exceeds 35 and the package is refused.
        if (free >= 0 && total + limits.FreeSpaceReserve > free)
            throw PackageFailure(TPackageError::TooLarge,
                QStringLiteral("The package needs %1 bytes, %2 are free").arg(total).arg(free));

        // Declared before anything is created, so that its destructor covers every throw from here
        // on.
        InstallCleanup cleanup;
        // Records the missing folders before ForceFolders makes them, as they cannot be told apart
        // afterwards. If only "/data/lib" exists, the target "/data/lib/a/b" lists "/data/lib/a/b"
        // and then "/data/lib/a".
        for (QString folder = target; !pathExists(folder); folder = parentOf(folder))
            cleanup.createdFolders << folder;
        if (!ForceFolders(target) || !QFileInfo(target).isDir())
            throw PackageFailure(
                TPackageError::Extract, QStringLiteral("Cannot create the folder %1").arg(target));
        const QString stage = makeStagingFolder(parentOf(target));
        cleanup.temporaryFolders << stage;
        const QString backup = makeStagingFolder(parentOf(target));
        cleanup.temporaryFolders << backup;
        if (stage.isEmpty() || backup.isEmpty())
            throw PackageFailure(TPackageError::Extract,
                QStringLiteral("Cannot make a staging folder beside %1").arg(target));
        extractInto(reader, stage, names);
        commitStagedFiles(stage, backup, target, names);
        // From here on the created folders stay, even if reading the category below throws. The
        // backup folder is still deleted at the end, and the replaced files with it.
        cleanup.committed = true;

        result.Installed = names;
        result.FirstEntry = target + u'/' + names.first();
        const QString first = names.first();
        // Finds the data file belonging to the first entry: "a.b.png" gives "a.b.data". A dot at
        // position 0 does not count as an extension, so ".x" gives ".x.data".
        const qsizetype dot = first.lastIndexOf(u'.');
        const QString data
            = target + u'/' + (dot > 0 ? first.left(dot) : first) + QStringLiteral(".data");
        result.Category
            = ReadIniFile(data)->text(QStringLiteral("common"), QStringLiteral("category"));
    } catch (const PackageFailure& failure) {
        result.Error = failure.Error;
        result.Message = QString::fromStdString(failure.what());
    } catch (const std::exception& error) {
        result.Error = TPackageError::Extract;
        result.Message = QString::fromLocal8Bit(error.what());
    }
    return result;
}

bool WriteTemplatePackage(const QString& folder, const QString& packageFile, const QString& name,
    const QString& productText, const QString& target, const QString& licenseId, QString* error)
{
    try {
        // Takes only files directly in the folder and leaves out links, matching what entryProblem
        // accepts. The name order matters: the first file becomes FirstEntry on installation and
        // decides which category is reported.
        const QFileInfoList files
            = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        if (files.isEmpty())
            throw std::runtime_error(QStringLiteral("%1 holds no files").arg(folder).toStdString());
        const QString password = TemplatePackagePassword(licenseId, productText);
        zip::ZipArchiveWriter writer(packageFile);
        writer.setPassword(password);
        for (const QFileInfo& file : files)
            writer.addFile(
                file.filePath(), file.fileName(), zip::compressionForName(file.fileName()));
        // The order must match the positions ReadPackageComment's callers use: product at 1,
        // target at 2. The values must not contain semicolons, as the reader splits at each one.
        writer.setComment(
            PC1Encrypt((name + u';' + productText + u';' + target).toUtf8(), password.toLatin1()));
        // Closed inside the try, so that an exception while finishing the archive also ends in
        // false and an error text.
        writer.close();
        return true;
    } catch (const std::exception& failure) {
        if (error)
            *error = QString::fromLocal8Bit(failure.what());
        return false;
    }
}

} // namespace albumen
