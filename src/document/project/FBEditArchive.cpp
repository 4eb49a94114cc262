// The life of a book: new, open (archive and folder form), save, close, and the project
// description "project.dat".

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/ObjectHelpers.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "document/workspace/FBGuiLayers.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/LiveMark.h"
#include "foundation/files/ReplaceClaim.h"
#include "foundation/files/SaveLock.h"
#include "foundation/files/StagedFolderMirror.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/StartupChecks.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ReadingDirection.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/files/WriteFailure.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace albumen {

namespace {

const QString kDescription = QStringLiteral("project.dat");
// An archive comment is at most this long (the end record holds its length in 16 bits).
constexpr qsizetype kMaxArchiveComment = 65535;
// No real book has this many files: even a book of the largest page count would need
// more than thirty on every page. An archive with more entries is refused before anything
// is written (a hostile one of 100,000 empty entries would otherwise fill the working
// folder with files for minutes). It is also the most a ZIP archive holds without the
// 64-bit extension.
constexpr qsizetype kMaxArchiveEntries = 65535;
// Every extracted file takes at least one block of the disk, whatever its size.
constexpr qint64 kFileBlockSize = 4096;

// The book's files live in the temporary working folder, which {home} names while a book
// is open.
QString workingFolder()
{
    QString home = HomeFolder();
    if (home.isEmpty()) {
        const QString folder = VirtualPathFolder(QStringLiteral("_tmp"));
        if (!folder.isEmpty())
            RegisterVirtualPath(QStringLiteral("home"), folder);
        home = HomeFolder();
    }
    return home;
}

QString workingFile(const QString& name)
{
    return QDir(workingFolder()).filePath(name);
}

QString wtmpFile(const QString& name)
{
    return QDir(ExpandToNativePath(QStringLiteral("{wtmp}"))).filePath(name);
}

// The file's full path without its (last) extension.
QString withoutExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    return QDir(info.absolutePath()).filePath(info.completeBaseName());
}

QString filesFolderOf(const QString& fileName)
{
    return withoutExtension(fileName) + QStringLiteral(" Files");
}

// ".Book.bri.lock": named after the book's file with its extension, so that "Book.bri" and
// "Book.zfb" (two books) never wait for each other.
QString saveLockFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    return QDir(info.absolutePath()).filePath(u'.' + info.fileName() + QStringLiteral(".lock"));
}

// A save of a large book to a slow stick takes a while; beyond this the user is told.
constexpr std::chrono::milliseconds kSaveLockWait{120000};

// How much of a book file's end its fingerprint reads: an archive's directory, with every
// entry's name, size and checksum, of well over ten thousand entries, and all of a
// folder-form book's own file.
constexpr qint64 kBookFingerprintTail = 1 << 20;

// What tells one saved book from another: the file's size and a hash of its end. Every
// save writes a new directory there (its entries' times and checksums), while a copy, a
// touch or a network share's remount, which change the file's time or inode but not the
// book, change neither.
struct BookOnDisk {
    enum class State { Absent, Read, Unreadable };
    State state = State::Absent;
    QByteArray fingerprint;
    int error = 0; // why it could not be read
};

// The size is what reading found, not what the file's attributes say: a network share
// answers those from a cache, and a book another computer made smaller since would
// otherwise look cut short.
BookOnDisk readBookOnDisk(const QString& path)
{
    BookOnDisk book;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // only "there is no such file" means no book: anything else is a book this user
        // cannot read now
        if (errno != ENOENT && errno != ENOTDIR) {
            book.state = BookOnDisk::State::Unreadable;
            book.error = errno;
        }
        return book;
    }
    const auto unreadable = [&](int error) {
        book.state = BookOnDisk::State::Unreadable;
        book.error = error == 0 ? EIO : error;
        book.fingerprint.clear();
        ::close(fd);
        return book;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return unreadable(EISDIR);
    // Reads from `from` to the end, keeping the last kBookFingerprintTail bytes; the end is
    // where reading stopped.
    QByteArray tail;
    qint64 end = 0;
    const auto readToEnd = [&](qint64 from) {
        tail.clear();
        end = from;
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::pread(fd, chunk.data(), size_t(chunk.size()), end);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (got == 0)
                return true;
            end += got;
            tail.append(chunk.constData(), got);
            if (tail.size() > 2 * kBookFingerprintTail)
                tail.remove(0, tail.size() - kBookFingerprintTail);
        }
    };
    const qint64 believed = qint64(st.st_size);
    qint64 from = std::max<qint64>(0, believed - kBookFingerprintTail);
    if (!readToEnd(from))
        return unreadable(errno);
    // Shorter than its attributes said: the end read so far is not the whole tail, so the
    // file is read from its start.
    if (from > 0 && end - from < kBookFingerprintTail && !readToEnd(0))
        return unreadable(errno);
    if (tail.size() > kBookFingerprintTail)
        tail.remove(0, tail.size() - kBookFingerprintTail);
    ::close(fd);
    book.state = BookOnDisk::State::Read;
    book.fingerprint = QByteArray::number(end) + ':'
        + QCryptographicHash::hash(tail, QCryptographicHash::Sha256).toHex();
    return book;
}

// Empty where there is no file to read, or it cannot be read.
QByteArray bookFingerprintOf(const QString& path)
{
    return readBookOnDisk(path).fingerprint;
}

// What a save found at its target, as one value: the fingerprint of a book it read, or that
// there was none or one it could not read.
QByteArray foundOnDisk(const BookOnDisk& book)
{
    switch (book.state) {
    case BookOnDisk::State::Absent:
        return QByteArrayLiteral("absent");
    case BookOnDisk::State::Unreadable:
        return QByteArrayLiteral("unreadable");
    case BookOnDisk::State::Read:
        break;
    }
    return book.fingerprint;
}

// The save stops so that the person is asked: the book at `target` is not the one this copy
// may replace. `shownName` is the name the person knows it by.
void stopForChangedBook(
    TFBEdit& edit, const QString& target, const QString& shownName, const BookOnDisk& onDisk)
{
    edit.ErrorText = QStringLiteral("MsgSaveChangedOnDisk");
    edit.ErrorArguments = {shownName};
    if (onDisk.state == BookOnDisk::State::Unreadable) {
        const QString cause = QString::fromLocal8Bit(std::strerror(onDisk.error));
        DebugLog(QStringLiteral("Save: \"%1\" cannot be read: %2").arg(target, cause));
        edit.ErrorArguments << cause;
    } else {
        DebugLog(QStringLiteral("Save: \"%1\" was changed on disk").arg(target));
    }
}

// Whether the book at `target` is no longer what the save found there when it started; the
// save then stops to ask.
bool changedSince(TFBEdit& edit, const QString& target, const TFBEdit::SwitchExpectation& found)
{
    const BookOnDisk now = readBookOnDisk(target);
    if (foundOnDisk(now) == found.found)
        return false;
    stopForChangedBook(edit, target, found.shownName, now);
    return true;
}

