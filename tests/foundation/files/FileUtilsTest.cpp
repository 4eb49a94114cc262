/*
 * Checks the file helpers of the albumen namespace against real files and a few of its text
 * helpers against literal strings. A typical test builds a small tree in a QTemporaryDir with
 * writeFile and symlinkTo, calls a helper, then reads the disk back, so side effects count as much
 * as return values. Moves between file systems are provoked by swapping the rename pointer in
 * detail::fileSystemCalls(); the fake calls report back through variables at namespace scope,
 * which RenameInjection prepares and the tests read afterwards. One move test starts this same
 * binary again in a private mount namespace, and parent and child agree through an environment
 * variable and a marker line in the output.
 */
#include "foundation/files/FileUtils.h"
#include "foundation/files/FileSystemCalls.h"
#include "foundation/text/CommonUtilities.h"

#include "FileTestHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

using namespace albumen;
using albumen::test::exists;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

// Restores $HOME when a test that moved it ends.
class HomeOverride {
public:
    // The old value is captured in the initializer list, before the body overwrites the variable.
    // HOME belongs to the whole process, so the object must live exactly as long as the test needs
    // the moved home.
    explicit HomeOverride(const QString& home) : m_old(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
    }
    ~HomeOverride() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

// A failed ASSERT returns from this helper, not from the test that called it. The target is stored
// as given and need not exist, which the dangling link in a later test relies on.
void symlinkTo(const QString& target, const QString& link)
{
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// The order in which a folder is read is not fixed, so the result is sorted before it is compared.
// Relative paths let the expected lists be written as literals although the temporary folder has a
// new name on each run.
QStringList sortedRelative(const QString& root, const QStringList& files)
{
    QStringList result;
    for (const QString& f : files)
        result.append(QDir(root).relativeFilePath(f));
    result.sort();
    return result;
}

} // namespace

// Asks the predicate alone and deletes nothing, which is why real system folders can be named
// here.
TEST(DeletionGuard, DenyListHoldsWhateverTheSpelling)
{
    QTemporaryDir dir;
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString linkToRoot = dir.filePath(QStringLiteral("root-link"));
    symlinkTo(QStringLiteral("/"), linkToRoot);
    const QString linkToEtc = dir.filePath(QStringLiteral("etc-link"));
    symlinkTo(QStringLiteral("/etc"), linkToEtc);

    // An empty or blank name counts as protected too. The other spellings all lead back to a
    // listed folder: "/etc/../usr" reduces to "/usr", and "root-link/usr/.." ends at "/" once the
    // link is followed, although its text starts inside the temporary folder.
    const QString refused[] = {
        QString(),
        QStringLiteral("  "),
        QStringLiteral("/"),
        QStringLiteral("//"),
        QStringLiteral("/./"),
        QStringLiteral("/usr"),
        QStringLiteral("/usr/"),
        QStringLiteral("/usr//"),
        QStringLiteral("/etc/../usr"),
        QStringLiteral("/home"),
        QStringLiteral("/var"),
        QStringLiteral("/tmp/"),
        QStringLiteral("/root"),
        home,
        home + QStringLiteral("/"),
        home + QStringLiteral("/./"),
        linkToRoot,
        linkToRoot + QStringLiteral("/"),
        linkToEtc,
        dir.path() + QStringLiteral("/root-link/usr/.."),
    };
    for (const QString& folder : refused)
        EXPECT_TRUE(IsProtectedFolder(folder)) << folder.toStdString();

    // Protection covers the listed folder itself and not everything below it: "/usr" is refused
    // above while "/usr/share/doc/x" is allowed. "sub" was not created, so a missing path is not
    // refused for that reason.
    const QString allowed[] = {dir.path(), dir.filePath(QStringLiteral("sub")),
        QStringLiteral("/usr/share/doc/x"), home + QStringLiteral("/photos")};
    for (const QString& folder : allowed)
        EXPECT_FALSE(IsProtectedFolder(folder)) << folder.toStdString();
}

TEST(DeletionGuard, HomeIsNeitherDeletedNorEmptied)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    writeFile(home + QStringLiteral("/Documents/book.bri"), "book");
    const QString homeLink = dir.filePath(QStringLiteral("link-to-home"));
    symlinkTo(home, homeLink);
    // With HOME inside the temporary folder, a guard that let one of these calls through would
    // destroy test data and not the user's own files.
    HomeOverride override(home);

    // dir.path() and "home/.." name the parent of the home folder. They must be refused as well,
    // because removing the parent would take the home folder with it.
    for (const QString& spelling : {home, home + QStringLiteral("/"), home + QStringLiteral("//."),
             homeLink, dir.path(), home + QStringLiteral("/..")}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_FALSE(DeleteDirectory(spelling));
        EXPECT_FALSE(DeleteFolderFiles(spelling));
        EXPECT_FALSE(DeleteFolderTree(spelling));
        // No result is looked at here, so the surviving book.bri checked next is the evidence that
        // the call left the folder alone.
        ClearFolder(spelling);
        EXPECT_EQ(readFile(home + QStringLiteral("/Documents/book.bri")), QByteArray("book"));
    }
}

