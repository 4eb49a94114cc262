/*
 * Drives the program's start and the functions that depend on it. InitEnvironment runs twice: the
 * first pass loads the configuration and registers the program's own folders, the full pass adds
 * the user's folders, settings, language and colours, and CleanupEnvironment removes what the run
 * made. Tokens, configuration and environment variables are state of the whole process, so the
 * fixture resets them around a test. Later tests use the finished environment for price lists, old
 * projects, help pages, choice lists, custom strings and FTP settings; the last one covers the
 * callbacks into the main window.
 */
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "foundation/ui/AppServices.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/Language.h"
#include "platform/ini/IniFile.h"
#include "platform/transfer/FtpClient.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FileTestHelpers.h"
#include "TestSupport.h"
#include <sys/stat.h>
#include <unistd.h>

using namespace albumen;

namespace {

// Several values are odd because tests depend on them: `paper` and `spine` break off at a token
// that is no number, `fonts` has no key 1, and `color_dynobj` is no colour. The names in
// `enviroment`, a key spelled just so, become folders: Albumen and Program for the user's data and
// settings, and Orders, Projects and Downloads below Documents/Albumen. $PID turns into the
// process number.
const QByteArray sampleConfiguration = "[settings]\r\n"
                                       "title=Test Book\r\n"
                                       "licenseid=test-edition\r\n"
                                       "enviroment=Albumen;Program;;Orders;Projects;Downloads\r\n"
                                       "tempfolder=AlbumenTest-$PID\r\n"
                                       "languages=English;German;Hebrew\r\n"
                                       "pricelist=prices.dat;../escape.dat\r\n"
                                       "pricelistversion=3\r\n"
                                       "cover=2;0\r\n"
                                       "paper=1;x;0\r\n"
                                       "spine=2;;0\r\n"
                                       "[gui]\r\n"
                                       "color_image=$11223344\r\n"
                                       "color_text=#55667788\r\n"
                                       "color_dynobj=not a colour\r\n"
                                       "[explorer]\r\n"
                                       "download=1\r\n"
                                       "[compatibility]\r\n"
                                       "movebri={common}\\Old Projects\r\n"
                                       "[fonts]\r\n"
                                       "count=3\r\n"
                                       "0=Arial\r\n"
                                       "2=Courier New\r\n";

// A whole user environment inside one temporary folder: HOME and the XDG folders point
// into it, and the program file lies in an edition folder there. The temporary folder is
// our private root's, under a name of this test process.
class Environment : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path();
        // Saved before they are replaced. qgetenv gives a null array for a variable that is not
        // set, and TearDown relies on telling that from an empty one.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved.append({name, qgetenv(name)});
        qputenv("HOME", QFile::encodeName(root + "/home"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/home/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/home/.local/share"));
        QDir().mkpath(root + "/home/Documents");
        QDir().mkpath(root + "/tmp");

        // An earlier test in this process may have left tokens or a loaded configuration, and both
        // would hide what this start does.
        ClearVirtualPaths();
        ResetConfiguration();
        SetProgramFile(root + "/edition/albumen");
        albumen::test::writeFile(root + "/edition/albumen", "#!/bin/sh\n");
        writeConfiguration(sampleConfiguration);
        // The language is left empty so that the full pass has to choose one, and version 2 is
        // what a stored user file is measured against in the tests below.
        albumen::test::writeFile(root + "/edition/albumen.ini",
            "[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\nsystemconfig=1\r\n");
        albumen::test::writeFile(root + "/edition/help/index.html", "<html></html>");
    }

    void TearDown() override
    {
        // Cleans up while HOME and the XDG variables still point into the temporary folder.
        CleanupEnvironment();
        ClearVirtualPaths();
        ResetConfiguration();
        // A null value means that the variable was not set before, so it is removed again and not
        // set to an empty string.
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    // Stores the text as the edition's data/license.dat. Tests count on the new text being in
    // force right after the call: the help test changes it and asks again at once.
    void writeConfiguration(const QByteArray& text)
    {
        albumen::test::writeEditionConfiguration(root + "/edition", text);
    }

    QString expand(const QString& token) const { return ExpandToNativePath(token); }

    QTemporaryDir dir;
    QString root;
    // Holds bare pointers to the names, which is fine because they are string literals.
    QList<std::pair<const char*, QByteArray>> saved;
};

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path that does not exist gives mode 0, which no expectation here accepts.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type bits and keeps the permission bits, so a folder's mode compares directly
    // with 0700.
    return info.st_mode & 07777;
}

} // namespace