// One line of the comment: line breaks and tabs would start new keys.
QString commentValue(QString text)
{
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return text;
}

// The deciphered comment of an archive.
QString readCommentText(const QString& archive)
{
    const QByteArray raw = zip::readArchiveComment(archive).value_or(QByteArray());
    return raw.isEmpty() ? QString()
                         : PC1DecryptW(QByteArray(raw).replace("\r\n", ""), ArchiveCommentKey);
}

// The plain comment of an archive as key/value pairs of its [common] section. The
// deciphered comment is text: it reaches the ini engine as UTF-8 marked as such, never as
// bytes of the ANSI code page ("Kommentar ä" stays "Kommentar ä").
ini::IniFile readCommentIni(const QString& archive)
{
    ini::IniFile text;
    const QString comment = readCommentText(archive);
    if (!comment.isEmpty())
        text.parse(QByteArrayLiteral("\xEF\xBB\xBF") + comment.toUtf8());
    return text;
}

// A folder-form book's save is told apart from every other save of it by its comment (which
// carries the moment of the save) and its description; the archive alone gives both back.
QString folderFormToken(const QString& commentText, const QByteArray& description)
{
    QByteArray bytes = commentText.toUtf8();
    bytes += '\0';
    bytes += description;
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

QByteArray readDescriptionEntry(const QString& archive)
{
    zip::ZipArchiveReader reader(archive);
    reader.setPassword(ArchivePassword());
    const int index = reader.indexOf(kDescription, Qt::CaseInsensitive);
    if (index < 0)
        throw std::runtime_error("the archive holds no project.dat");
    return reader.readEntry(index);
}

// The token of the folder-form book at `archive`; empty for anything else.
QString folderFormTokenOf(const QString& archive)
{
    if (!IsZipFile(archive) || GetProjectFileVersion(archive) != 2)
        return {};
    try {
        return folderFormToken(readCommentText(archive), readDescriptionEntry(archive));
    } catch (const std::exception&) {
        return {};
    }
}

// A project file that is a symbolic link is read and saved where the link points: a save
// gives the link's target the new book and leaves the link a link.
QString followLinks(const QString& fileName)
{
    QString path = QFileInfo(fileName).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    return fileName;
}

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

// Whether every file of the folder is one of the working folder's files, so that mirroring
// or deleting it loses nothing of the user's. The description a save writes there and what
// an interrupted save left count as the project's own.
bool holdsOnlyWorkingFiles(const QString& folder)
{
    const QString home = workingFolder();
    for (const QString& file : filesBelow(folder))
        if (file.compare(kDescription, Qt::CaseInsensitive) != 0
            && !StagedFolderMirror::isStagingName(QFileInfo(file).fileName())
            && !QFileInfo(QDir(home).filePath(file)).isFile())
            return false;
    return true;
}

// A folder holds the part files of a folder-form project (as the save carrying `token`
// left them).
bool holdsProjectParts(const QString& folder, const QString& description, const QString& token)
{
    QSet<QString> present;
    for (const MirroredFile& file : StagedFolderMirror::files(folder, token))
        present.insert(file.name.toLower());
    const TZTOFileArray parts = ReadProjectFileList(description, QString());
    if (!parts.empty())
        return std::all_of(parts.begin(), parts.end(), [&](const TZTOFile& part) {
            return present.contains(ToNativePath(part.FileName).toLower());
        });
    static const QRegularExpression own(
        QStringLiteral("^(\\d+\\.bmp|dates\\.dbf|dates\\.dbt|project\\.dat)$"));
    return std::all_of(present.begin(), present.end(),
        [](const QString& name) { return own.match(name).hasMatch(); });
}

// Whether "<target> Files" belongs to the project saved at `target`: the target is a
// folder-form project whose comment names the folder, or the folder beside it holding its
// parts (a project moved, copied or renamed together with its folder: the comment still
// names the old place), or the folder holds only this project's files.
bool filesFolderBelongsToProject(const QString& target, const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    if (IsZipFile(target) && GetProjectFileVersion(target) == 2) {
        const QString named
            = readCommentIni(target).text(QStringLiteral("common"), QStringLiteral("projectfiles"));
        if (!named.isEmpty() && QDir::cleanPath(ToNativePath(named)) == QDir::cleanPath(folder))
            return true;
        if (QDir::cleanPath(folder) == QDir::cleanPath(filesFolderOf(target))) {
            const QString description = wtmpFile(QStringLiteral("owner-check.dat"));
            bool own = false;
            try {
                own = SafeFileWriter::writeFile(description, readDescriptionEntry(target))
                    && holdsProjectParts(folder, description, folderFormTokenOf(target));
            } catch (const std::exception&) {
                own = false;
            }
            QFile::remove(description);
            if (own)
                return true;
        }
    }
    return holdsOnlyWorkingFiles(folder);
}

bool isThumbnailName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d+\\.bmp$"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QStringList thumbnailFiles()
{
    QStringList names;
    for (const QString& name : QDir(workingFolder()).entryList(QDir::Files))
        if (isThumbnailName(name))
            names << name;
    return names;
}

// Ends an update lock however the block is left.
struct UpdateScope {
    TFBEdit& edit;
    explicit UpdateScope(TFBEdit& e) : edit(e) { edit.BeginUpdate(); }
    ~UpdateScope() { edit.EndUpdate(); }
};

} // namespace

// ---- page counts ---------------------------------------------------------------------------

int TFBEdit::LastDoublePageIndex(int projectLayout, int pages)
{
    switch (projectLayout) {
    case 0:
        return (pages - 2) / 2 + 2;
    case 1:
        return pages / 2 + 1;
    case 2:
    case 3:
        return pages;
    default:
        return -1;
    }
}

int TFBEdit::PagesForDoublePages(int projectLayout, int doublePageCount)
{
    // the reverse of LastDoublePageIndex, so that a book of chosen double pages reads back
    // with exactly those double pages
    switch (projectLayout) {
    case 0:
        return 2 * doublePageCount - 4;
    case 1:
        return 2 * (doublePageCount - 1);
    case 2:
        return doublePageCount - 1;
    case 3:
        return doublePageCount;
    default:
        return 0;
    }
}

namespace {

std::uint8_t kindAt(int index, int last)
{
    if (index == 0)
        return dpCover;
    if (index == 1)
        return dpFirst;
    return index == last ? dpLast : dpMiddle;
}

bool layoutHasCover(int layout)
{
    return layout == 0 || layout == 2;
}

} // namespace

void TFBEdit::AddNewDoublePage(int index, std::uint8_t kind)
{
    Q_UNUSED(index);
    auto page = std::make_unique<TFBDoublePage>(this);
    TFBDoublePage* added = page.get();
    DoublePages.push_back(std::move(page));
    added->SetUp(kind);
    if (PageStrip)
        PageStrip->InsertThumb(DoublePageCount() - 1);
}