TEST(Deletion, NeverFollowsLinksOutOfTheFolder)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/keep.jpg"), "keep");
    const QString tree = dir.filePath(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/a.image"), "a");
    writeFile(tree + QStringLiteral("/sub/.hidden"), "h");
    writeFile(tree + QStringLiteral("/sub/deeper/b.flt"), "b");
    // Both kinds of link lead to the outside folder, one to the folder and one to the file in it.
    // If deletion went through either of them, keep.jpg would be gone at the end.
    symlinkTo(outside, tree + QStringLiteral("/sub/folder-link"));
    symlinkTo(outside + QStringLiteral("/keep.jpg"), tree + QStringLiteral("/file-link"));
    // A link without a target is still an entry in its folder. A deletion that tested for
    // existence through the link would pass over it, and the folder could then not be removed
    // because it is not empty.
    symlinkTo(dir.filePath(QStringLiteral("nowhere")), tree + QStringLiteral("/dangling"));

    // A folder given as a link is refused: its target is not the folder we were given.
    const QString treeLink = dir.filePath(QStringLiteral("tree-link"));
    symlinkTo(outside, treeLink);
    EXPECT_FALSE(DeleteDirectory(treeLink));
    EXPECT_FALSE(DeleteFolderFiles(treeLink));

    // The trailing slash is accepted for a real folder. Success here means that the three links
    // were removed as entries, since a folder must be empty before it can go.
    EXPECT_TRUE(DeleteDirectory(tree + QStringLiteral("/")));
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.jpg")), QByteArray("keep"));
    EXPECT_TRUE(exists(treeLink));
}

TEST(Deletion, FolderFilesKeepsFoldersAndDotNamesClearFolderOnlyFolders)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("work"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/x"), "x");
    writeFile(tree + QStringLiteral("/a.image"), "a");
    writeFile(tree + QStringLiteral("/.settings"), "s");
    writeFile(tree + QStringLiteral("/.cache/c"), "c");
    writeFile(tree + QStringLiteral("/undo/u.data"), "u");
    symlinkTo(outside, tree + QStringLiteral("/undo/link"));
    // Removing an entry needs write permission on the folder that holds it. Without root rights,
    // u.data and the link can therefore only disappear below if the helper gets past the 0555 mode
    // by itself.
    ASSERT_EQ(::chmod(QFile::encodeName(tree + QStringLiteral("/undo")).constData(), 0555), 0);

    EXPECT_TRUE(DeleteFolderFiles(tree));
    EXPECT_FALSE(exists(tree + QStringLiteral("/a.image")));
    EXPECT_FALSE(exists(tree + QStringLiteral("/undo/u.data")));
    EXPECT_FALSE(exists(tree + QStringLiteral("/undo/link")));
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/undo")).isDir());
    // Names with a leading dot survive, and so does what lies below such a folder: "c" has an
    // ordinary name but is kept because it is inside ".cache".
    EXPECT_TRUE(exists(tree + QStringLiteral("/.settings")));
    EXPECT_TRUE(exists(tree + QStringLiteral("/.cache/c")));
    EXPECT_TRUE(exists(outside + QStringLiteral("/x")));

    EXPECT_FALSE(DeleteFolderFiles(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(DeleteFolderFiles(tree + QStringLiteral("/.settings"))); // a file, not a folder

    // a folder the program fills itself keeps no hidden name either, and still no link's target
    ClearFolder(tree);
    // The same two files that DeleteFolderFiles kept are gone now, while the ".cache" folder that
    // held one of them stays. ClearFolder empties folders of files without removing the folders.
    EXPECT_FALSE(exists(tree + QStringLiteral("/.settings")));
    EXPECT_FALSE(exists(tree + QStringLiteral("/.cache/c")));
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/.cache")).isDir());
    EXPECT_TRUE(exists(outside + QStringLiteral("/x")));
}

TEST(Deletion, CallbackAndFailureModes)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("t"));
    writeFile(tree + QStringLiteral("/a"), "a");
    writeFile(tree + QStringLiteral("/keep"), "k");
    writeFile(tree + QStringLiteral("/z"), "z");
    QStringList asked;
    // The callback decides per file: false keeps the file and makes the whole call return false.
    // With ContinueOnFailure the refusal does not end the walk, so all three names are asked for
    // wherever "keep" turns up in the folder order. The folder itself is not offered, as the
    // regular file check and the list of names show.
    const bool result = DeleteDirectoryEx(
        tree, DeleteFailureMode::ContinueOnFailure, [&](const QString& name, uint mode) {
            asked.append(QFileInfo(name).fileName());
            EXPECT_TRUE(S_ISREG(mode));
            return !name.endsWith(QLatin1String("keep"));
        });
    EXPECT_FALSE(result); // the kept file holds the folder
    asked.sort();
    EXPECT_EQ(
        asked, (QStringList{QStringLiteral("a"), QStringLiteral("keep"), QStringLiteral("z")}));
    EXPECT_TRUE(exists(tree + QStringLiteral("/keep")));
    EXPECT_FALSE(exists(tree + QStringLiteral("/a")));

    // Takes the folder together with the file that was kept before. The second call finds nothing
    // and returns false, so a missing folder is not reported as a success.
    EXPECT_TRUE(DeleteFolderTree(tree));
    EXPECT_FALSE(exists(tree));
    EXPECT_FALSE(DeleteFolderTree(tree));
    EXPECT_FALSE(DeleteFolderTree(QString()));
}