// Walks a whole run from the first pass to the cleanup: tokens and their order, folders made or
// just named, their permissions, the user's first settings, the derived values, and finally the
// removal of the run's own folders.
TEST_F(Environment, BothPassesRegisterEveryFolderInOrder)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    // After the first pass just the program's own tokens are there. Nothing of the user's is
    // registered yet.
    EXPECT_EQ(VirtualPathNames(), QStringList({"application", "help", "data", "ini", "ini_"}));
    EXPECT_EQ(ReadConfigValue("title"), "Test Book");

    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    const QString documents = root + "/home/Documents/Albumen";
    const QString program = root + "/home/.local/share/Albumen/Program";
    // One temporary folder and one working folder per run, held by it.
    const QString temp = ExpandToNativePath("{wtmp}");
    const QString work = ExpandToNativePath("{_tmp}");
    // Both folder names end in a number chosen at run time, so they are read back and matched by
    // pattern. For process 4711 the temporary folder could be AlbumenTest-4711-1, which keeps two
    // runs with the same configured name apart.
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(UserTempRoot())
        + "/AlbumenTest-" + QString::number(::getpid()) + "-[0-9]+$")
                    .match(temp)
                    .hasMatch())
        << temp.toStdString();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(program) + "/tmp/run-[0-9]+$")
                    .match(work)
                    .hasMatch())
        << work.toStdString();
    // A .run file lies beside both folders as long as the run holds them.
    EXPECT_TRUE(QFileInfo::exists(temp + ".run"));
    EXPECT_TRUE(QFileInfo::exists(work + ".run"));
    // One row per token, in the order of registration, since the names are compared with
    // VirtualPathNames after the loop. `exists` is false where the full pass registers a path
    // without creating anything there.
    struct Row {
        const char* token;
        QString folder;
        bool exists;
    } rows[] = {
        {"{application}", root + "/edition/", true},
        {"{help}", root + "/edition/help", true},
        {"{data}", root + "/edition/data", true},
        {"{ini}", root + "/home/.local/share/Albumen/albumen.ini", false},
        {"{ini_}", root + "/edition/albumen.ini", true},
        {"{customlng}", root + "/edition/albumen.test-edition.lng", false},
        {"{wtmp}", temp, true},
        {"{_ini}", root + "/home/.config/Albumen/Program/albumen.ini", true},
        {"{personal}", documents, true},
        {"{_application}", program, true},
        {"{_cache}", program + "/cache", true},
        {"{_tmp}", work, true},
        {"{_data}", program + "/data", true},
        {"{_libroot}", program + "/lib", true},
        {"{_favorites}", program + "/favorites", true},
        {"{_projects}", documents + "/Projects", true},
        {"{_orders}", documents + "/Orders", true},
        {"{_explorer}", documents, true},
        {"{_downloads}", documents + "/Downloads", true},
        {"{libroot}", root + "/edition/lib", false},
        {"{clipart}", root + "/edition/lib/cliparts", false},
        {"{_clipart}", documents + "/cliparts", false},
        {"{common}", root + "/edition/lib/common", false},
    };
    QStringList order;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.token);
        // Some tokens expand with a slash at the end and others without, so both sides are brought
        // to one form first.
        EXPECT_EQ(QDir::cleanPath(expand(row.token)), QDir::cleanPath(row.folder));
        EXPECT_EQ(QFileInfo::exists(row.folder), row.exists);
        // Cuts off the braces: "{help}" becomes "help".
        order.append(QString(row.token).mid(1).chopped(1));
    }
    EXPECT_EQ(VirtualPathNames(), order);
    EXPECT_EQ(modeOf(temp), mode_t(0700));

    // A fresh user gets the default settings, with the first offered language chosen.
    EXPECT_TRUE(ReadUserIniBool("messages", "systemconfig"));
    EXPECT_EQ(ReadUserIniString("common", "language"), "English");
    const TEnvironmentValues& values = EnvironmentValues();
    EXPECT_EQ(values.currentLanguage, "English");
    EXPECT_EQ(values.languageFile, root + "/edition/albumen.lng");
    EXPECT_EQ(values.programFileName, "albumen");
    EXPECT_EQ(values.helpRedirectPage, temp + "/Brisolo.html");
    // Colours are hexadecimal after either $ or #. The value that cannot be read as a colour gives
    // 0.
    EXPECT_EQ(values.imageColor, 0x11223344u);
    EXPECT_EQ(values.textColor, 0x55667788u);
    EXPECT_EQ(values.dynamicObjectColor, 0u);
    EXPECT_EQ(values.thumbCaptionColor, 16751205u);
    EXPECT_EQ(values.defaultCodePage, 1250);
    EXPECT_FALSE(RightToLeftLayout());
    EXPECT_EQ(AcceptedImageFormats(), ".jpg.jpeg.jpe");
    EXPECT_TRUE(JpegPictureExtensions().contains("thumb"));
    EXPECT_EQ(GetLanguageIndex(), 0);
    EXPECT_EQ(GetTempFolderPath(), temp);
    EXPECT_EQ(FormatTitle("Welcome to %s"), "Welcome to Test Book");
    // Row 3 at column 0 and row 0 at column 3 have the same grey, so the stripe runs diagonally.
    // The dashes shift as well: column 8 is grey in row 0 and white in row 1.
    EXPECT_EQ(SelectionPatternRow(3).front(), 0xFFCCCCCCu);
    EXPECT_EQ(SelectionPatternRow(0)[3], 0xFFCCCCCCu);
    EXPECT_EQ(SelectionDashRow(0)[7], 0xFFFFFFFFu);
    EXPECT_EQ(SelectionDashRow(0)[8], 0xFFCCCCCCu);
    EXPECT_EQ(SelectionDashRow(1)[8], 0xFFFFFFFFu);
    EXPECT_TRUE(HasScreenCursor(crPipette));
    EXPECT_TRUE(HasScreenCursor(crRotateNE));

    QStringList fonts;
    ReadConfigList("fonts", fonts);
    // The count is 3 but key 1 is missing; the gap stays as an empty entry, so the later font
    // keeps its index 2.
    EXPECT_EQ(fonts, QStringList({"Arial", "", "Courier New"}));

    EXPECT_EQ(modeOf(program + "/tmp"), mode_t(0700));

    // The run's folders go with the process that made them.
    albumen::test::writeFile(temp + "/undo/undo.data", "x");
    // Puts a file into both folders to show that the cleanup also removes folders that are not
    // empty. The parent `tmp` has to stay, because other runs keep their folders there.
    albumen::test::writeFile(work + "/photo000.jpg", "x");
    CleanupEnvironment();
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(QFileInfo::exists(program + "/tmp"));
}