void TFBEdit::AddLoadedDoublePage(int index, std::uint8_t kind, const ini::IniFile& description)
{
    Q_UNUSED(index);
    auto page = std::make_unique<TFBDoublePage>(this);
    TFBDoublePage* added = page.get();
    DoublePages.push_back(std::move(page));
    added->Kind = kind;
    added->LoadFromProject(description);
    if (PageStrip)
        PageStrip->InsertThumb(DoublePageCount() - 1);
}

void TFBEdit::PrepareDatesTable(bool copyDates)
{
    if (!Conversion.CreateDatesTable)
        return;
    // without a registered user data folder there is no user's table to make or copy
    const QString data = VirtualPathFolder(QStringLiteral("_data")).isEmpty()
        ? QString()
        : ExpandToNativePath(QStringLiteral("{_data}"));
    const QDir dataDir(data);
    if (!data.isEmpty()
        && (!dataDir.exists(QStringLiteral("dates.dbf"))
            || !dataDir.exists(QStringLiteral("dates.dbt"))))
        Conversion.CreateDatesTable(QString());
    const QDir home(workingFolder());
    if (copyDates && !data.isEmpty())
        for (const QString& name : {QStringLiteral("dates.dbf"), QStringLiteral("dates.dbt")})
            if (dataDir.exists(name))
                CopyFileWhole(dataDir.filePath(name), home.filePath(name), CopyDurability::Plain);
    if (!home.exists(QStringLiteral("dates.dbf")) || !home.exists(QStringLiteral("dates.dbt")))
        Conversion.CreateDatesTable(QStringLiteral("{home}\\dates.dbf"));
}

// ---- new --------------------------------------------------------------------------------

bool TFBEdit::New(const TZTNewData& data)
{
    DebugLogClear();
    DebugLog(QStringLiteral("New"));
    Busy = 1;
    ErrorText.clear();
    ErrorArguments.clear();
    ScriptErrorLogged = false;
    bool result = false;
    UpdateScope update(*this);
    try {
        ProductDetails = data.ProductDetails;
        StyleName = data.Style;
        Format = data.Format;
        FormatSub = data.FormatSub;
        FormatDetails = data.Details;
        Options.Clear();
        Options.SetAsString(data.Options);
        Controls.Clear();
        Comment.clear();
        SetProductText(data.Product);
        ProductName = ProductNameOf(ProductCode);
        TemplateId.clear();
        Template.Clear();
        // the new book has no file: nothing of the previous project's saving survives
        SaveMode.clear();

        Close();
        RegisterLibraryPaths();
        SetupTextEngine(false);
        ReadBookFormat();
        int pages = data.PageCount;
        if (pages < 0 || pages > MaxPageCount)
            throw std::runtime_error("page count out of range");
        LoadStyle(StyleName, pages);
        ReadResolutionThresholds();
        RunCommonScript();
        PrepareDatesTable(data.CopyDates);

        const int layout = BookFormat.ProjectLayout;
        const int last = LastDoublePageIndex(layout, pages);
        for (int i = layoutHasCover(layout) ? 0 : 1; i <= last; ++i) {
            AddNewDoublePage(i, kindAt(i, last));
            if (OnProgress)
                NotifyProgress(int(std::nearbyint((i + 1) * 100.0 / (last + 1))));
        }
        result = true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("New: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        DebugLog(QStringLiteral("New: failed"));
    }
    if (!result)
        Close();
    NoBook = !result;
    FileName.clear();
    Version = 0;
    if (result) {
        BuildImageList();
        SetTool(WorkspaceTool::Select);
        Navigate(0, true);
        // a new book is modified until it is saved, and untouched until its first change
        SetModified(true, ChangeFlag::All, -1);
        Untouched = true;
    }
    Busy = 0;
    return result;
}

// ---- open -----------------------------------------------------------------------------

bool TFBEdit::LoadFromArchive(const QString& fileName)
{
    DebugLog(QStringLiteral("Load: LoadFromArchive"));
    try {
        zip::ZipArchiveReader reader(fileName);
        reader.setPassword(ArchivePassword());
        if (reader.entries().size() > kMaxArchiveEntries) {
            DebugLog(QStringLiteral("Load: %1 entries, more than any book has")
                         .arg(reader.entries().size()));
            return false;
        }
        // The extraction stops every entry at its declared size, so the declared sizes
        // (each rounded up to a whole block) are what the disk must have room for.
        qint64 total = 0;
        qint64 needed = 0;
        for (const zip::ZipEntry& entry : reader.entries())
            if (!entry.isDirectory) {
                total += entry.size;
                needed += (entry.size / kFileBlockSize + 1) * kFileBlockSize;
            }
        const qint64 free = GetDriveFreeSpace(workingFolder());
        if (free >= 0 && needed > free) {
            DebugLog(QStringLiteral("Load: %1 bytes to extract, %2 free").arg(needed).arg(free));
            return false;
        }
        ZipProgress(4, total);
        double before = 0;
        // the working folder is made again from the archive whenever it is lost: nothing
        // in it is forced to the disk
        reader.extractAll(
            workingFolder(),
            [&](double fraction) {
                const qint64 step = qint64((fraction - before) * double(total));
                before = fraction;
                return ZipProgress(1, step);
            },
            zip::ExtractDurability::Scratch);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Load: ") + QString::fromUtf8(e.what()));
        return false;
    }
    // a save's own file that an earlier version packed into the book is no part of it
    for (const QString& file : filesBelow(workingFolder()))
        if (StagedFolderMirror::isStagingName(QFileInfo(file).fileName()))
            RemoveFile(workingFile(file));
    return QFileInfo(workingFile(kDescription)).isFile();
}

bool TFBEdit::LoadFromVersion2(const QString& fileName)
{
    DebugLog(QStringLiteral("Load: LoadFromVersion2"));
    const QString description = wtmpFile(kDescription);
    QString token;
    try {
        const QByteArray bytes = readDescriptionEntry(fileName);
        if (!SafeFileWriter::writeFile(description, bytes))
            return false;
        // which of the files folder's versions this archive describes
        token = folderFormToken(readCommentText(fileName), bytes);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Load: ") + QString::fromUtf8(e.what()));
        return false;
    }
    const QString base = withoutExtension(fileName);
    QString folder = base + QStringLiteral(" Files");
    if (!QFileInfo(folder).isDir()) {
        // Other folders are only read, and only when they hold this project's parts: the
        // comment's folder is a path from another computer, perhaps one of the user's own.
        folder.clear();
        const QString named = readCommentIni(fileName).text(
            QStringLiteral("common"), QStringLiteral("projectfiles"));
        for (const QString& candidate : {base, named.isEmpty() ? QString() : ToNativePath(named)})
            if (!candidate.isEmpty() && QFileInfo(candidate).isDir()
                && holdsProjectParts(candidate, description, token)) {
                folder = candidate;
                break;
            }
    }
    if (folder.isEmpty())
        return false;
    const std::vector<MirroredFile> files = StagedFolderMirror::files(folder, token);
    const QDir home(workingFolder());
    ZipProgress(4, qint64(files.size()));
    for (const MirroredFile& file : files) {
        const QString target = home.filePath(file.name);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())
            || !CopyFileWhole(file.path, target, CopyDurability::Plain) || !ZipProgress(1, 1))
            return false;
    }
    return !Cancelled;
}