TEST(Deletion, FilesByExtension)
{
    QTemporaryDir dir;
    const QStringList names = {"id.image", "id.flt", "id.cac", "id.text", "idx.image", "other.flt"};
    // All six files are written again before each case, so no case depends on what an earlier one
    // removed.
    auto reset = [&] {
        for (const QString& n : names)
            writeFile(dir.filePath(n), "x");
    };
    // Walks the names in their declared order, not in folder order, so each expected list below
    // has to keep that order.
    auto left = [&] {
        QStringList present;
        for (const QString& n : names)
            if (exists(dir.filePath(n)))
                present.append(n);
        return present;
    };
    struct Case {
        QString name;
        QStringList extensions;
        QStringList expected;
    };
    // Without extensions the name is taken whole, so "id.text" removes just that file. "id" with
    // ".*" needs the dot right after "id" and spares idx.image, while "id*" with ".image" takes
    // idx.image too. An extension already in the name is replaced, not added to: "id.image" with
    // ".flt" removes id.flt and keeps id.image. An extension that matches nothing, such as
    // ".missing", does not disturb the others.
    const Case cases[] = {
        {"id.text", {}, {"id.image", "id.flt", "id.cac", "idx.image", "other.flt"}},
        {"id", {".*"}, {"idx.image", "other.flt"}},
        {"id*", {".image"}, {"id.flt", "id.cac", "id.text", "other.flt"}},
        {"id", {".flt", ".cac", ".missing"}, {"id.image", "id.text", "idx.image", "other.flt"}},
        {"id.image", {".flt"}, {"id.image", "id.cac", "id.text", "idx.image", "other.flt"}},
        {"*", {".flt", ".text"}, {"id.image", "id.cac", "idx.image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        reset();
        DeleteFilesByExt(dir.filePath(c.name), c.extensions);
        EXPECT_EQ(left(), c.expected);
    }
}

TEST(TempFolders, UniqueAndPrivate)
{
    const QString root = UserTempRoot();
    // lstat does not follow links, so a link standing in for the folder would fail the folder
    // check. The mask 0777 drops the file type bits and leaves the permissions to compare.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    const QString a = CreateUniqueTempFolder(QStringLiteral("zt"));
    // The first folder still exists when the second is made with the same prefix, so the name has
    // to differ by more than the prefix.
    const QString b = CreateUniqueTempFolder(QStringLiteral("zt"));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(root + QStringLiteral("/zt")));
    ASSERT_EQ(::lstat(QFile::encodeName(a).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // This call returns a name without creating anything, unlike CreateUniqueTempFolder above.
    const QString name = GetUniqueTempName(QStringLiteral("zt"));
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(DeleteDirectory(a));
    EXPECT_TRUE(DeleteDirectory(b));

    // Missing parents named in the prefix are made first.
    const QString nested = CreateUniqueTempFolder(QStringLiteral("zt-parent/undo"));
    ASSERT_FALSE(nested.isEmpty());
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // Deleting the parent removes the nested folder with it, which leaves nothing of this test in
    // the shared temporary root.
    EXPECT_TRUE(DeleteDirectory(root + QStringLiteral("/zt-parent")));
}

TEST(Listing, FilterMatchesExtensionsAsSubstrings)
{
    QTemporaryDir dir;
    for (const char* n : {"a.jpg", "b.JPG", "c.jp", "d.pg", "e.png", "noext", ".hidden.jpg",
             "sub/f.jpg", ".dot/g.jpg"})
        writeFile(dir.filePath(n), "x");
    // Points to the sibling folder "sub". If the recursive listing followed it, the file in there
    // would appear a second time as loop/f.jpg.
    symlinkTo(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("loop")));

    struct Case {
        QString filter;
        bool recursive;
        QStringList expected;
    };
    // The file's extension is searched for inside the filter, not the other way round, and case
    // does not matter. "jp" and "pg" are both part of "JPG", so c.jp and d.pg match; neither is
    // part of "PNG;BMP", so only e.png does. A name without extension is found by "*" alone, names
    // below a dot are left out, and an empty filter finds nothing.
    const Case cases[] = {
        {"JPG", false, {"a.jpg", "b.JPG", "c.jp", "d.pg"}},
        {"jpg", true, {"a.jpg", "b.JPG", "c.jp", "d.pg", "sub/f.jpg"}},
        {"*", false, {"a.jpg", "b.JPG", "c.jp", "d.pg", "e.png", "noext"}},
        {"PNG;BMP", false, {"e.png"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        QStringList found;
        ListFiles(dir.path(), c.filter, c.recursive, found);
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(sortedRelative(dir.path(), found), expected);
    }
    QStringList none;
    ListFiles(dir.filePath(QStringLiteral("missing")), QStringLiteral("*"), true, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(FileFacts, SizesTimesKindsAndExtensions)
{
    QTemporaryDir dir;
    // Sizes beyond 4 GiB are reported whole (a sparse file costs no disk).
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    writeFile(big, {});
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), 5LL << 30), 0);
    // 5 GiB is 5,368,709,120 bytes; cut to 32 bits it would come back as 1 GiB. A missing file
    // gives -1, which keeps it apart from an empty file of size 0.
    EXPECT_EQ(FileSizeOf(big), 5LL << 30);
    EXPECT_EQ(FileSizeOf(dir.filePath(QStringLiteral("missing"))), -1);

    EXPECT_TRUE(FileDateTime(big).isValid());
    EXPECT_LE(qAbs(FileDateTime(big).secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_FALSE(FileDateTime(dir.filePath(QStringLiteral("missing"))).isValid());

    EXPECT_GT(GetDriveFreeSpace(dir.path()), 0);
    // A path not made yet is measured on its nearest existing folder. Other programs write
    // to the same disk between the two readings, so only the order of magnitude must agree.
    const qint64 notYet = GetDriveFreeSpace(dir.filePath(QStringLiteral("not/yet/there")));
    EXPECT_LE(qAbs(notYet - GetDriveFreeSpace(dir.path())), qint64(256) << 20);
    EXPECT_GT(GetFreeDiskSpaceOf(dir.path()), 0);

    // The lengths are given so that each array holds exactly the bytes written. Two bytes are
    // enough for the JPEG kind, but "CLP" by itself is not enough for clipart, and an empty file
    // gives no kind.
    const std::pair<QByteArray, int> kinds[] = {
        {QByteArray("\xFF\xD8\xFF\xE0", 4), ImageFileKindJpeg},
        {QByteArray("\xFF\xD8", 2), ImageFileKindJpeg},
        {"CLP data", ImageFileKindClipart},
        {"CLP", ImageFileKindNone},
        {"\x89PNG", ImageFileKindNone},
        {"", ImageFileKindNone},
    };
    for (const auto& [head, kind] : kinds) {
        const QString f = dir.filePath(QStringLiteral("kind"));
        writeFile(f, head);
        EXPECT_EQ(DetectImageFileKind(f), kind) << head.toHex().toStdString();
    }
    EXPECT_EQ(DetectImageFileKind(dir.filePath(QStringLiteral("missing"))), ImageFileKindNone);

    // The extension runs from the first dot of the last path part, so "a.image.jpg" gives
    // ".image.jpg". The dot in "my.folder" belongs to a folder and is ignored. A name that starts
    // with a dot is all extension.
    const std::pair<QString, QString> extensions[] = {
        {"a.image.jpg", ".image.jpg"},
        {"/x/my.folder/a.image", ".image"},
        {"/x/my.folder/plain", ""},
        {"noext", ""},
        {".hidden", ".hidden"},
    };
    for (const auto& [name, ext] : extensions)
        EXPECT_EQ(ExtractFullExt(name), ext) << name.toStdString();
}

TEST(FileFacts, LockedFiles)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("photo.jpg"));
    // True therefore does not prove that some program holds the file; it can also mean that there
    // is none.
    EXPECT_TRUE(IsFileLocked(f)); // missing
    writeFile(f, "x");
    EXPECT_FALSE(IsFileLocked(f));
    // An flock lock belongs to the open file description, not to the process. The lock taken here
    // is thus seen as foreign when the same process opens the file again, and it ends when this
    // descriptor is closed.
    const int fd = ::open(QFile::encodeName(f).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(IsFileLocked(f));
    ::close(fd);
    EXPECT_FALSE(IsFileLocked(f));
}

TEST(Copying, MaskWithFullExtensionsAndSkipList)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    // Each file contains its own name, so a copy still tells which source it came from after it
    // has been renamed.
    for (const char* n : {"abc.image", "abc.image.jpg", "abc.cac", "abc.cacx", "abd.image"})
        writeFile(from + QLatin1Char('/') + QLatin1String(n), n);

    const QString to = dir.filePath(QStringLiteral("to/new"));
    // The mask picks the four "abc" files and "def" replaces the part before the first dot, so
    // abc.image.jpg becomes def.image.jpg. The skip list drops abc.cac but not abc.cacx, so an
    // entry must match the whole extension. The folder "to/new" does not exist yet and is created
    // by the call.
    EXPECT_TRUE(CopyFiles(from + QStringLiteral("/abc.*"), to + QStringLiteral("/def"),
        CopyKeepFullExtension | CopySkipListed, QStringLiteral(".bak.cac.")));
    QStringList copied = QDir(to).entryList(QDir::Files);
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"def.cacx", "def.image", "def.image.jpg"}));
    EXPECT_EQ(readFile(to + QStringLiteral("/def.image.jpg")), QByteArray("abc.image.jpg"));

    // Without flag 1 the names stay; the copies keep the source's modification time.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // With a mask as the source, the target is taken as a folder even though it has no trailing
    // slash and does not exist yet.
    EXPECT_TRUE(CopyFiles(from + QStringLiteral("/abd.*"), plain, 0));
    EXPECT_EQ(readFile(plain + QStringLiteral("/abd.image")), QByteArray("abd.image"));
    EXPECT_EQ(QFileInfo(plain + QStringLiteral("/abd.image")).lastModified(),
        QFileInfo(from + QStringLiteral("/abd.image")).lastModified());
}

