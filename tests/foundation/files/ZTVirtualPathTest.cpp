/*
 * Checks the register of named folders that replaces tokens such as {data} in paths, the flags
 * that act on a folder as it is registered, and the search for the real spelling of a path on
 * disk. Names match in any case, while folders keep the case they were given. The order of
 * registration matters, because expansion goes through the names once in that order. The register
 * is shared by the whole process, so the fixture clears it around each test. Tests that touch the
 * disk work in temporary folders and need a file system that tells upper from lower case.
 */
#include "foundation/files/ZTVirtualPath.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace albumen;

namespace {

// Cleared on both sides: names registered earlier in the process would show up in
// VirtualPathNames, and a test's own names would change later expansions.
class VirtualPathTest : public ::testing::Test {
protected:
    void SetUp() override { ClearVirtualPaths(); }
    void TearDown() override { ClearVirtualPaths(); }
};

// Creates the file or cuts an existing one down to a single byte. A failed assertion here leaves
// only this helper, and the calling test goes on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

} // namespace

TEST_F(VirtualPathTest, ExpansionRules)
{
    RegisterVirtualPath(QStringLiteral("data"), QStringLiteral("/opt/Albumen/Data"));
    RegisterVirtualPath(QStringLiteral("Home"), QStringLiteral("/tmp/Work"));
    // A folder holding a token registered later is expanded further; one registered
    // earlier is not.
    RegisterVirtualPath(QStringLiteral("lib"), QStringLiteral("{libroot}\\Lib"));
    RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral("/srv/Root"));
    RegisterVirtualPath(QStringLiteral("style"), QStringLiteral("{data}\\styles"));

    struct Case {
        const char* path;
        const char* expected;
    };
    // Each name is replaced once, at its first place. In "{home}{data}{HOME}" data is handled
    // first, then home takes the first {home}, and {HOME} is left. "{lib}\t.data" becomes
    // "{libroot}\Lib\t.data", and libroot, coming later, is still replaced; the {data} brought in
    // by style comes too late.
    const Case cases[] = {
        {"{data}\\x.data", "/opt/Albumen/Data\\x.data"},
        {"{DATA}\\x", "/opt/Albumen/Data\\x"},
        {"{Data}{data}", "/opt/Albumen/Data{data}"},
        {"{home}\\abc.image", "/tmp/Work\\abc.image"},
        {"{unknown}\\a", "{unknown}\\a"},
        {"{lib}\\t.data", "/srv/Root\\Lib\\t.data"},
        {"{style}\\a", "{data}\\styles\\a"},
        {"{data", "{data"},
        {"", ""},
        {"{home}{data}{HOME}", "/tmp/Work/opt/Albumen/Data{HOME}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandVirtualPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected))
            << c.path;
    EXPECT_EQ(ExpandPath(QStringLiteral("{home}")), QStringLiteral("/tmp/Work"));
    // "Home" was registered with a capital and is listed in lower case.
    EXPECT_EQ(VirtualPathNames(),
        (QStringList{QStringLiteral("data"), QStringLiteral("home"), QStringLiteral("lib"),
            QStringLiteral("libroot"), QStringLiteral("style")}));
}

TEST_F(VirtualPathTest, ReRegistrationKeepsNameAndPositionAndNeverLowerCasesFolders)
{
    RegisterVirtualPath(QStringLiteral("data"), QStringLiteral("/A/Data"));
    RegisterVirtualPath(QStringLiteral("home"), QStringLiteral("/B/{data}"));
    EXPECT_EQ(ExpandVirtualPath(QStringLiteral("{data}")), QStringLiteral("/A/Data"));
    // Another case of the same name replaces the folder but adds no second entry.
    RegisterVirtualPath(QStringLiteral("Data"), QStringLiteral("/C/New"));
    EXPECT_EQ(VirtualPathNames(), (QStringList{QStringLiteral("data"), QStringLiteral("home")}));
    EXPECT_EQ(VirtualPathFolder(QStringLiteral("DATA")), QStringLiteral("/C/New"));
    EXPECT_EQ(ExpandVirtualPath(QStringLiteral("{data}")), QStringLiteral("/C/New"));
    // data still stands before home, so home's token is not expanded further.
    EXPECT_EQ(ExpandVirtualPath(QStringLiteral("{home}")), QStringLiteral("/B/{data}"));
    // An unknown name gives an empty string and does not throw.
    EXPECT_EQ(VirtualPathFolder(QStringLiteral("none")), QString());
}

TEST_F(VirtualPathTest, FlagsCreateEmptyAndHide)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("New/Deep"));
    // Neither New nor Deep exists yet, so both levels have to be created.
    RegisterVirtualPath(QStringLiteral("deep"), folder, VirtualPathCreateFolder | VirtualPathHide);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QFile hidden(root.filePath(QStringLiteral("New/.hidden")));
    ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
    // The list lies in the parent folder and holds the folder's name as spelled on disk, "Deep",
    // not the registered name "deep".
    EXPECT_EQ(hidden.readAll(), QByteArray("Deep\n"));
    hidden.close();
    // Hiding twice lists the name once.
    RegisterVirtualPath(QStringLiteral("deep"), folder, VirtualPathHide);
    ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
    EXPECT_EQ(hidden.readAll(), QByteArray("Deep\n"));
    hidden.close();

    // Emptying deletes every file of the tree, keeps the folders and does not follow links.
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("keep.txt")));
    QDir(folder).mkpath(QStringLiteral("sub/inner"));
    touch(folder + QStringLiteral("/a.txt"));
    touch(folder + QStringLiteral("/sub/inner/b.txt"));
    // Following this link while emptying would delete keep.txt outside the tree, which is checked
    // below.
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/sub/link")));
    QFile readOnly(folder + QStringLiteral("/sub/ro.txt"));
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    // Removing a file needs write permission on its folder, not on the file, so a read-only file
    // has to go as well.
    readOnly.setPermissions(QFileDevice::ReadOwner);
    RegisterVirtualPath(QStringLiteral("deep"), folder, VirtualPathEmptyFolder);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub/inner")).isDir());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::System).isEmpty());
    EXPECT_TRUE(
        QDir(folder + QStringLiteral("/sub")).entryList(QDir::Files | QDir::System).isEmpty());
    EXPECT_TRUE(QDir(folder + QStringLiteral("/sub/inner")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("keep.txt"))));

    EXPECT_THROW(RegisterVirtualPath(QStringLiteral("bad"), QString(), VirtualPathCreateFolder),
        std::runtime_error);
    touch(root.filePath(QStringLiteral("file")));
    // "file" is a regular file, so no folder can be created below it.
    EXPECT_THROW(RegisterVirtualPath(QStringLiteral("bad"), root.filePath(QStringLiteral("file/x")),
                     VirtualPathCreateFolder),
        std::runtime_error);
    // Neither of the two failed calls may leave the name registered.
    EXPECT_EQ(VirtualPathFolder(QStringLiteral("bad")), QString());
}

