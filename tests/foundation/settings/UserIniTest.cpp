/*
 * Tests the settings files at two levels: the user functions, which find their file through
 * {_ini}, and the one-shot routines, which take a path. The fixture points the three tokens into a
 * temporary folder, so no real settings are touched. The user file is seeded from the installed
 * file or, failing that, from the one beside the program, and an outdated one is set aside first.
 * Further tests pin the exact bytes on disk, the change from ANSI to UTF-16LE, and the parse
 * cache, which has to notice changes made by others.
 */
#include "foundation/settings/UserIni.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FileTestHelpers.h"
#include "TestSupport.h"
using namespace albumen;

namespace {

// `{ini}`, `{ini_}` and `{_ini}` inside a temporary folder.
class UserIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry belongs to the process, so tokens left by another test are dropped before
        // new ones are set.
        ClearVirtualPaths();
        RegisterVirtualPath("ini", dir.filePath("common/albumen.ini"));
        RegisterVirtualPath("ini_", dir.filePath("program/albumen.ini"));
        RegisterVirtualPath("_ini", dir.filePath("user/Albumen/Program/albumen.ini"));
        // Of the three folders just the user's is made here. Neither default file exists until a
        // test writes it, which the fallback test relies on.
        QDir().mkpath(dir.filePath("user/Albumen/Program"));
    }
    void TearDown() override { ClearVirtualPaths(); }

    // These three repeat the paths registered in SetUp for {ini}, {ini_} and {_ini} and have to
    // change together with them.
    QString installed() const { return dir.filePath("common/albumen.ini"); }
    QString beside() const { return dir.filePath("program/albumen.ini"); }
    QString user() const { return dir.filePath("user/Albumen/Program/albumen.ini"); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(UserIni, ValuesRoundTripInTheirStoredForms)
{
    // German writes 2,5 for 2.5; under this locale the test proves that numbers are stored and
    // read with a point whatever the user's language.
    albumen::test::ScopedGermanLocale german;
    WriteUserIniValue("settings", "grid_size", 2.5);
    WriteUserIniValue("settings", "measure", 1);
    WriteUserIniValue("settings", "unset", -1);
    WriteUserIniValue("settings", "tooltips", true);
    WriteUserIniValue("settings", "savedialogs", false);
    WriteUserIniValue("order", "city", QStringLiteral("Zürich"));
    WriteUserIniValue("order", "title", "Dr.");
    // Compares the whole file, so section order, the blank line between sections, CR LF line ends
    // and the one-byte ü are all fixed. The integer -1 is stored as an empty value and therefore
    // reads back as 0 below.
    EXPECT_EQ(albumen::test::readFile(user()),
        QByteArray("[settings]\r\ngrid_size=2.5\r\nmeasure=1\r\nunset=\r\ntooltips=1\r\n"
                   "savedialogs=0\r\n\r\n[order]\r\ncity=Z\xFCrich\r\ntitle=Dr.\r\n"));
    EXPECT_DOUBLE_EQ(ReadUserIniFloat("settings", "grid_size"), 2.5);
    EXPECT_EQ(ReadUserIniInteger("settings", "unset"), 0);
    EXPECT_EQ(ReadUserIniString("order", "city"), QStringLiteral("Zürich"));

    // The two bool readers differ on purpose in this table: ReadUserIniBool wants the number 1,
    // IniReadBool takes any number but 0. So "2" is false for the first and true for the second.
    // Blanks around a number are ignored, "$10" is hexadecimal and gives 16, and text that is no
    // whole number, such as "1.5" or "true", counts as 0.
    struct Case {
        const char* stored;
        bool userBool, oneShotBool;
        int integer;
    } cases[] = {
        {"1", true, true, 1},
        {"2", false, true, 2},
        {"true", false, false, 0},
        {"0", false, false, 0},
        {" 1 ", true, true, 1},
        {"$10", false, true, 16},
        {"", false, false, 0},
        {"-1", false, true, -1},
        {"1.5", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteUserIniValue("t", "k", QString::fromLatin1(c.stored));
        EXPECT_EQ(ReadUserIniBool("t", "k"), c.userBool);
        EXPECT_EQ(IniReadBool(user(), "t", "k"), c.oneShotBool);
        EXPECT_EQ(ReadUserIniInteger("t", "k"), c.integer);
    }
    EXPECT_FALSE(ReadUserIniBool("t", "missing"));
    WriteUserIniValue("t", "f", "x");
    EXPECT_EQ(ReadUserIniFloat("t", "f"), 0.0);

    DeleteUserIniKey("order", "city");
    // A deleted key reads like one that was never there, and its neighbour in the section stays.
    EXPECT_EQ(ReadUserIniString("order", "city"), QString());
    EXPECT_EQ(ReadUserIniString("order", "title"), "Dr.");
}

TEST_F(UserIni, AFailingWriteIsRetriedThenDropped)
{
    // The settings folder is a plain file, so every attempt fails.
    albumen::test::writeFile(dir.filePath("blocked"), "in the way");
    RegisterVirtualPath("_ini", dir.filePath("blocked/albumen.ini"));
    QElapsedTimer timer;
    timer.start();
    WriteUserIniValue("settings", "measure", 1);
    // The write reports nothing to its caller, so the elapsed time is the evidence of the retries:
    // at least 4 * 20 - 5 = 75 ms have to pass, where a single failed attempt would return almost
    // at once.
    EXPECT_GE(timer.elapsed(), 4 * 20 - 5);
    EXPECT_EQ(albumen::test::readFile(dir.filePath("blocked")), QByteArray("in the way"));

    // A settings file that exists but cannot be read is never replaced by a fresh one.
    ClearVirtualPaths();
    RegisterVirtualPath("_ini", dir.filePath("folder.ini"));
    // The settings name is itself a folder with something in it, so it exists but cannot be read
    // as a file.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.ini/keep")));
    WriteUserIniValue("settings", "measure", 1);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.ini/keep")).isDir());
}

// Retiring comes before seeding, because EnsureUserIni leaves an existing file alone. The user
// file has version 3 against the installed 4, so it is renamed to .bak, and the installed file is
// then copied byte for byte.
TEST_F(UserIni, MigrationKeepsABackupAndEnsureSeedsAnew)
{
    albumen::test::writeFile(
        installed(), "[common]\r\nversion=4\r\n[messages]\r\nsystemconfig=1\r\n");
    albumen::test::writeFile(user(), "[common]\r\nversion=3\r\nlanguage=german\r\n");
    EXPECT_TRUE(RetireOutdatedUserIni());
    EXPECT_FALSE(QFileInfo::exists(user()));
    EXPECT_EQ(albumen::test::readFile(user() + ".bak"),
        QByteArray("[common]\r\nversion=3\r\nlanguage=german\r\n"));
    EXPECT_TRUE(EnsureUserIni());
    EXPECT_EQ(albumen::test::readFile(user()), albumen::test::readFile(installed()));
    EXPECT_TRUE(ReadUserIniBool("messages", "systemconfig"));
    EXPECT_FALSE(RetireOutdatedUserIni()); // same version now

    // A user file without a version survives a new installation.
    albumen::test::writeFile(user(), "[common]\r\nlanguage=german\r\n");
    EXPECT_FALSE(RetireOutdatedUserIni());
    EXPECT_TRUE(QFileInfo::exists(user()));
}

TEST_F(UserIni, EnsureFallsBackToTheSettingsBesideTheProgram)
{
    // With neither default file present there is nothing to copy: the call fails and must not
    // leave an empty user file behind.
    EXPECT_FALSE(EnsureUserIni());
    EXPECT_FALSE(QFileInfo::exists(user()));
    albumen::test::writeFile(beside(), "[common]\r\nversion=1\r\n");
    EXPECT_EQ(DefaultIniFileName(), beside());
    EXPECT_TRUE(EnsureUserIni());
    EXPECT_EQ(albumen::test::readFile(user()), albumen::test::readFile(beside()));
    albumen::test::writeFile(user(), "[common]\r\nmine=1\r\n");
    EXPECT_TRUE(EnsureUserIni()); // an existing file is kept as it is
    EXPECT_EQ(ReadUserIniInteger("common", "mine"), 1);
}

// Follows one file in UTF-16LE and one in the ANSI code page through several writes; a file keeps
// the form it was created in.
TEST_F(UserIni, OneShotRoutinesKeepTheFileForm)
{
    const QString wide = dir.filePath("lang.ini");
    EXPECT_FALSE(IsUnicodeFile(wide));
    // A new file whose text does not fit the ANSI code page is written as UTF-16LE.
    ASSERT_TRUE(IniWriteList(wide, "texts", {QStringLiteral("Ελληνικά"), QString(), "plain"}));
    EXPECT_TRUE(IsUnicodeFile(wide));
    // Starts with an entry of its own to show that IniReadList replaces the list instead of adding
    // to it. The empty string in the middle of the stored list has to survive as well.
    QStringList list{"stale"};
    IniReadList(wide, "texts", list);
    EXPECT_EQ(list, QStringList({QStringLiteral("Ελληνικά"), QString(), "plain"}));
    ASSERT_TRUE(IniWriteList(wide, "texts", {"one"}));
    IniReadSectionValues(wide, "texts", list);
    // The list shrank from three entries to one. Just `count` and key 0 remain, so the old keys 1
    // and 2 were removed and not merely hidden by the count.
    EXPECT_EQ(list, QStringList({"count=1", "0=one"}));

    IniWriteBoolAuto(wide, "messages", "preview", false);
    // The new value would fit the ANSI code page, yet the file stays UTF-16LE.
    EXPECT_TRUE(IsUnicodeFile(wide));
    EXPECT_FALSE(IniReadBoolAuto(wide, "messages", "preview"));
    EXPECT_TRUE(IniWriteInteger(wide, "messages", "preview", 7));
    EXPECT_EQ(IniReadInteger(wide, "messages", "preview"), 7);
    // The section was written as `texts`, so section names are found regardless of case.
    EXPECT_EQ(IniReadStringAuto(wide, "TEXTS", "0"), "one");

    const QString ansi = dir.filePath("plain.ini");
    ASSERT_TRUE(IniWriteString(ansi, "s", "k", QStringLiteral("Grüße")));
    EXPECT_FALSE(IsUnicodeFile(ansi));
    // The e is written as \x65 because a hex escape in C++ takes in all hex digits that follow: a
    // plain e after \xDF would become part of that escape.
    EXPECT_EQ(albumen::test::readFile(ansi), QByteArray("[s]\r\nk=Gr\xFC\xDF\x65\r\n"));
    EXPECT_TRUE(IniDeleteKey(ansi, "s", "k"));
    EXPECT_EQ(IniReadString(ansi, "s", "k"), QString());
}

TEST_F(UserIni, ReadsSeeEveryChangeOnDisk)
{
    albumen::test::writeFile(user(), "[s]\r\nk=1\r\n");
    EXPECT_EQ(ReadUserIniInteger("s", "k"), 1);
    // Same size, written by another program in place (no new inode).
    {
        // The block closes the file, and so flushes the byte, before the next read.
        QFile file(user());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // "[s]\r\n" takes 5 bytes and "k=" another 2, so offset 7 is the digit. The size stays the
        // same, which means a cache that looked at the size alone would still answer 1.
        file.seek(7);
        file.write("2");
    }
    EXPECT_EQ(ReadUserIniInteger("s", "k"), 2);
    albumen::test::writeFile(user(), "[s]\r\nk=3\r\n");
    EXPECT_EQ(ReadUserIniInteger("s", "k"), 3);
    QFile::remove(user());
    // A removed file must not go on answering from the cache.
    EXPECT_EQ(ReadUserIniInteger("s", "k"), 0);
}

TEST_F(UserIni, AThousandReadsParseTheFileOnce)
{
    QByteArray contents = "[settings]\r\n";
    for (int i = 0; i < 1000; ++i)
        contents += "key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    albumen::test::writeFile(user(), contents);
    // The counter runs for the whole process, so the test compares differences instead of absolute
    // values.
    const quint64 before = IniFileParseCount();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ReadUserIniInteger("settings", "key" + QString::number(i)), i);
    EXPECT_EQ(IniFileParseCount() - before, 1u);
    // A changed file is parsed again.
    albumen::test::writeFile(user(), "[settings]\r\nkey0=5\r\n");
    EXPECT_EQ(ReadUserIniInteger("settings", "key0"), 5);
    EXPECT_EQ(IniFileParseCount() - before, 2u);
}

// Uses no fixture, because the fixture would register the very tokens that have to be absent here.
TEST(UserIniUnregistered, NothingIsWrittenBeforeTheTokensExist)
{
    ClearVirtualPaths();
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // If an empty file name were taken as a relative path, the file would appear in the current
    // folder. Pointing that at an empty temporary folder makes such a file visible to the listing
    // below, hidden ones included.
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(UserIniFileName().isEmpty());
    WriteUserIniValue(
        QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("English"));
    EXPECT_FALSE(EnsureUserIni());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The current folder belongs to the process, so later tests need the old one back.
    QDir::setCurrent(previous);
}

TEST_F(UserIni, AValueTheAnsiCodePageCannotHoldIsKept)
{
    QDir().mkpath(dir.filePath("common"));
    albumen::test::writeFile(
        installed(), QByteArray("[common]\r\nversion=3\r\n[order]\r\ncity=Z\xFCrich\r\n"));
    ASSERT_TRUE(EnsureUserIni());
    const QString folder = QStringLiteral("/home/u/Фото/東京");
    WriteUserIniValue("explorer", "path", folder);
    // The path mixes Cyrillic and Japanese, so the ANSI file has to be rewritten as a whole in
    // UTF-16LE. The older ü, one byte before, must be decoded and stored anew, which the read of
    // `city` checks.
    EXPECT_TRUE(IsUnicodeFile(user()));
    EXPECT_EQ(ReadUserIniString("explorer", "path"), folder);
    // What the file held before is still there, in the new form.
    EXPECT_EQ(ReadUserIniString("order", "city"), QStringLiteral("Zürich"));
    EXPECT_EQ(ReadUserIniString("common", "version"), QStringLiteral("3"));
}