TEST(Copying, SingleFilesOverwriteAndNoOverwrite)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.image"));
    writeFile(src, "new");
    const QString folder = dir.filePath(QStringLiteral("deep/er/"));
    EXPECT_TRUE(CopyFiles(src, folder, 0)); // no file name: the source's is used
    EXPECT_EQ(readFile(folder + QStringLiteral("src.image")), QByteArray("new"));

    const QString target = dir.filePath(QStringLiteral("target.image"));
    writeFile(target, "old");
    // The source becomes read-only because a plain copy hands its permissions on to the target, as
    // the check after the second copy shows.
    ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0444), 0);
    // An existing target is left as it is, and the call still reports success: true means that
    // nothing went wrong, not that a copy was made.
    EXPECT_TRUE(CopyFiles(src, target, CopyNoOverwrite));
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_TRUE(CopyFiles(src, target, 0));
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_FALSE(QFileInfo(target).permissions() & QFileDevice::WriteOwner);
    // The target is read-only by now, so this call has to replace a file that its owner may not
    // write, and leave it writable afterwards.
    EXPECT_TRUE(CopyFiles(src, target, CopyClearAttributes));
    EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::WriteOwner);

    EXPECT_FALSE(CopyFiles(dir.filePath(QStringLiteral("missing")), target, 0));
    EXPECT_EQ(readFile(target), QByteArray("new"));
    // Nothing but the wanted files is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

