/*
 * Checks that a failed save is explained by its real cause. The first test hands error numbers and
 * paths to WriteFailureCauseOf, packs the cause with the path into a WriteFailure and compares the
 * sentence WriteFailureReason makes of it in three languages. The second lets a child process, run
 * as another user, try to write a file of root's and reads the reason from its output. Both need
 * root, because one gives a file away and the other changes the user, and they are skipped
 * otherwise.
 */
#include "foundation/ui/WriteFailureText.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/ReadingDirection.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace albumen;

namespace {

// Serves as user id and group id alike. It must not be 0, since the tests run as root and the file
// has to belong to somebody else.
constexpr uid_t kWriteFailureOtherUser = 65534;

// The ASSERT macros leave only this function, which is why it returns void; the calling test
// records the failure and goes on. The file is closed when the function returns, so the bytes are
// written out before a caller changes the owner or starts a child.
void writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The edition's language file with the user's language set, as the program finds it.
class WriteFailureLanguage {
public:
    // Builds a small edition in a temporary folder: the program path points into it, with the
    // language file and an albumen.ini naming the language beside it. The ini file is closed at
    // the end of the constructor, before a test asks for its first text.
    explicit WriteFailureLanguage(const char* language)
    {
        SetProgramFile(dir.filePath(QStringLiteral("albumen")));
        QFile::copy(test::sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            dir.filePath(QStringLiteral("albumen.lng")));
        QFile ini(dir.filePath(QStringLiteral("albumen.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        // The case loop makes a new edition for each language, so nothing indexed for an earlier
        // folder may answer for this one.
        TLanguageFileIndex::ClearCache();
    }
    // The body runs before the member dir is destroyed, so the cache and the program path are let
    // go while the folder still exists.
    ~WriteFailureLanguage()
    {
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
    }

private:
    QTemporaryDir dir;
};

} // namespace

// Each refusal the system gives is told as the cause a person can act on: the file of
// another user is not a read-only folder, a file over the file system's largest (FAT's
// 4 GB) is not a full disk; in each language of the edition, naming the file or folder.
TEST(WriteFailureText, EachErrorNumberIsToldAsItsOwnCause)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the file of another user needs root to be made";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.path();
    const QString own = folder + QStringLiteral("/Own.bri");
    const QString others = folder + QStringLiteral("/Others.bri");
    // Never created, so there is no owner to compare: a refusal here has to come out as
    // FileProtected and not as OtherUsersFile.
    const QString fresh = folder + QStringLiteral("/New.bri");
    writeWholeFile(own, "book");
    writeWholeFile(others, "book");
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), kWriteFailureOtherUser,
                  kWriteFailureOtherUser),
        0);

    // The same error number can mean different causes: EPERM on Others.bri is OtherUsersFile, but
    // on Own.bri it is FileProtected. The texts are only the beginnings of the sentences, with %1
    // for the file and %2 for its folder.
    const struct {
        const char* name;
        int errorNumber;
        QString file;
        WriteFailureCause cause;
        const char* english;
        const char* german;
        const char* hebrew; // how the reason begins
    } cases[] = {
        {"full disk", ENOSPC, own, WriteFailureCause::NoRoom, "There is no room left on the disk",
            "Auf dem Datentr\u00e4ger", "אין עוד מקום"},
        {"quota used up", EDQUOT, own, WriteFailureCause::NoRoom,
            "There is no room left on the disk", "Auf dem Datentr\u00e4ger", "אין עוד מקום"},
        {"file over FAT's largest", EFBIG, own, WriteFailureCause::FileTooLarge,
            "The file %1 is larger than the file system", "Die Datei %1 ist gr\u00f6\u00dfer",
            "הקובץ %1 גדול"},
        {"read-only disk", EROFS, own, WriteFailureCause::ReadOnly, "The folder %2 is read-only.",
            "Der Ordner %2 ist schreibgesch\u00fctzt.", "התיקייה %2"},
        {"another user's file, refused", EACCES, others, WriteFailureCause::OtherUsersFile,
            "The file %1 belongs to another user", "Die Datei %1 geh\u00f6rt einem anderen",
            "הקובץ %1 שייך"},
        {"another user's file, not permitted", EPERM, others, WriteFailureCause::OtherUsersFile,
            "The file %1 belongs to another user", "Die Datei %1 geh\u00f6rt einem anderen",
            "הקובץ %1 שייך"},
        {"own file protected", EPERM, own, WriteFailureCause::FileProtected,
            "The file %1 is protected against changes.",
            "Die Datei %1 ist gegen \u00c4nderungen gesch\u00fctzt.", "הקובץ %1 מוגן"},
        {"new file refused", EACCES, fresh, WriteFailureCause::FileProtected,
            "The file %1 is protected against changes.",
            "Die Datei %1 ist gegen \u00c4nderungen gesch\u00fctzt.", "הקובץ %1 מוגן"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteFailureCause cause = WriteFailureCauseOf(c.errorNumber, c.file);
        EXPECT_EQ(int(cause), int(c.cause));
        const WriteFailure failure{cause, c.file};
        // Fills the placeholders the way the message does, with the paths wrapped by
        // ShownLeftToRight, so that the comparison also holds within a Hebrew sentence.
        const auto expected = [&](const char* text) {
            return QString::fromUtf8(text)
                .replace(QLatin1String("%1"), ShownLeftToRight(QDir::toNativeSeparators(c.file)))
                .replace(QLatin1String("%2"), ShownLeftToRight(folder));
        };
        for (const auto& [language, text] :
            {std::pair{"english", c.english}, {"german", c.german}, {"hebrew", c.hebrew}}) {
            SCOPED_TRACE(language);
            // Lives for one pass of the loop, so each language starts with its own folder and an
            // empty cache.
            const WriteFailureLanguage shown(language);
            const QString reason = WriteFailureReason(failure);
            EXPECT_TRUE(reason.startsWith(expected(text))) << reason.toStdString();
        }
    }
}

// The real case: a book another user saved in a shared folder that everyone may write (with
// the sticky bit, as shared folders have it): this user's save of it is refused, and the
// message names the file and its owner, not a read-only folder.
TEST(WriteFailureText, AnotherUsersFileInASharedFolderIsNamedAsSuch)
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "another user is played with setpriv as root";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // QTemporaryDir makes its folder for the owner alone. Without this the other user could not
    // even reach the shared folder, and the refusal would have the wrong cause.
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
    const QString shared = scratch.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString book = shared + QStringLiteral("/Holidays.bri");
    writeWholeFile(book, "saved by root");

    QProcess child;
    // The child gives up root's user, group and supplementary groups, so no right of root's is
    // left to let the write through. The "--" ends setpriv's own options; what follows is the
    // command it runs.
    child.start(QStringLiteral("/usr/bin/setpriv"),
        {QStringLiteral("--reuid=%1").arg(kWriteFailureOtherUser),
            QStringLiteral("--regid=%1").arg(kWriteFailureOtherUser),
            QStringLiteral("--clear-groups"), QStringLiteral("--"),
            QStringLiteral(FOUNDATION_CHILD), QStringLiteral("write"),
            scratch.filePath(QStringLiteral("albumen")), book});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    EXPECT_EQ(said,
        QStringLiteral("reason:The file %1 belongs to another user and may not be changed by you.")
            .arg(ShownLeftToRight(book)))
        << child.readAllStandardError().toStdString();
    // The refusal must come before anything is lost: the bytes root saved are still there.
    QFile kept(book);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("saved by root"));
}