// The stored file has version 1 and the default file version 2, so the full pass sets the old one
// aside and seeds a new one. The old choice of German is not carried over: the seeded language is
// empty, and the first offered one is written.
TEST_F(Environment, MigrationKeepsTheOldSettingsAsBackup)
{
    const QString user = root + "/home/.config/Albumen/Program/albumen.ini";
    albumen::test::writeFile(user, "[common]\r\nversion=1\r\nlanguage=german\r\n");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    EXPECT_EQ(albumen::test::readFile(user + ".bak"),
        QByteArray("[common]\r\nversion=1\r\nlanguage=german\r\n"));
    EXPECT_EQ(ReadUserIniString("common", "version"), "2");
    EXPECT_EQ(ReadUserIniString("common", "language"), "English");
}

TEST_F(Environment, ASecondInstanceThatStopsEarlyDeletesNothing)
{
    // The same name without a number at the end plays the folder of an instance that is already
    // running.
    const QString temp = UserTempRoot() + "/AlbumenTest-" + QString::number(::getpid());
    albumen::test::writeFile(temp + "/undo/undo.data", "the first instance's");
    albumen::test::writeFile(temp + "/Brisolo.html", "the first instance's help");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    // Just the first pass has run, so this instance made no folders and the cleanup has nothing of
    // its own to delete.
    CleanupEnvironment();
    EXPECT_EQ(
        albumen::test::readFile(temp + "/undo/undo.data"), QByteArray("the first instance's"));

    // A start whose full pass fails (no language offered) works in folders of its own, and
    // takes nothing away from the first instance's.
    QByteArray noLanguages = sampleConfiguration;
    // An empty list of languages makes the full pass fail after it has made its temporary folder,
    // which leaves something to clean up.
    noLanguages.replace("languages=English;German;Hebrew", "languages=");
    writeConfiguration(noLanguages);
    ClearVirtualPaths();
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_FALSE(InitEnvironment(EnvironmentPass::Full));
    const QString own = QFileInfo(EnvironmentValues().helpRedirectPage).absolutePath();
    // Had the second start taken over the first one's folder, the checks on what gets deleted
    // would prove nothing, so the test stops here in that case.
    ASSERT_NE(own, temp);
    ASSERT_TRUE(QFileInfo::exists(own));
    CleanupEnvironment();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(
        albumen::test::readFile(temp + "/Brisolo.html"), QByteArray("the first instance's help"));
    EXPECT_EQ(
        albumen::test::readFile(temp + "/undo/undo.data"), QByteArray("the first instance's"));
    // CleanupEnvironment rightly left this folder alone, so the test deletes what it created.
    DeleteFolderTree(temp);
}