bool TFBEdit::Load(const QString& fileName)
{
    DebugLogClear();
    DebugLog(QStringLiteral("Load: \t") + fileName);
    SetCancel(false);
    ErrorText.clear();
    ErrorArguments.clear();
    ScriptErrorLogged = false;
    Busy = 2;
    bool result = false;
    QString description;
    UpdateScope update(*this);
    // Every object asks the working folder for its files as it loads, and the load writes
    // into it all along: one listing, kept by the writers' notes, answers them all.
    const FolderListingHold listing(workingFolder());
    try {
        Close();
        // taken before the first byte is read: a save by another copy from here on shows
        const QString opened = followLinks(fileName);
        const QByteArray openedFingerprint = bookFingerprintOf(opened);
        const int version = GetProjectFileVersion(fileName);
        bool extracted = false;
        switch (version) {
        case 1:
        case 100:
            extracted = LoadFromArchive(fileName) && Conversion.UpgradeOldProject
                && Conversion.UpgradeOldProject(workingFolder());
            description = workingFile(kDescription);
            break;
        case 2:
            // the files folder lies beside the file a link points to, where its saves put it
            extracted = LoadFromVersion2(followLinks(fileName));
            description = wtmpFile(kDescription);
            break;
        case 3:
        case 101:
            extracted = LoadFromArchive(fileName);
            description = workingFile(kDescription);
            break;
        default:
            DebugLog(QStringLiteral("Load: archive version %1 refused").arg(version));
            break;
        }
        if (!extracted)
            Cancelled = true;
        if (!Cancelled) {
            const ini::IniFile comment = readCommentIni(fileName);
            Comment = comment.text(QStringLiteral("common"), QStringLiteral("comment"));
            FileName = fileName;
            bookOnDiskPath_ = opened;
            bookOnDisk_ = openedFingerprint;
            bool ok = false;
            Version = comment.text(QStringLiteral("common"), QStringLiteral("version")).toInt(&ok);
            if (!ok)
                Version = 2;
            // only the opened file decides how it is saved again
            SaveMode = Version == 3 ? QStringLiteral("ver2a") : QString();

            if (Conversion.ApplyCompatibilityRules)
                Conversion.ApplyCompatibilityRules(description);
            if (Conversion.ConvertProjectFormat
                && ReadConfigValue(QStringLiteral("formatconvert")) == QLatin1String("1"))
                Conversion.ConvertProjectFormat(description);

            ini::IniFile file(AnsiIniCodePage());
            if (file.load(description) != ini::IniLoadResult::Loaded)
                throw std::runtime_error("project.dat cannot be read");
            const QString common = QStringLiteral("common");
            CoverTemplate = file.text(common, QStringLiteral("cover"));
            if (!file.hasKey(common, QStringLiteral("cover"))) {
                const QStringList sections = file.sectionNames();
                CoverTemplate = sections.size() > 1 ? file.text(sections[1], QStringLiteral("data"))
                                                    : QString();
            }
            SetProductText(file.text(common, QStringLiteral("product"), QStringLiteral("00")));
            ProductDetails = file.text(common, QStringLiteral("product_details"));
            PrinterResolution = GetToken(
                1, file.text(common, QStringLiteral("printer"), QStringLiteral("300")), u';')
                                    .trimmed()
                                    .toInt();
            if (PrinterResolution <= 0)
                PrinterResolution = 300;
            ProductName = ProductNameOf(ProductCode);
            StyleName = file.text(common, QStringLiteral("style"), QStringLiteral("default"));
            Format = file.text(common, QStringLiteral("format")).trimmed().toInt();
            FormatSub = file.text(common, QStringLiteral("formatsub")).trimmed().toInt();
            FormatDetails = file.hasKey(common, QStringLiteral("formatstr"))
                ? QString::fromUtf8(file.utf8Value(common, QStringLiteral("formatstr")))
                : file.text(common, QStringLiteral("format_details"));
            Options.Clear();
            Options.LoadFromIni(file, QStringLiteral("options"));
            Template.Clear();
            Template.LoadFromIni(file, QStringLiteral("template"));
            Controls.Clear();
            Controls.LoadFromIni(file, QStringLiteral("controls"));
            TemplateId = file.text(QStringLiteral("template"), QStringLiteral("id"));

            RegisterLibraryPaths();
            SetupTextEngine(true);
            ReadBookFormat();
            int styleDefault = 0;
            LoadStyle(StyleName, styleDefault);
            bool pagesOk = false;
            const int pages = file.text(common, QStringLiteral("pages"), QStringLiteral("0"))
                                  .trimmed()
                                  .toInt(&pagesOk);
            // Only the program's own limit: a book may have more pages than its style's
            // list offers now (the library was updated, or double pages were inserted),
            // and a book that was saved must open again.
            if (!pagesOk || pages < 0 || pages > MaxPageCount)
                throw std::runtime_error("page count out of range");
            ReadResolutionThresholds();
            RunCommonScript();

            const int layout = BookFormat.ProjectLayout;
            const int last = LastDoublePageIndex(layout, pages);
            for (int i = layoutHasCover(layout) ? 0 : 1; i <= last; ++i) {
                AddLoadedDoublePage(i, kindAt(i, last), file);
                if (!Cancelled && OnProgress)
                    NotifyProgress(int(std::nearbyint(50 + (i + 1) * 50.0 / (last + 1))));
            }
            result = !Cancelled;
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Load: ") + QString::fromUtf8(e.what()));
        result = false;
    } catch (...) {
        result = false;
    }
    RemoveFile(workingFile(kDescription));
    QFile::remove(wtmpFile(kDescription));
    NoBook = !result;
    if (result) {
        // what the opened book lacks may stay missing; nothing else may go missing
        AcceptMissingContentFiles();
        BuildImageList();
        SetTool(WorkspaceTool::Select);
        Navigate(0, true);
        SetModified(false, ChangeFlag::All, -1);
    } else {
        Close();
        FileName.clear();
        Comment.clear();
        Version = 0;
    }
    Busy = 0;
    return result;
}

// ---- save -----------------------------------------------------------------------------

QString TFBEdit::ArchiveCommentText(
    int version, const QString& archive, const QString& comment) const
{
    QStringList lines{QStringLiteral("[common]"), QStringLiteral("version=%1").arg(version),
        QStringLiteral("product=") + commentValue(ProductName),
        QStringLiteral("format_details=") + commentValue(FormatDetails),
        QStringLiteral("formatstr=") + commentValue(QString::fromLatin1(FormatDetails.toUtf8())),
        QStringLiteral("pages=%1").arg(GetPageCount()),
        QStringLiteral("changed=")
            + QString::number(DateTimeToDayNumber(QDateTime::currentDateTime()), 'f', 8),
        QStringLiteral("comment=") + commentValue(comment)};
    if (version == 2)
        lines << QStringLiteral("projectfiles=") + commentValue(filesFolderOf(archive));
    const QString text = lines.join(QStringLiteral("\r\n"));
    if (PC1EncryptW(text, ArchiveCommentKey).size() > kMaxArchiveComment)
        return {};
    return text;
}

namespace {

bool commentReadsBack(const QString& archive, const QString& text)
{
    try {
        const QByteArray back = zip::readArchiveComment(archive).value_or(QByteArray());
        return PC1DecryptW(back, ArchiveCommentKey) == text;
    } catch (...) {
        return false;
    }
}

// Enciphers the comment lines into an archive and reads them back.
bool storeArchiveComment(const QString& archive, const QString& text)
{
    try {
        return SetZipComment(archive, QString::fromLatin1(PC1EncryptW(text, ArchiveCommentKey)))
            && commentReadsBack(archive, text);
    } catch (...) {
        return false;
    }
}

} // namespace

bool TFBEdit::WriteArchiveComment(
    int version, const QString& archive, const QString& comment, const QString& projectFile)
{
    try {
        const QString text
            = ArchiveCommentText(version, projectFile.isEmpty() ? archive : projectFile, comment);
        if (text.isEmpty()) {
            ErrorText = QStringLiteral("MsgCommentTooLong");
            DebugLog(QStringLiteral("Save: the comment is too long"));
            return false;
        }
        return storeArchiveComment(archive, text);
    } catch (...) {
        return false;
    }
}

namespace {

// The mark a save keeps beside the book while its hidden archive is there, named after it
// (".Book.bri.<id>.saving" is marked by ".Book.bri.<id>.live"): a save through another
// mount, which the book's lock does not reach, then leaves that archive alone, and what a
// killed save left goes once its mark shows it ended.
class SavingMark {
public:
    explicit SavingMark(const QString& path) : m_path(QFile::encodeName(path))
    {
        // Written whole under a name of its own and linked into place (as exclusively as a
        // create): a save killed between a create and its write would leave an empty mark that
        // no later save can prove ended.
        const QByteArray writing
            = m_path + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const int fd = ::open(
            writing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const QByteArray text = LiveMarkText();
        if (::write(fd, text.constData(), size_t(text.size())) == text.size()
            && ::link(writing.constData(), m_path.constData()) == 0) {
            m_fd = fd;
            RefreshLiveMark(m_fd);
        } else {
            ::close(fd);
        }
        ::unlink(writing.constData());
    }
    ~SavingMark()
    {
        if (m_fd < 0)
            return;
        StopRefreshingLiveMark(m_fd);
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    SavingMark(const SavingMark&) = delete;
    SavingMark& operator=(const SavingMark&) = delete;

    // The mark of the save that wrote `name` beside `target` (empty for no save's name).
    static QString of(const QFileInfo& target, const QString& name)
    {
        const QString prefix = u'.' + target.fileName() + u'.';
        const qsizetype end = name.indexOf(u'.', prefix.size());
        if (!name.startsWith(prefix) || end <= prefix.size())
            return {};
        return target.dir().filePath(name.left(end) + QStringLiteral(".live"));
    }
    // Whether the save that wrote `name` beside `target` still runs.
    static bool runs(const QFileInfo& target, const QString& name)
    {
        const QString mark = of(target, name);
        return !mark.isEmpty() && !LiveMarkHasEnded(mark, StagedFolderMirror::StaleSeconds);
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Writes an archive of this program under a hidden name beside the target, checks it,
// makes it durable and renames it over the target last: until then the old file stays as
// it was, and a crash leaves either the old or the new archive.
// `placed`, where given, gets the fingerprint of the file once it is in the target's place.
// `replaces`, where given, is what the save found at the target when it started: the
// archive replaces only that, and the save stops to ask where the target is another book.
bool writeArchiveAtomically(TFBEdit& edit, const QString& target,
    const std::function<void(zip::ZipArchiveWriter&)>& fill,
    const std::function<bool(const QString& archive)>& check, QByteArray* placed = nullptr,
    const TFBEdit::SwitchExpectation* replaces = nullptr)
{
    const QFileInfo info(target);
    // what a save of this file that was killed half-way left behind, known by the rule every
    // save's own names follow (an earlier version's names carried 8 digits); a running one
    // keeps its mark, since the book's lock does not reach a save through another mount
    const QString prefix = u'.' + info.fileName() + u'.';
    static const QRegularExpression earlier(
        QStringLiteral("^[0-9a-f]{8}\\.(saving(\\..*)?|live)$"));
    for (const QString& name :
        QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString rest = name.mid(prefix.size());
        const QString token = StagedFolderMirror::tokenOf(name);
        const bool saveOwn = name.startsWith(prefix)
            && ((!token.isEmpty()
                    && (rest.startsWith(token + QStringLiteral(".saving"))
                        || rest.startsWith(token + QStringLiteral(".live"))))
                || earlier.match(rest).hasMatch());
        if (saveOwn && !SavingMark::runs(info, name))
            QFile::remove(QDir(info.absolutePath()).filePath(name));
    }
    const QString hidden = QDir(info.absolutePath())
                               .filePath(prefix
                                   + QString::number(QRandomGenerator::global()->generate64(), 16)
                                         .rightJustified(16, u'0')
                                   + QStringLiteral(".saving"));
    // made before the archive, so that no save finds the archive without it
    const SavingMark mark(SavingMark::of(info, QFileInfo(hidden).fileName()));
    bool ok = false;
    try {
        {
            zip::ZipArchiveWriter writer(hidden);
            writer.setPassword(ArchivePassword());
            fill(writer);
            double before = 0;
            edit.ZipProgress(4, 1000);
            writer.close([&](double fraction) {
                const qint64 step = qint64((fraction - before) * 1000);
                before = fraction;
                return edit.ZipProgress(1, step);
            });
        }
        edit.ZipProgress(2, 0);
        ok = (!check || check(hidden)) && syncPath(hidden, O_RDONLY);
        // read before the rename, which moves these very bytes: afterwards the name may
        // already be another save's
        const QByteArray fingerprint
            = ok && (placed || replaces) ? bookFingerprintOf(hidden) : QByteArray();
        // The book is looked at once more after the long part of the save, right before the
        // switch: another copy may have saved it meanwhile through a mount the book's lock
        // does not reach (another computer on the share). The claim keeps two saves that
        // both found it unchanged from both replacing it.
        std::optional<ReplaceClaim> claim;
        if (ok && replaces) {
            claim.emplace(target, replaces->found);
            ok = claim->state() != ReplaceClaim::State::Taken
                && !changedSince(edit, target, *replaces);
            if (claim->state() == ReplaceClaim::State::Taken) {
                DebugLog(QStringLiteral("Save: another save is replacing \"%1\"").arg(target));
                stopForChangedBook(edit, target, replaces->shownName, BookOnDisk{});
            }
        }
        if (ok) {
            ok = edit.RenameFile ? edit.RenameFile(hidden, target)
                                 : ::rename(QFile::encodeName(hidden).constData(),
                                       QFile::encodeName(target).constData())
                    == 0;
            if (!ok)
                NoteWriteFailure(errno, target);
            if (ok && placed)
                *placed = fingerprint;
            if (ok)
                syncPath(info.absolutePath(), O_RDONLY | O_DIRECTORY);
            claim.reset();
            // what saves killed while they held a claim left on the versions before
            if (ok && replaces)
                ReplaceClaim::removeEndedClaims(target, fingerprint);
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Save: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    if (!ok) {
        // the person knows the book's name, not the hidden one it was written under
        if (const WriteFailure latest = LatestWriteFailure(); latest.FileName == hidden)
            NoteWriteFailure(WriteFailure{latest.Cause, target});
        QFile::remove(hidden);
        // A save that failed while another copy replaced the book (whose save may have
        // taken what this one wrote) asks as well: their book is there now.
        if (replaces && edit.ErrorText.isEmpty())
            changedSince(edit, target, *replaces);
    }
    return ok;
}

} // namespace

bool TFBEdit::SaveArchive(const QString& fileName, const QString& comment)
{
    const QString filesFolder = filesFolderOf(fileName);
    // decided before the target changes: its comment tells whose folder it is
    const bool ownFilesFolder = filesFolderBelongsToProject(fileName, filesFolder);
    if (!WriteProjectDat(QString(), 2))
        return false;
    const QString text = ArchiveCommentText(3, fileName, comment);
    if (text.isEmpty()) {
        ErrorText = QStringLiteral("MsgCommentTooLong");
        DebugLog(QStringLiteral("Save: the comment is too long"));
        return false;
    }
    const QString home = workingFolder();
    ReportMissingParts();
    // the comment goes in as the archive is written, not by a second copy of it afterwards
    struct stat written {};
    const bool ok = writeArchiveAtomically(
        *this, fileName,
        [&](zip::ZipArchiveWriter& writer) {
            writer.addFolderTree(home);
            writer.setComment(PC1EncryptW(text, ArchiveCommentKey));
        },
        [&](const QString& archive) {
            return commentReadsBack(archive, text) && CheckArchiveContents(home, archive)
                && ::stat(QFile::encodeName(archive).constData(), &written) == 0;
        },
        &writtenBook_, switchReplaces_ ? &*switchReplaces_ : nullptr);
    // The old folder form's files go, unless another copy has saved the book in the folder
    // form since (the file is no longer this archive) or is saving it now.
    struct stat now {};
    if (ok && ownFilesFolder && ::stat(QFile::encodeName(fileName).constData(), &now) == 0
        && now.st_ino == written.st_ino && now.st_dev == written.st_dev
        && !StagedFolderMirror::hasRunningSave(filesFolder))
        DeleteFolderTree(filesFolder);
    return ok;
}

void TFBEdit::ReportMissingParts()
{
    // A book may name parts it does not have (a photo file lost before the book was
    // saved, a data file from another computer): it is saved without them, and each is
    // written to the log once while the book is open, not on every save.
    for (const TZTOFile& part : ReadProjectFileList(workingFile(kDescription), workingFolder())) {
        if (!part.Missing)
            continue;
        const QString name = QFileInfo(ExpandToNativePath(part.FileName)).fileName();
        if (reportedMissingParts_.contains(name))
            continue;
        reportedMissingParts_.insert(name);
        static const char* const kinds[] = {"img", "txt", "spi"};
        DebugLog(QStringLiteral("Save: the %1 object %2 has no part file \"%3\"; saved without it")
                     .arg(QLatin1String(kinds[std::min<int>(part.Kind, 2)]),
                         QFileInfo(name).completeBaseName(), name));
    }
}

// The folder form keeps the description in the archive and the part files in "<name> Files"
// (Linux has no hidden attribute: the folder keeps the name the comment gives it). Either
// book stays whole at every moment: the new and changed files go into the folder first,
// under names the old book does not use, then the archive is replaced in one rename, and
// only then do the staged files take their names and the old book's own files go.
bool TFBEdit::SaveVersion2(const QString& fileName, const QString& comment)
{
    const QString filesFolder = filesFolderOf(fileName);
    const bool folderExisted = QFileInfo::exists(filesFolder);
    if (folderExisted && !filesFolderBelongsToProject(fileName, filesFolder)) {
        DebugLog(QStringLiteral("Save: \"%1\" is not this project's folder").arg(filesFolder));
        ErrorText = QStringLiteral("MsgSaveError");
        return false;
    }
    // an interrupted save of the book at the target is finished first, so that the folder
    // holds exactly the book the target describes; what it clears away belongs to saves
    // that have ended (a lock does not reach every save: two mounts of one share)
    if (folderExisted && !StagedFolderMirror::complete(filesFolder, folderFormTokenOf(fileName))) {
        DebugLog(QStringLiteral("Save: \"%1\" cannot be brought up to date").arg(filesFolder));
        return false;
    }
    if (!WriteProjectDat(QString(), 2))
        return false;
    const QString text = ArchiveCommentText(2, fileName, comment);
    if (text.isEmpty()) {
        ErrorText = QStringLiteral("MsgCommentTooLong");
        DebugLog(QStringLiteral("Save: the comment is too long"));
        return false;
    }
    const QString home = workingFolder();
    QByteArray description;
    {
        QFile file(QDir(home).filePath(kDescription));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        description = file.readAll();
    }
    StagedFolderMirror mirror(home, filesFolder, folderFormToken(text, description));
    ZipProgress(4, 100);
    int before = 0;
    bool ok = mirror.stage([&](int percent) {
        const bool go = ZipProgress(1, percent - before);
        before = percent;
        return go;
    });
    // the archive this save puts in place, told by its file: a later save's replaces it
    struct stat written {};
    ok = ok
        && writeArchiveAtomically(
            *this, fileName,
            [&](zip::ZipArchiveWriter& writer) {
                writer.addFile(QDir(home).filePath(kDescription), kDescription,
                    zip::EntryCompression::Deflate);
                for (const QString& name : thumbnailFiles())
                    writer.addFile(QDir(home).filePath(name), name, zip::EntryCompression::Deflate);
                writer.setComment(PC1EncryptW(text, ArchiveCommentKey));
            },
            [&](const QString& archive) {
                // the description goes in place only once every file it names is seen there
                return commentReadsBack(archive, text) && mirror.verify()
                    && ::stat(QFile::encodeName(archive).constData(), &written) == 0;
            },
            &writtenBook_, switchReplaces_ ? &*switchReplaces_ : nullptr);
    if (!ok) {
        mirror.discard();
        // the folder this save made goes again, unless another save is writing into it
        if (!folderExisted && !StagedFolderMirror::hasRunningSave(filesFolder))
            DeleteFolderTree(filesFolder);
        return false;
    }
    const auto stillTheBook = [&] {
        struct stat now {};
        return ::stat(QFile::encodeName(fileName).constData(), &now) == 0
            && now.st_ino == written.st_ino && now.st_dev == written.st_dev;
    };
    // "Saved" only once every file the new book names has been read back in its place: a
    // commit that could not prove or put one back leaves a book that lacks it (the folder's
    // list still names the rest for an open, and the next save finishes the step).
    if (!mirror.commit(stillTheBook)) {
        // The new book is in place and opens whole (its list names where each file is): the
        // person is told that it was saved, and which step did not end and why.
        const StagedFolderMirror::Failure failure = mirror.failure();
        const QString cause = QString::fromLocal8Bit(std::strerror(failure.error));
        DebugLog(QStringLiteral("Save: \"%1\" is finished at the next save (\"%2\": %3)")
                     .arg(filesFolder, failure.file, cause));
        ErrorText = QStringLiteral("MsgSaveNotFinished");
        ErrorArguments
            = {ShownLeftToRight(QDir::toNativeSeparators(QDir(filesFolder).filePath(failure.file))),
                cause};
        return false;
    }
    return true;
}

void TFBEdit::ReportWriteFailure(const QString& fileName)
{
    DebugLog(QStringLiteral("\"%1\" could not be written; kept for the next save").arg(fileName));
    // the writer noted why a moment ago; a write that noted nothing is judged by its folder
    const WriteFailure latest = LatestWriteFailure();
    LastWriteFailure = QDir::cleanPath(latest.FileName) == QDir::cleanPath(fileName)
        ? latest
        : WriteFailure{WriteFailureCauseOf(0, fileName), fileName};
    if (WriteFailed)
        WriteFailed(QStringLiteral("MsgEditNotWritten"));
}

bool TFBEdit::WriteUnwrittenFiles()
{
    bool ok = true;
    for (const auto& d : DoublePages)
        for (int side = 0; side < 2; ++side)
            for (const auto& keys : d->Page(side)->Objects)
                ok = keys->WriteUnwrittenFiles() && ok;
    return ok;
}

namespace {

// How the user knows the object: the file its photo or clip-art came from, else the lost
// file's own name.
QString objectShownName(const TFBObjectIni& keys, const QString& lostFile)
{
    QString source = keys.GetValueUtf8("source");
    source = source.mid(source.lastIndexOf(u'|') + 1);
    source = source.mid(std::max(source.lastIndexOf(u'\\'), source.lastIndexOf(u'/')) + 1);
    return source.isEmpty() ? QFileInfo(lostFile).fileName() : source;
}

} // namespace

bool TFBEdit::CheckContentFiles()
{
    for (const auto& d : DoublePages)
        for (int side = 0; side < 2; ++side)
            for (const auto& keys : d->Page(side)->Objects) {
                const QStringList lost = keys->LostContentFiles();
                if (lost.isEmpty())
                    continue;
                DebugLog(QStringLiteral("Save: the %1 object %2 lost its file \"%3\"")
                             .arg(keys->KindCode(), keys->Id, lost.first()));
                ErrorText = QStringLiteral("MsgSaveFileMissing");
                ErrorArguments = {objectShownName(*keys, lost.first())};
                return false;
            }
    return true;
}

void TFBEdit::AcceptMissingContentFiles()
{
    missingFromBook_.clear();
    for (const QString& file : missingContentFiles())
        missingFromBook_.insert(file);
}

QSet<QString> TFBEdit::missingContentFiles() const
{
    QSet<QString> missing;
    for (const auto& d : DoublePages)
        for (int side = 0; side < 2; ++side)
            for (const auto& keys : d->Page(side)->Objects)
                for (const QString& file : keys->MissingContentFiles())
                    missing.insert(file);
    return missing;
}

void TFBEdit::AcceptMissingContentFiles(const TFBObjectIni& keys)
{
    for (const QString& file : keys.MissingContentFiles())
        missingFromBook_.insert(file);
}

bool TFBEdit::Save(const QString& fileName, const QString& mode, const QString& comment)
{
    DebugLog(QStringLiteral("Save: \t") + fileName + QStringLiteral(" | ") + mode);
    const bool exportMode = mode.contains(QLatin1String("export"), Qt::CaseInsensitive);
    const bool archiveForm = mode.contains(QLatin1String("ver2a"), Qt::CaseInsensitive);
    const bool wasModified = Modified;
    Busy = 3;
    SetCancel(false);
    ErrorText.clear();
    ErrorArguments.clear();
    const WriteFailureWatch failures;
    bool ok = false;
    {
        UpdateScope update(*this);
        try {
            const QString target = followLinks(fileName);
            const bool replaceChanged = std::exchange(ReplaceChangedBook, false);
            writtenBook_.clear();
            // Two copies of the program, or two users of a shared folder, saving this book
            // at once take turns: the second waits, and the shell shows why and offers
            // Cancel while it does.
            const SaveLock lock(saveLockFile(target), kSaveLockWait, [this] {
                if (OnWaitForSave)
                    OnWaitForSave();
                return !Cancelled;
            });
            // what the switch may replace: the book as this save finds it now
            const BookOnDisk onDisk = exportMode || lock.state() == SaveLock::State::Busy
                ? BookOnDisk{}
                : readBookOnDisk(target);
            if (lock.state() == SaveLock::State::Busy) {
                DebugLog(QStringLiteral("Save: another save of \"%1\" is running").arg(target));
                ErrorText = Cancelled ? QStringLiteral("MsgSaveCancelled")
                                      : QStringLiteral("MsgSaveBusy");
            } else if (!exportMode && !replaceChanged && target == bookOnDiskPath_
                && onDisk.state != BookOnDisk::State::Absent
                && (onDisk.state == BookOnDisk::State::Unreadable
                    || onDisk.fingerprint != bookOnDisk_)) {
                // Another copy or user saved the book since this copy opened or saved it:
                // replacing it unasked would lose their work. Asked under the lock, so that
                // a save it waited for counts. A book that is there and cannot be read (a
                // user who saved it for themselves, a failing disk) cannot be told unchanged
                // and is asked about too, saying why.
                stopForChangedBook(*this, target, fileName, onDisk);
            } else {
                // The lock does not reach every other save (two mounts of a share), and a
                // save takes seconds there: the switch replaces only the book found now.
                if (!exportMode)
                    switchReplaces_ = SwitchExpectation{foundOnDisk(onDisk), fileName};
                if (lock.state() == SaveLock::State::Unlockable)
                    DebugLog(QStringLiteral("Save: no lock beside \"%1\"").arg(target));
                // an edit made while the disk was full goes into the book now, or the save
                // fails
                ok = WriteUnwrittenFiles() && CheckContentFiles()
                    && (archiveForm ? SaveArchive(target, comment) : SaveVersion2(target, comment));
                // Whatever came after, the file in the book's place is this copy's from
                // the rename on: the next save must not take it for another's.
                if (!exportMode && !writtenBook_.isEmpty()) {
                    bookOnDiskPath_ = target;
                    bookOnDisk_ = writtenBook_;
                }
            }
            // The saved book lacks only files it lacked before (nothing else passed the
            // check); one back in the working folder since is in it now, and losing it
            // again would lose it from the book.
            if (ok && !exportMode)
                missingFromBook_.intersect(missingContentFiles());
            // A save that put its book in place and failed at a later step has saved it all
            // the same: the book at that name is this one from now on.
            if ((ok || ErrorText == QLatin1String("MsgSaveNotFinished")) && !exportMode) {
                Comment = comment;
                FileName = fileName;
                SaveMode = mode;
                Version = archiveForm ? 3 : 2;
            }
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Save: ") + QString::fromUtf8(e.what()));
            ok = false;
        } catch (...) {
            ok = false;
        }
        switchReplaces_.reset();
        RemoveFile(workingFile(kDescription));
    }
    if (!ok && ErrorText.isEmpty())
        ErrorText = QStringLiteral("MsgSaveError");
    // a book in place says what failed after it in its own words
    LastWriteFailure = ok || ErrorText == QLatin1String("MsgSaveNotFinished") ? WriteFailure()
                                                                              : failures.Failure();
    // an export leaves the project's own file as it was: if that was stale, it still is
    SetModified(exportMode ? wasModified : !ok, ChangeFlag::All, -1);
    Busy = 0;
    return ok;
}

bool TFBEdit::WriteProjectDat(const QString& target, int mode, const std::vector<int>* list)
{
    try {
        ini::IniFile file(AnsiIniCodePage());
        const QString common = QStringLiteral("common");
        const QStringList texts{ProductDetails, FormatDetails, StyleName, CoverTemplate,
            Options.GetAsString(), Controls.GetAsString(), Template.GetAsString(), TemplateId};
        for (const QString& text : texts)
            if (FromAnsi(ToAnsi(text)) != text) {
                file.setEncoding(ini::IniEncoding::Utf16LittleEndian);
                break;
            }
        const int pages = list ? PagesForDoublePages(BookFormat.ProjectLayout, int(list->size()))
                               : GetPageCount();
        file.setText(common, QStringLiteral("version"), QStringLiteral("3"));
        if (file.encoding() != ini::IniEncoding::Ansi)
            file.markUtf8ValuesAsStored();
        file.setText(common, QStringLiteral("createdwith"),
            ReadUserIniString(common, QStringLiteral("application")) + u' '
                + ReadUserIniString(common, QStringLiteral("version")));
        file.setText(common, QStringLiteral("product"), GetProductText());
        file.setText(common, QStringLiteral("product_details"), ProductDetails);
        file.setText(common, QStringLiteral("format"), QString::number(Format));
        file.setText(common, QStringLiteral("formatsub"), QString::number(FormatSub));
        file.setText(common, QStringLiteral("format_details"), FormatDetails);
        file.setUtf8Value(common, QStringLiteral("formatstr"), FormatDetails.toUtf8());
        file.setText(common, QStringLiteral("style"), StyleName);
        file.setText(common, QStringLiteral("pages"), QString::number(pages));
        file.setText(
            common, QStringLiteral("projectlayout"), QString::number(BookFormat.ProjectLayout));
        file.setText(common, QStringLiteral("cover"), CoverTemplate);
        const TReferencePrinter& printer = ReferencePrinter();
        file.setText(common, QStringLiteral("printer"),
            QStringLiteral("%1;%2")
                .arg(printer.resolution > 0 ? printer.resolution : PrinterResolution)
                .arg(printer.name));
        Options.SaveToIni(file, QStringLiteral("options"));
        Controls.SaveToIni(file, QStringLiteral("controls"));
        Template.SaveToIni(file, QStringLiteral("template"));
        file.setText(QStringLiteral("template"), QStringLiteral("id"), TemplateId);
        for (const QString& name : thumbnailFiles())
            RemoveFile(workingFile(name));
        if (list) {
            int number = 0;
            for (int index : *list)
                if (index >= 0 && index < DoublePageCount())
                    DoublePages[std::size_t(index)]->SaveToProject(file, number++);
        } else {
            for (const auto& page : DoublePages)
                page->SaveToProject(file);
        }
        switch (mode) {
        case 1:
            return file.save(target);
        case 2:
            return file.save(workingFile(kDescription));
        case 0: {
            const QString folder = CreateUniqueTempFolder(QStringLiteral("albumen"));
            if (folder.isEmpty())
                return false;
            const QString written = QDir(folder).filePath(kDescription);
            const QString home = workingFolder();
            const bool ok = file.save(written)
                && writeArchiveAtomically(*this, target,
                    [&](zip::ZipArchiveWriter& writer) {
                        writer.addFile(written, kDescription, zip::EntryCompression::Deflate);
                        for (const QString& name : thumbnailFiles())
                            writer.addFile(
                                QDir(home).filePath(name), name, zip::EntryCompression::Deflate);
                    },
                    {});
            DeleteFolderTree(folder);
            return ok;
        }
        default:
            return false;
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("WriteProjectDat: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TFBEdit::ZipProgress(int kind, qint64 value)
{
    if (Cancelled)
        return false;
    switch (kind) {
    case 4:
        zipTotal_ = value;
        zipDone_ = 0;
        if (OnProgress)
            NotifyProgress(0);
        break;
    case 1:
        zipDone_ += value;
        if (OnProgress && zipTotal_ > 0)
            NotifyProgress(int(
                std::nearbyint(double(zipDone_) / double(zipTotal_) * (Busy == 2 ? 80.0 : 100.0))));
        break;
    case 2:
        if (OnProgress && Busy == 3)
            NotifyProgress(100);
        break;
    default:
        break;
    }
    return !Cancelled;
}

// ---- close ------------------------------------------------------------------------------

void TFBEdit::Close()
{
    try {
        UpdateScope update(*this);
        NoBook = true;
        ClearSelection();
        SelectionMemo = {};
        Template.Clear();
        Controls.Clear();
        if (PageStrip)
            for (int i = DoublePageCount() - 1; i >= 0; --i)
                PageStrip->DeleteThumb(i);
        // the key stores free their layers on the view
        DoublePages.clear();
        CurrentIndex = -1;
        GuiLayers().Clear();
        // A layer of another display mode is not its key store's and would go on reading a
        // key store that is gone: on this view it goes, elsewhere it forgets the book.
        const ImageView* view = View();
        for (TFBLayoutObject* layer : QSet<TFBLayoutObject*>(liveLayers_)) {
            if (view && layer->Collection() == &view->Layers()) {
                delete layer;
                continue;
            }
            layer->BookGone();
            LayerGone(layer);
        }
        UndoNesting = 0;
        UndoState = 0;
        reportedMissingParts_.clear();
        bookOnDiskPath_.clear();
        bookOnDisk_.clear();
        missingFromBook_.clear();
        if (!PreviewCopy) {
            ClearFolder(workingFolder());
            QDir(ExpandToNativePath(QStringLiteral("{wtmp}\\undo"))).removeRecursively();
            QDir(ExpandToNativePath(QStringLiteral("{wtmp}\\redo"))).removeRecursively();
        }
    } catch (...) {
    }
}

} // namespace albumen