TEST_F(VirtualPathTest, NativePathsAndCaseInsensitiveFallback)
{
    // Each backslash becomes a slash, and the doubled one shrinks to a single slash.
    EXPECT_EQ(ToNativePath(QStringLiteral("/tmp/w\\sub\\\\x.image")),
        QStringLiteral("/tmp/w/sub/x.image"));
    // A relative path stays relative and the separator at its end is kept.
    EXPECT_EQ(ToNativePath(QStringLiteral("rel\\dir\\")), QStringLiteral("rel/dir/"));

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Lang/DE"));
    touch(root.filePath(QStringLiteral("Lang/DE/Texts.Data")));
    RegisterVirtualPath(QStringLiteral("data"), root.path());

    // Every level is matched on its own: lang finds Lang, de finds DE and texts.data finds
    // Texts.Data.
    EXPECT_EQ(ExpandToNativePath(QStringLiteral("{data}\\lang\\de\\texts.data")),
        root.filePath(QStringLiteral("Lang/DE/Texts.Data")));
    EXPECT_EQ(ExpandToNativePath(QStringLiteral("{data}\\Lang\\DE\\Texts.Data")),
        root.filePath(QStringLiteral("Lang/DE/Texts.Data")));
    // A new file in a folder written in another case: the folder is found, the name kept.
    EXPECT_EQ(ExpandToNativePath(QStringLiteral("{data}\\LANG\\new.txt")),
        root.filePath(QStringLiteral("Lang/new.txt")));
    // From the first part that does not exist, the path stays as it was written.
    EXPECT_EQ(ExpandToNativePath(QStringLiteral("{data}\\none\\de")),
        root.filePath(QStringLiteral("none/de")));
    EXPECT_EQ(FindPathIgnoringCase(QString()), QString());
}