// A stored language counts when it equals a whole offered item, whatever its case. It then becomes
// current in lower case, while the file keeps its spelling: GERMAN stays GERMAN and the current
// language is german. Anything else falls back to the first offered item, English. A value under
// `languageswap` takes the place of `language` and is cleared once used, and Hebrew turns the
// layout from right to left.
TEST_F(Environment, LanguageChoiceComparesWholeItems)
{
    const QString user = root + "/home/.config/Albumen/Program/albumen.ini";
    struct Case {
        QByteArray stored;
        const char* current;
        const char* written;
        bool rightToLeft;
    } cases[] = {
        {"language=GERMAN", "german", "GERMAN", false},
        {"language=man", "English", "English", false}, // a part of "German" is no language
        {"language=english;german", "English", "English", false},
        {"language=\r\nlanguageswap=hebrew", "hebrew", "hebrew", true},
        {"", "English", "English", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.constData());
        // A round stands for a new start, so the folders and tokens of the round before are
        // dropped first.
        CleanupEnvironment();
        ClearVirtualPaths();
        // The version equals that of the default file; a lower one would send the file to .bak and
        // the stored language would be lost before it is looked at.
        albumen::test::writeFile(user, "[common]\r\nversion=2\r\n" + c.stored + "\r\n");
        ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
        ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
        EXPECT_EQ(EnvironmentValues().currentLanguage, c.current);
        EXPECT_EQ(ReadUserIniString("common", "language"), c.written);
        EXPECT_EQ(ReadUserIniString("common", "languageswap"), QString());
        EXPECT_EQ(RightToLeftLayout(), c.rightToLeft);
    }
    // Blanks around an item are ignored, but part of an item does not match.
    EXPECT_TRUE(LanguageListContains("English; German", "german"));
    EXPECT_FALSE(LanguageListContains("English;German", "glish"));
}

TEST_F(Environment, FailuresOfEachPass)
{
    // No configuration: the first pass says so and every value reads empty.
    QFile::remove(root + "/edition/data/license.dat");
    EXPECT_FALSE(InitEnvironment(EnvironmentPass::First));
    EXPECT_EQ(ReadConfigValue("title"), QString());

    // A damaged configuration is refused as a whole.
    writeConfiguration(sampleConfiguration);
    QByteArray stored = albumen::test::readFile(root + "/edition/data/license.dat");
    // Flips a single bit in the stored file, which has to be enough for the whole configuration to
    // be refused.
    stored[40] = char(stored[40] ^ 1);
    albumen::test::writeFile(root + "/edition/data/license.dat", stored);
    // Forgets the configuration in memory, so that the next question has to go to the damaged
    // file.
    ResetConfiguration();
    EXPECT_FALSE(ConfigurationLoaded());

    // No default settings to seed from: the full pass fails.
    writeConfiguration(sampleConfiguration);
    ClearVirtualPaths();
    QFile::remove(root + "/edition/albumen.ini");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    EXPECT_FALSE(InitEnvironment(EnvironmentPass::Full));

    // No offered language: the full pass fails too.
    albumen::test::writeFile(root + "/edition/albumen.ini", "[common]\r\nversion=2\r\n");
    // Has no `languages` key, and `enviroment` has two fields instead of six.
    writeConfiguration("[settings]\r\nenviroment=A;B\r\n");
    ClearVirtualPaths();
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    EXPECT_FALSE(InitEnvironment(EnvironmentPass::Full));
    // Fewer than six fields: the missing folder names are empty.
    EXPECT_EQ(expand("{_projects}"), root + "/home/Documents/A/");
    EXPECT_EQ(expand("{_downloads}"), "{_downloads}"); // [explorer] download is not "1"
}

