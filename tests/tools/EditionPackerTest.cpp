/*
 * Runs the edition packer as a child process on small source trees in temporary folders, then
 * checks the tree it installs, its exit codes and the configuration once deciphered. The first
 * test has a Python cipher and shell tools confirm the result, so a mistake shared by the packer
 * and the program's own reader would still show. Another reads the edition already standing in
 * ALBUMEN_EDITION_DIR. The packer's exit code is tested with ASSERT wherever later lines read its
 * output.
 */
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../foundation/FileTestHelpers.h"
#include "TestSupport.h"
using namespace albumen;

namespace {

// Gives the child's exit code, or -1 when it could not start, crashed or ran longer than 60
// seconds, so a crash cannot pass for a refusal with 1 or 2. An empty `workingFolder` leaves the
// child in the test's own folder.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
    const QString& workingFolder = {})
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(EditionPacker, MakesAnEditionThatIndependentToolsAccept)
{
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "/usr/bin/python3 not installed";
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    const QString target = dir.filePath("edition");
    // The four integrity entries are four different cases: the stored configuration itself, a file
    // by name, two extensions, and a file that does not exist. The checksum is left empty for the
    // packer to fill in.
    albumen::test::writeFile(source + "/data/license.ini",
        "[settings]\r\ntitle=Packed\r\n[integrity]\r\ncount=4\r\n0=license.dat\r\n1=fonts.ttf\r\n"
        "2=TTF;PNG\r\n3=missing.dat\r\nchecksum=\r\n");
    albumen::test::writeFile(source + "/data/fonts.ttf", QByteArray(1234, 'f'));
    albumen::test::writeFile(source + "/data/logo.png", QByteArray(77, 'p'));
    albumen::test::writeFile(source + "/data/lang/English/readme.txt", "hello");
    albumen::test::writeFile(source + "/albumen.ini", "[common]\r\nversion=1\r\n");
    albumen::test::writeFile(source + "/help/index.html", "<html></html>");
    ASSERT_EQ(run(ALBUMEN_EDITION_PACKER, {source, target}), 0);

    EXPECT_EQ(albumen::test::readFile(target + "/albumen.ini"),
        albumen::test::readFile(source + "/albumen.ini"));
    EXPECT_EQ(
        albumen::test::readFile(target + "/data/lang/English/readme.txt"), QByteArray("hello"));
    // The copy has to pass over the plain configuration, or the installed edition would carry it
    // readable beside the enciphered one.
    EXPECT_FALSE(QFileInfo::exists(target + "/data/license.ini"));

    // The python reference of the cipher deciphers what the packer wrote.
    const QString plain = dir.filePath("license.txt");
    // The key goes over as hex, since raw bytes such as zero cannot be passed in a command-line
    // argument.
    ASSERT_EQ(run("/usr/bin/python3",
                  {albumen::test::sourceDir() + "/tests/foundation/crypto/aes_reference.py",
                      "decrypt", QString::fromLatin1(ConfigPassword.toHex()), "1",
                      target + "/data/license.dat", plain}),
        0);
    ini::IniFile config(ini::IniCodePage::latin1());
    config.parse(albumen::test::readFile(plain));
    EXPECT_EQ(config.text("settings", "title"), "Packed");
    const QString checksum = config.text("integrity", "checksum");

    // The same figure from shell tools: the sizes summed, the decimal text digested.
    const QString script
        = QStringLiteral("cd '%1' && s=$(( $(stat -c %s license.dat) + $(stat -c %s fonts.ttf)"
                         " + $(stat -c %s fonts.ttf) + $(stat -c %s logo.png) - 1 ))"
                         " && printf '%d' \"$s\" | md5sum | cut -d' ' -f1")
              .arg(target + "/data");
    // With the files above the script digests the size of license.dat plus 1234 + 1234 + 77 - 1 =
    // 2544: fonts.ttf counts twice, by name and by extension, and the missing file counts as -1.
    QByteArray shell;
    ASSERT_EQ(run("sh", {"-c", script}, &shell), 0);
    EXPECT_EQ(checksum, QString::fromLatin1(shell.trimmed()));
    EXPECT_EQ(checksum, checksum.toLower());
}

TEST(EditionPacker, RelativePathsGiveTheSameEdition)
{
    QTemporaryDir dir;
    // This list has no checksum line at all, so the packer must add one and not just fill it in.
    albumen::test::writeFile(dir.filePath("source/data/license.ini"),
        "[settings]\r\ntitle=Packed\r\n[integrity]\r\ncount=2\r\n0=license.dat\r\n1=fonts.ttf\r\n");
    albumen::test::writeFile(dir.filePath("source/data/fonts.ttf"), QByteArray(1234, 'f'));
    ASSERT_EQ(run(ALBUMEN_EDITION_PACKER, {dir.filePath("source"), dir.filePath("absolute")}), 0);
    ASSERT_EQ(run(ALBUMEN_EDITION_PACKER, {"./source/", "relative"}, nullptr, dir.path()), 0);

    QStringList files;
    QDirIterator it(dir.filePath("relative"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir.filePath("relative")).relativeFilePath(it.next()));
    // QDirIterator promises no order, so the names are sorted before they are compared. The exact
    // list also proves that license.ini was not copied.
    files.sort();
    EXPECT_EQ(files, QStringList({"data/fonts.ttf", "data/license.dat"}));
    const auto checksum = [&](const QString& edition) {
        ini::IniFile config(ini::IniCodePage::latin1());
        config.parse(
            DecryptFileToString(dir.filePath(edition + "/data/license.dat"), ConfigPassword));
        return config.text("integrity", "checksum");
    };
    // The length is tested first because two missing checksums would be empty and compare as
    // equal.
    EXPECT_EQ(checksum("relative").size(), 32);
    EXPECT_EQ(checksum("relative"), checksum("absolute"));
}

// No packer runs here, so the test fails if the edition folder has not been filled beforehand.
TEST(EditionPacker, TheBuildMadeTheSampleEdition)
{
    const QString edition = ALBUMEN_EDITION_DIR;
    EXPECT_TRUE(QFileInfo::exists(edition + "/albumen.ini"));
    EXPECT_TRUE(QFileInfo::exists(edition + "/help/index.html"));
    const QByteArray plain = DecryptFileToString(edition + "/data/license.dat", ConfigPassword);
    ini::IniFile config(ini::IniCodePage::latin1());
    config.parse(plain);
    EXPECT_FALSE(config.text("settings", "title").isEmpty());
    EXPECT_EQ(config.text("integrity", "checksum").size(), 32);

    ini::IniFile defaults;
    ASSERT_EQ(defaults.load(edition + "/albumen.ini"), ini::IniLoadResult::Loaded);
    for (const QString& key : defaults.keyNames("messages"))
        EXPECT_EQ(defaults.text("messages", key), "1") << key.toStdString();
}

TEST(EditionPacker, RefusesSourcesWithoutAConfiguration)
{
    QTemporaryDir dir;
    // PackEdition fails on opening data/license.ini, before it copies anything, and main turns
    // that into 1; a wrong number of arguments gives 2.
    EXPECT_EQ(run(ALBUMEN_EDITION_PACKER, {dir.filePath("nothing"), dir.filePath("out")}), 1);
    EXPECT_EQ(run(ALBUMEN_EDITION_PACKER, {}), 2);
}