namespace {

// Injected failures for the move across file systems.
int renameCalls = 0;
QString observedTarget;
// The injected call is a plain function pointer and cannot capture anything, so its findings are
// kept here. RenameInjection resets the call counter but not these two arrays; they hold what the
// last successful fake rename saw.
QByteArray targetDuringFinalRename;
QByteArray temporaryDuringFinalRename;

// The first call fails the way the kernel refuses a rename between file systems, which forces
// MoveFileOverwrite to copy instead. The second call is the final step from the temporary copy to
// the target, and it is really carried out.
int renameCrossDevice(const char* from, const char* to)
{
    if (++renameCalls == 1) {
        errno = EXDEV;
        return -1;
    }
    // Both files must be read before the real rename: afterwards the old target is gone and the
    // temporary name no longer exists.
    targetDuringFinalRename = readFile(QFile::decodeName(to));
    temporaryDuringFinalRename = readFile(QFile::decodeName(from));
    return ::rename(from, to);
}

// Gets the move past the first attempt and then breaks each later one with an I/O error, so no
// rename ever happens while this is installed.
int renameCrossDeviceThenFail(const char* from, const char* to)
{
    ++renameCalls;
    errno = renameCalls == 1 ? EXDEV : EIO;
    return -1;
}

// Swaps a pointer that the whole process shares and puts the old one back on leaving the scope.
// Keep the scope tight around the move under test, or later code would run into the fake call.
class RenameInjection {
public:
    explicit RenameInjection(int (*call)(const char*, const char*))
        : m_old(detail::fileSystemCalls().rename)
    {
        // The fakes choose their answer by call number, so the count must restart with each
        // injection. It is not cleared on destruction, which lets the test read it after the scope
        // ends.
        renameCalls = 0;
        detail::fileSystemCalls().rename = call;
    }
    ~RenameInjection() { detail::fileSystemCalls().rename = m_old; }

private:
    int (*m_old)(const char*, const char*);
};

// Each byte is the low byte of i * 31 + 7, starting 7, 38, 69, so neighbours differ. Equal sizes
// give equal data, and a shorter payload is the beginning of a longer one; the comparison tests
// use both facts.
QByteArray payload(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 31 + 7);
    return data;
}