TEST_F(Environment, PriceListsOfAnotherVersionAreDeleted)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    const QString prices = expand("{_data}") + "/prices.dat";
    // The configuration asks for price list version 3. The comparison is one of text: "03" is
    // deleted although its number is equal, and so is a list with an empty version. The function
    // answers true when it deleted the file.
    for (const char* version : {"3", "03", ""}) {
        SCOPED_TRACE(version);
        // Price lists are stored enciphered with the settings key, so the test has to write them
        // that way.
        albumen::test::writeFile(
            prices, PC1Encrypt(QByteArray("[common]\r\nversion=") + version + "\r\n", SettingsKey));
        const bool deleted = CheckPriceListVersion("prices.dat");
        EXPECT_EQ(deleted, QByteArray(version) != "3");
        EXPECT_EQ(QFileInfo::exists(prices), !deleted);
    }
    albumen::test::writeFile(root + "/home/.local/share/Albumen/escape.dat",
        PC1Encrypt("[common]\r\nversion=1\r\n", SettingsKey));
    for (const char* name : {"../escape.dat", "..\\escape.dat", "/etc/passwd", ".."})
        EXPECT_FALSE(CheckPriceListVersion(name)) << name;
    EXPECT_TRUE(QFileInfo::exists(root + "/home/.local/share/Albumen/escape.dat"));
}

// The old folder is searched with its subfolders, and the extension matches in any case:
// 2019/Wedding.BRI lands directly in the projects folder. Holiday.bri finds both its own name and
// "Holiday (2).bri" taken and becomes "Holiday (3).bri". Other kinds of files stay where they are.
TEST_F(Environment, OldProjectsMoveWithoutReplacingAnything)
{
    const QString old = root + "/home/Documents/Old Projects";
    albumen::test::writeFile(old + "/Holiday.bri", "old holiday");
    albumen::test::writeFile(old + "/2019/Wedding.BRI", "wedding");
    albumen::test::writeFile(old + "/notes.txt", "stays");
    const QString projects = root + "/home/Documents/Albumen/Projects";
    albumen::test::writeFile(projects + "/Holiday.bri", "new holiday");
    albumen::test::writeFile(projects + "/Holiday (2).bri", "another");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    // The move is part of the full pass, so the files have to be in place before it runs.
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full)); // moves them
    EXPECT_EQ(albumen::test::readFile(projects + "/Holiday.bri"), QByteArray("new holiday"));
    EXPECT_EQ(albumen::test::readFile(projects + "/Holiday (2).bri"), QByteArray("another"));
    EXPECT_EQ(albumen::test::readFile(projects + "/Holiday (3).bri"), QByteArray("old holiday"));
    EXPECT_EQ(albumen::test::readFile(projects + "/Wedding.BRI"), QByteArray("wedding"));
    EXPECT_FALSE(QFileInfo::exists(old + "/Holiday.bri"));
    EXPECT_TRUE(QFileInfo::exists(old + "/notes.txt"));
}

TEST_F(Environment, ProjectsAlreadyInTheProjectsFolderStayWhereTheyAre)
{
    // The older folder is the documents folder itself, which holds the projects folder.
    QByteArray configuration = sampleConfiguration;
    // The search for old projects now starts at a folder above the projects folder and would come
    // across the projects that are already there.
    configuration.replace("movebri={common}\\Old Projects", "movebri={common}");
    writeConfiguration(configuration);
    const QString documents = root + "/home/Documents";
    const QString projects = documents + "/Albumen/Projects";
    albumen::test::writeFile(projects + "/Holiday.bri", "holiday");
    albumen::test::writeFile(documents + "/Loose.bri", "loose");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    // Everything was moved during the full pass, so a second call finds nothing to do.
    EXPECT_EQ(MoveOldProjects(), 0);
    EXPECT_EQ(albumen::test::readFile(projects + "/Holiday.bri"), QByteArray("holiday"));
    EXPECT_EQ(albumen::test::readFile(projects + "/Loose.bri"), QByteArray("loose"));
    // Exactly two files: a project moved onto itself would have left a numbered name such as
    // "Holiday (2).bri".
    EXPECT_EQ(QDir(projects).entryList(QDir::Files).size(), 2);
}