TEST_F(VirtualPathTest, TheCaseInsensitiveLookupSeesEveryChangeOfASettledFolder)
{
    // The names of a folder that has not changed for a while are kept between lookups:
    // whatever is added, renamed or removed later must still be seen.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (int i = 0; i < 50; ++i)
        touch(root.filePath(QStringLiteral("Object%1.image").arg(i)));
    // Has to be called again after every change, since adding, renaming or removing an entry sets
    // the folder's time back to the present.
    const auto settle = [&] {
        // the folder's time lies in the past, so its listing may be kept
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 10;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root.path()).constData(), times, 0), 0);
    };
    const QString wanted = root.filePath(QStringLiteral("abc.CAC"));
    settle();
    EXPECT_EQ(FindPathIgnoringCase(wanted), wanted); // nothing there: kept as given
    EXPECT_EQ(FindPathIgnoringCase(root.filePath(QStringLiteral("object7.IMAGE"))),
        root.filePath(QStringLiteral("Object7.image")));

    touch(root.filePath(QStringLiteral("ABC.cac")));
    // The lookups above may have kept a listing without this file; giving back the wanted name
    // unchanged would mean that the old listing was used.
    EXPECT_EQ(FindPathIgnoringCase(wanted), root.filePath(QStringLiteral("ABC.cac")));
    settle();
    // This lookup may keep a listing that holds ABC.cac, which prepares the rename below.
    EXPECT_EQ(FindPathIgnoringCase(wanted), root.filePath(QStringLiteral("ABC.cac")));

    // Only the case changes, so the old and the new name both match what is wanted, and the answer
    // must still move to the new spelling.
    ASSERT_TRUE(QFile::rename(
        root.filePath(QStringLiteral("ABC.cac")), root.filePath(QStringLiteral("Abc.Cac"))));
    EXPECT_EQ(FindPathIgnoringCase(wanted), root.filePath(QStringLiteral("Abc.Cac")));
    settle();
    // Removed after settling, so a listing kept from before would still offer Abc.Cac.
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("Abc.Cac"))));
    EXPECT_EQ(FindPathIgnoringCase(wanted), wanted);

    // Two names that differ in case alone: the first in name order, as ever.
    touch(root.filePath(QStringLiteral("b.txt")));
    touch(root.filePath(QStringLiteral("B.txt")));
    settle();
    // Neither file is spelled B.TXT. Capital B (66) sorts before small b (98), so B.txt wins
    // although b.txt was created first.
    EXPECT_EQ(FindPathIgnoringCase(root.filePath(QStringLiteral("B.TXT"))).section(u'/', -1),
        QStringLiteral("B.txt"));
}

TEST_F(VirtualPathTest, AFolderThatMayNotBeEmptiedIsStillRegistered)
{
    // Start-up empties its scratch folder on every run; a folder the deletion guard refuses
    // (here the user's home) must neither lose a file nor stop the registration.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    touch(home.filePath(QStringLiteral("keep.txt")));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Makes sure that Qt takes the temporary folder for the home; otherwise the guard would not be
    // put to the test.
    ASSERT_EQ(QDir::cleanPath(QDir::homePath()), QDir::cleanPath(home.path()));
    EXPECT_NO_THROW(
        RegisterVirtualPath(QStringLiteral("scratch"), home.path(), VirtualPathEmptyFolder));
    // Put back before the checks. The expectation above does not end the test when it fails, so
    // this line is reached either way.
    qputenv("HOME", oldHome);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("keep.txt"))));
    EXPECT_EQ(VirtualPathFolder(QStringLiteral("scratch")), home.path());
}