// QDir::Hidden is needed because entryList leaves out dot names otherwise, and the pattern would
// find nothing.
QStringList hiddenLeftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(Moving, ReplacesWithinOneFileSystem)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("new.bri"));
    const QString target = dir.filePath(QStringLiteral("book.bri"));
    writeFile(src, "new");
    writeFile(target, "old");
    // A rename needs write permission on the folder, not on the file it replaces, so a read-only
    // target must not stop the move.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    EXPECT_TRUE(MoveFileOverwrite(src, target));
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_FALSE(exists(src));
    EXPECT_FALSE(MoveFileOverwrite(src, target)); // source gone: target untouched
    EXPECT_EQ(readFile(target), QByteArray("new"));
}

TEST(Moving, AcrossFileSystemsTheOldTargetStaysUntilTheNewIsComplete)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("new.bri"));
    const QString target = dir.filePath(QStringLiteral("book.bri"));
    // The five extra bytes make the size no multiple of a power-of-two buffer, so the copy has to
    // handle a short last block.
    const QByteArray data = payload(3 * 1024 * 1024 + 5);
    writeFile(src, data);
    writeFile(target, "old");
    {
        RenameInjection injection(renameCrossDevice);
        EXPECT_TRUE(MoveFileOverwrite(src, target));
    }
    // One refused direct rename and one from the finished copy to the target. The snapshots
    // checked next show that at the second call the target was still old and the copy already
    // complete.
    EXPECT_EQ(renameCalls, 2);
    EXPECT_EQ(targetDuringFinalRename, QByteArray("old"));
    EXPECT_EQ(temporaryDuringFinalRename, data);
    EXPECT_EQ(readFile(target), data);
    EXPECT_FALSE(exists(src));
    EXPECT_TRUE(hiddenLeftovers(dir.path()).isEmpty());

    // When the final step fails, both files stay as they were and no scrap is left.
    writeFile(src, data);
    // The first half used up the source and replaced the target, so both are set up again for the
    // failing run.
    writeFile(target, "old");
    {
        RenameInjection injection(renameCrossDeviceThenFail);
        EXPECT_FALSE(MoveFileOverwrite(src, target));
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(readFile(src), data);
    EXPECT_TRUE(hiddenLeftovers(dir.path()).isEmpty());
}