// Local help prefers the index in the current language, first with the language spelled as it is,
// then in lower case, and then the plain index.html. The pages are added one after the other, so
// the answer improves step by step. Addresses from the [help] section go before local pages.
TEST_F(Environment, HelpOpensLinksOrLocalPages)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    const QString help = root + "/edition/help/";
    EXPECT_EQ(HelpTarget(""), help + "index.html");
    albumen::test::writeFile(help + "index_english.html", "<html></html>");
    EXPECT_EQ(HelpTarget(""), help + "index_english.html") << "the pages' names in lower case";
    albumen::test::writeFile(help + "index_English.html", "<html></html>");
    EXPECT_EQ(HelpTarget(""), help + "index_English.html");
    // This topic has a page name of its own, and the answer does not depend on the file: the test
    // never creates it.
    EXPECT_EQ(HelpTarget("quickstart"), help + "quickstart.html");

    // Other topics lead to a small page in the run's temporary folder, which sends the browser on
    // to the index with the topic as its query, here ?check.
    const QString redirect = HelpTarget("check");
    EXPECT_EQ(redirect, EnvironmentValues().helpRedirectPage);
    const QString page = QString::fromUtf8(albumen::test::readFile(redirect));
    EXPECT_TRUE(page.contains("http-equiv=\"refresh\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("url=file://" + help + "index_English.html?check"))
        << page.toStdString();

    // The first %s takes the current language and the second the licence id. A topic without an
    // address of its own is added to the index address as &topic=check.
    writeConfiguration(sampleConfiguration
        + "[help]\r\nindex=https://help.example/?l=%s&e=%s\r\n"
          "quickstart=https://help.example/start\r\n");
    EXPECT_EQ(HelpTarget(""), "https://help.example/?l=English&e=test-edition");
    EXPECT_EQ(HelpTarget("check"), "https://help.example/?l=English&e=test-edition&topic=check");
    EXPECT_EQ(HelpTarget("quickstart"), "https://help.example/start");
    writeConfiguration(sampleConfiguration + "[help]\r\nindex=https://help.example/?%d\r\n");
    // The fallback is the plain index.html, although index_English.html exists by now.
    EXPECT_EQ(HelpTarget(""), help + "index.html"); // a broken pattern falls back to local help
}

// A configured order names the items to keep by their original index and in the order wanted:
// cover=2;0 turns a, b, c into c, a and drops b. `indexes` records where the items came from.
// Without a key all items stay as they are.
TEST_F(Environment, ConfigOrderFiltersChoices)
{
    // The first pass is enough, because the order comes from the configuration alone.
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    struct Case {
        const char* key;
        QStringList items;
        QList<int> indexes;
    } cases[] = {
        {"cover", {"c", "a"}, {2, 0}},
        {"paper", {"b"}, {1}}, // stops at the token that is no number
        {"spine", {"c"}, {2}}, // an empty token is no number
        {"missing", {"a", "b", "c"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QStringList items{"a", "b", "c"};
        QList<int> indexes;
        ApplyConfigOrder(items, indexes, c.key);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(indexes, c.indexes);
    }
    QComboBox box;
    box.addItems({"a", "b", "c"});
    ApplyConfigOrder(&box, "cover");
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "c");
    // Entry 0 of the box is now c, which was item 2 before the reordering. A row the box does not
    // have gives -1.
    EXPECT_EQ(GetOriginalIndex(&box, 0), 2);
    EXPECT_EQ(GetOriginalIndex(&box, 5), -1);
}

TEST_F(Environment, CustomStringsComeFromTheEditionsOwnFile)
{
    // The name carries the licence id from the configuration, test-edition. Both languages are in
    // the file, and the current one, English, has to be picked.
    albumen::test::writeFile(root + "/edition/albumen.test-edition.lng",
        "$ENGLISH\r\n[CustomStrings]\r\nTxtDynObj=\"Dynamic object\"\r\n"
        "$GERMAN\r\n[CustomStrings]\r\nTxtDynObj=\"Dynamisches Objekt\"\r\n");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    EXPECT_EQ(CustomString("TxtDynObj"), "Dynamic object");
    // An unknown name gives a visible marker with that name in it, not an empty string.
    EXPECT_EQ(CustomString("TxtMissing"), "$ERROR:TxtMissing$");
    // The index is cached for the process, so without this a later test could get strings of a
    // file that is gone.
    TLanguageFileIndex::ClearCache();
}

// Goes from the stored values through ReadFtpSettings to the client's own settings. The password
// is stored enciphered and has to arrive in plain text at both stages.
TEST_F(Environment, FtpSettingsComeDeciphered)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    WriteUserIniValue("settings", "ftp_passive", true);
    // Asked before any proxy key exists: a missing switch means no proxy.
    EXPECT_FALSE(ReadFtpSettings().useProxy);
    WriteUserIniValue("settings", "ftp_proxy_use", true);
    WriteUserIniValue("settings", "ftp_proxy_host", "proxy.local");
    WriteUserIniValue("settings", "ftp_proxy_port", 8021);
    WriteUserIniValue("settings", "ftp_proxy_username", "me");
    WriteUserIniValue(
        "settings", "ftp_proxy_password", QString::fromLatin1(PC1Encrypt("s3cret", SettingsKey)));
    WriteUserIniValue("settings", "ftp_proxy_type", 2);
    const TFtpSettings settings = ReadFtpSettings();
    EXPECT_TRUE(settings.passive);
    EXPECT_TRUE(settings.useProxy);
    EXPECT_EQ(settings.proxyHost, "proxy.local");
    EXPECT_EQ(settings.proxyPort, 8021);
    EXPECT_EQ(settings.proxyUserName, "me");
    EXPECT_EQ(settings.proxyPassword, "s3cret");
    // Stored as 2 and returned as 3, which ApplyFtpSettings turns into Socks4a below.
    EXPECT_EQ(settings.proxyType, 3);

    transfer::FtpSettings client;
    ApplyFtpSettings(client);
    EXPECT_EQ(client.mode, transfer::FtpMode::Passive);
    EXPECT_EQ(client.proxy.type, transfer::ProxyType::Socks4a);
    EXPECT_EQ(client.proxy.host, "proxy.local");
    EXPECT_EQ(client.proxy.password, "s3cret");
    WriteUserIniValue("settings", "ftp_passive", false);
    WriteUserIniValue("settings", "ftp_proxy_type", 9);
    // Applies to the same client object again, so the passive mode and the proxy type set before
    // must be overwritten. The stored type 9 stands for no known proxy and becomes None.
    ApplyFtpSettings(client);
    EXPECT_EQ(client.mode, transfer::FtpMode::Active);
    EXPECT_EQ(client.proxy.type, transfer::ProxyType::None);
}

// The services are callbacks installed by the main program. Without them the calls do nothing, and
// dumping layers additionally waits until a main window exists.
TEST(AppServices, ForwardOnlyWhileTheShellIsThere)
{
    QStringList calls;
    DumpLayers("/nowhere");
    ShowTipBar("warnings", 20); // nothing installed: nothing happens
    EXPECT_FALSE(HasMainWindow());
    bool windowExists = false;
    // The callbacks hold references to `calls` and `windowExists`, which are locals of this test.
    InstallAppServices({[&](const QString& name, int icon) {
                            calls.append(name + QString::number(icon));
                        },
        [&] { return windowExists; }, [&](const QString& file) { calls.append("layers " + file); },
        [&](const QString& file) { calls.append("project " + file); }});
    ShowTipBar("spine", 21);
    DumpLayers("a.log"); // no main window yet: skipped
    windowExists = true;
    DumpLayers("layers.log");
    DumpProjectDescription("project.dat");
    // The entry for a.log is absent because no window existed at that time, while the tip bar call
    // came through even then.
    EXPECT_EQ(calls, QStringList({"spine21", "layers layers.log", "project project.dat"}));
    // Takes the callbacks out before the locals they refer to are gone; a later call would
    // otherwise reach dead variables.
    InstallAppServices({});
    EXPECT_FALSE(HasMainWindow());
}
