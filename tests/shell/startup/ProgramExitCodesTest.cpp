/*
 * Starts the built program in a private copy of the sample edition, with one data file cut in
 * half, and checks its exit code and that the user's files keep their content. SetUp makes the
 * copy and an empty home in a temporary folder, run points the environment there and turns the
 * program's end into one number, and the test compares SHA-1 sums from before and after. Without a
 * built sample edition the test is skipped.
 */
#include "foundation/startup/StartupSequence.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "BuiltEdition.h"

namespace albumen::test {
namespace {

QByteArray checksumOf(const QString& file)
{
    // An unreadable file gives an empty result, which differs from any real sum, so a file the
    // program deleted is noticed too.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha1).toHex();
}

// The built program in a copy of the edition, in a home of its own, each start in a network
// namespace of its own where the system allows one (the single-instance socket is
// machine-wide otherwise).
class ProgramExitCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        edition = builtEditionDir();
        if (edition.isEmpty())
            GTEST_SKIP() << "the packed sample edition is not built beside the tests";
        ASSERT_TRUE(temp.isValid());
        QProcess copy;
        // The -a option keeps the file modes, so the copied program stays executable.
        copy.start(QStringLiteral("cp"),
            {QStringLiteral("-a"), edition, temp.filePath(QStringLiteral("edition"))});
        ASSERT_TRUE(copy.waitForFinished(30000));
        ASSERT_EQ(copy.exitCode(), 0);
        for (const char* folder : {"home", "config", "data", "cache", "runtime", "tmp"})
            QDir().mkpath(temp.filePath(QLatin1String(folder)));
        // The XDG rules want a runtime folder that is open to its owner alone.
        QFile::setPermissions(temp.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Returns the program's exit code, -1 when it had to be killed after 30 seconds, or -2 when it
    // crashed. Neither negative value can be an exit code, which lies between 0 and 255 here.
    int run(const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), temp.filePath(QStringLiteral("home")));
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_CACHE_HOME"), temp.filePath(QStringLiteral("cache")));
        environment.insert(
            QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("runtime")));
        // The offscreen platform draws without a display, so the test also runs where no screen
        // exists.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), temp.filePath(QStringLiteral("tmp")));
        // Closes the start-up's message box, as a person would.
        environment.insert(QStringLiteral("ALBUMEN_CLOSE_AFTER_MS"), QStringLiteral("300"));
        QProcess program;
        program.setProcessEnvironment(environment);
        const QString executable = temp.filePath(QStringLiteral("edition/albumen"));
        QProcess probe;
        // Tries the namespace on a harmless command first. If unshare is missing or not permitted,
        // the program is started directly instead of reporting unshare's failure as its own.
        // unshare replaces itself with the program, so the exit code seen is the program's.
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
        if (probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0)
            program.start(QStringLiteral("unshare"),
                QStringList{QStringLiteral("-n"), executable} + arguments);
        else
            program.start(executable, arguments);
        if (!program.waitForFinished(30000)) {
            program.kill();
            // Waits for the killed process to be gone before its QProcess is destroyed.
            program.waitForFinished();
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    }

    QString edition;
    QTemporaryDir temp;
};

TEST_F(ProgramExitCodes, ADamagedEditionEndsWithItsCodeAndLeavesTheUsersFilesAlone)
{
    // The user's settings and a book of an earlier run.
    const QString settings = temp.filePath(QStringLiteral("config/Albumen/Program/albumen.ini"));
    const QString book = temp.filePath(QStringLiteral("home/Documents/Albumen/Projects/Trip.bri"));
    for (const QString& file : {settings, book}) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[common]\r\nversion=1\r\nlanguage=German\r\n");
    }
    const QByteArray settingsBefore = checksumOf(settings);
    const QByteArray bookBefore = checksumOf(book);

    QFile configuration(temp.filePath(QStringLiteral("edition/data/license.dat")));
    ASSERT_TRUE(configuration.open(QIODevice::ReadWrite));
    // ReadWrite keeps the content, so the file stays present but loses its second half: 1000 bytes
    // would become 500.
    const qint64 size = configuration.size();
    ASSERT_TRUE(configuration.resize(size / 2));
    configuration.close();

    EXPECT_EQ(run(), int(secDataIntegrity));
    EXPECT_EQ(checksumOf(settings), settingsBefore);
    EXPECT_EQ(checksumOf(book), bookBefore);
}

} // namespace
} // namespace albumen::test