TEST(Moving, RealSecondFileSystem)
{
    // /dev/shm is a tmpfs on most Linux machines, apart from the temporary folder.
    struct stat a {
    }, b{};
    QTemporaryDir dir;
    // With equal device numbers a plain rename would succeed and the copying path would not be
    // reached, so the test is skipped rather than passed without meaning.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &a) != 0
        || a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    QTemporaryDir other(QStringLiteral("/dev/shm/albumen-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString src = dir.filePath(QStringLiteral("order.zip"));
    const QString target = other.filePath(QStringLiteral("order.zip"));
    const QByteArray data = payload(1024 * 1024);
    writeFile(src, data);
    writeFile(target, "old");
    // No fake is installed here: the refusal of the direct rename comes from the kernel.
    EXPECT_TRUE(MoveFileOverwrite(src, target));
    EXPECT_EQ(readFile(target), data);
    EXPECT_FALSE(exists(src));
    EXPECT_TRUE(hiddenLeftovers(other.path()).isEmpty());
}

// Runs only inside its own mount namespace, started by the test below: a tiny tmpfs fills up
// halfway through the copy.
TEST(Moving, DISABLED_FullTargetFileSystemChild)
{
    // The parent passes the mount point in this variable. Without it, as when someone enables
    // disabled tests by hand, there is no folder to mount on.
    const QByteArray mountPoint = qgetenv("ALBUMEN_TINY_TMPFS");
    if (mountPoint.isEmpty())
        GTEST_SKIP() << "runs only as the child of Moving.FullTargetFileSystemKeepsTheOldTarget";
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    // Printed once the mount has succeeded. A skipped test also exits with 0, so the parent needs
    // this line to tell a real run from a skip.
    std::printf("TINY-TMPFS-MOUNTED\n");
    const QString folder = QFile::decodeName(mountPoint);
    const QString target = folder + QStringLiteral("/book.bri");
    writeFile(target, "old");
    // Made after the mount but outside it, so the large source does not use up the tiny file
    // system's space.
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("big.bri"));
    const QByteArray data = payload(1024 * 1024);
    writeFile(src, data);

    // 1 MiB cannot fit into 256 KiB, so the copy runs out of space before the final rename and the
    // old target must still be there.
    EXPECT_FALSE(MoveFileOverwrite(src, target));
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(readFile(src), data);
    EXPECT_TRUE(hiddenLeftovers(folder).isEmpty());

    // 64 KiB fits beside the old target, but only if the failed attempt gave back the space it had
    // filled.
    writeFile(src, data.left(64 * 1024));
    EXPECT_TRUE(MoveFileOverwrite(src, target));
    EXPECT_EQ(readFile(target), data.left(64 * 1024));
    EXPECT_FALSE(exists(src));
    ::umount(mountPoint.constData());
}

TEST(Moving, FullTargetFileSystemKeepsTheOldTarget)
{
    if (geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/unshare")))
        GTEST_SKIP() << "needs root and unshare to mount a private tmpfs; the injected failures "
                        "cover the path";
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALBUMEN_TINY_TMPFS"), dir.path());
    child.setProcessEnvironment(environment);
    // Joins both output streams, so readAll returns the marker, the test summary and any error
    // text together.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the mount out of the machine's other namespaces, and it vanishes
    // when the child ends. The filter alone would not run a test with the DISABLED_ prefix; the
    // last option is needed as well.
    child.start(QStringLiteral("/usr/bin/unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=Moving.DISABLED_FullTargetFileSystemChild"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (!output.contains("TINY-TMPFS-MOUNTED"))
        GTEST_SKIP() << "this machine does not allow a private tmpfs mount";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 would also result if the filter matched no test, so the summary must state that
    // one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

namespace {

// diff exits with 0 only when names and contents agree in the whole tree; times and permissions
// are not compared. The fixed ending keeps the result from being empty when diff fails without
// printing anything.
QString diffTrees(const QString& a, const QString& b)
{
    QProcess diff;
    diff.setProcessChannelMode(QProcess::MergedChannels);
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    diff.waitForFinished();
    return diff.exitCode() == 0
        ? QString()
        : QString::fromLocal8Bit(diff.readAll()) + QStringLiteral("(differs)");
}

// A file that is replaced by a new one gets another inode, while one left alone keeps its number.
// That makes the number a test for "not copied again".
ino_t inodeOf(const QString& name)
{
    struct stat st {};
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(Mirroring, ResultEqualsSourceAndUnchangedFilesStay)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("project"));
    const QString mirror = dir.filePath(QStringLiteral("backup"));
    writeFile(src + QStringLiteral("/project.dat"), "[common]\r\nversion=3\r\n");
    writeFile(src + QStringLiteral("/a.image"), "photo a");
    writeFile(src + QStringLiteral("/pages/p1.text"), "page 1");
    writeFile(src + QStringLiteral("/.hidden"), "h");
    // An empty folder has no file that would cause it to be created, so the mirror must handle it
    // on its own; diff -r reports it if it is missing.
    QDir().mkpath(src + QStringLiteral("/empty"));

    std::vector<int> percents;
    EXPECT_TRUE(MirrorFolder(src, mirror, [&](int p) { percents.push_back(p); }));
    EXPECT_EQ(diffTrees(src, mirror), QString());
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    // Second run: one file changed in size, one changed in time only, one removed, one
    // added; the target has extra files and folders of its own.
    const ino_t unchangedInode = inodeOf(mirror + QStringLiteral("/a.image"));
    writeFile(src + QStringLiteral("/project.dat"), "[common]\r\nversion=3\r\npages=2\r\n");
    // "PAGE 1" has as many bytes as "page 1", so the size does not give the change away and only
    // the modification time can.
    writeFile(src + QStringLiteral("/pages/p1.text"), "PAGE 1");
    QFile touched(src + QStringLiteral("/pages/p1.text"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // One hour back is beyond any rounding of file times. It also makes the source older than its
    // mirror copy, so a rule that copies only newer files would miss the change.
    ASSERT_TRUE(touched.setFileTime(
        QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    QFile::remove(src + QStringLiteral("/.hidden"));
    writeFile(src + QStringLiteral("/pages/p2.text"), "page 2");
    writeFile(mirror + QStringLiteral("/stale.cac"), "stale");
    writeFile(mirror + QStringLiteral("/old/deep/x"), "x");

    EXPECT_TRUE(MirrorFolder(src, mirror));
    EXPECT_EQ(diffTrees(src, mirror), QString());
    EXPECT_EQ(inodeOf(mirror + QStringLiteral("/a.image")), unchangedInode); // left untouched
}

TEST(Mirroring, CopyFolderTreeAndCompareFiles)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    writeFile(src + QStringLiteral("/one"), payload(200000));
    writeFile(src + QStringLiteral("/sub/two"), "two");
    std::vector<int> percents;
    EXPECT_TRUE(CopyFolderTree(
        src, dir.filePath(QStringLiteral("copy")), [&](int p) { percents.push_back(p); }));
    EXPECT_EQ(diffTrees(src, dir.filePath(QStringLiteral("copy"))), QString());
    // Progress counts files, not bytes: two files give 50 and 100 although one has 200,000 bytes
    // and the other three. That makes the values independent of the order of copying.
    EXPECT_EQ(percents, (std::vector<int>{50, 100}));
    EXPECT_FALSE(CopyFolderTree(
        dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("copy2"))));

    const QString a = src + QStringLiteral("/one");
    const QString b = dir.filePath(QStringLiteral("copy/one"));
    percents.clear();
    EXPECT_TRUE(CompareFiles(a, b, [&](int p) { percents.push_back(p); }));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    QByteArray changed = payload(200000);
    // Flips a single bit far into the file and keeps the size, so only a comparison of the
    // contents can find it.
    changed[150000] = char(changed[150000] ^ 1);
    writeFile(b, changed);
    EXPECT_FALSE(CompareFiles(a, b));
    // One byte shorter and otherwise identical, so the comparison must not stop as content when
    // the shorter file ends.
    writeFile(b, payload(199999));
    EXPECT_FALSE(CompareFiles(a, b));
    EXPECT_FALSE(CompareFiles(a, dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(CompareFiles(
        dir.filePath(QStringLiteral("src/sub/two")), dir.filePath(QStringLiteral("copy/sub/two"))));
}

TEST(CommonUtilities, UniqueIdsTokensAndIniText)
{
    std::set<QString> ids;
    for (int i = 0; i < 1000; ++i) {
        const QString id = NewUniqueId();
        // ASSERT ends the test at the first malformed id instead of repeating the failure up to
        // 1000 times.
        ASSERT_EQ(id.size(), 32);
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch())
            << id.toStdString();
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);

    // A token runs from an opening brace to the next closing one. In "{{x}}" that is "{{x}", which
    // becomes X and leaves the last brace over. An opening brace that is never closed stays in the
    // text with all that follows.
    const std::pair<QString, QString> tokens[] = {
        {"{home}\\a.image", "X\\a.image"},
        {"a{b}c{d}e", "aXcXe"},
        {"{{x}}", "X}"},
        {"no tokens", "no tokens"},
        {"open {never closed", "open {never closed"},
        {"a{b}c{", "aXc{"},
        {"", ""},
    };
    for (const auto& [text, expected] : tokens)
        EXPECT_EQ(ReplaceTokens(text, QStringLiteral("X")), expected) << text.toStdString();

    // "version" stands in both sections, so a lookup that ignored the section would return the
    // wrong number. Section and key match in any case, blanks around "=" are dropped, and
    // "Name=a=b" is split at the first "=". A commented line and a missing section both give an
    // empty string.
    const QString ini = QStringLiteral(
        "[Common]\r\nversion = 3\r\n;comment=1\r\n[order]\r\nversion=101\r\nName=a=b\r\n");
    EXPECT_EQ(ReadIniTextValue(ini, QStringLiteral("common"), QStringLiteral("VERSION")),
        QStringLiteral("3"));
    EXPECT_EQ(ReadIniTextValue(ini, QStringLiteral("order"), QStringLiteral("version")),
        QStringLiteral("101"));
    EXPECT_EQ(ReadIniTextValue(ini, QStringLiteral("order"), QStringLiteral("name")),
        QStringLiteral("a=b"));
    EXPECT_EQ(
        ReadIniTextValue(ini, QStringLiteral("common"), QStringLiteral("comment")), QString());
    EXPECT_EQ(
        ReadIniTextValue(ini, QStringLiteral("missing"), QStringLiteral("version")), QString());
}

TEST(PathHelpers, SeparatorsAndForceFolders)
{
    EXPECT_EQ(PathAddSeparator(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(PathAddSeparator(QStringLiteral("/a/")), QStringLiteral("/a/"));
    // All trailing separators go, not just one, but the root stays "/" because removing it would
    // leave no path at all.
    EXPECT_EQ(PathRemoveSeparator(QStringLiteral("/a//")), QStringLiteral("/a"));
    EXPECT_EQ(PathRemoveSeparator(QStringLiteral("/")), QStringLiteral("/"));
    QTemporaryDir dir;
    EXPECT_TRUE(ForceFolders(dir.filePath(QStringLiteral("x/y/z"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("x/y/z"))).isDir());
    // An empty name raises an exception instead of returning false, so callers that may pass one
    // have to catch it.
    EXPECT_THROW(ForceFolders(QString()), EFolderCreateError);
    EXPECT_TRUE(FileExistsQuiet(QCoreApplication::applicationFilePath()));
    // A folder counts as existing here too, so true does not mean that the path is a regular file.
    EXPECT_TRUE(FileExistsQuiet(dir.path()));
    EXPECT_FALSE(FileExistsQuiet(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExistsQuiet(QString()));
    EXPECT_TRUE(IsDriveReady(dir.path()));
}
