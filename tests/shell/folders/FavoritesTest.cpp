// Favourite files on disk, checked with the peers that read them: file(1) and python's
// configparser.

#include "shell/folders/Favorites.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// Favourites are written to a temporary folder and read back twice, by the program's own
// FavoriteFolder and by outside programs, so a format that only the program understands would not
// pass. AddFavorite creates each file, and the path it returns is what the later calls to read,
// list and rename work on. The helper starts a program directly, without a shell, and gives its
// trimmed standard output, or an empty string when the program does not start or finish in time,
// so a failed run shows up as a failed comparison.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(Favorites, NumberedFilesInUtf16ThatPeersRead)
{
    QTemporaryDir temp;
    const QString favorites = temp.filePath(QStringLiteral("fav/sub")); // made on demand
    const QString photos = temp.filePath(QStringLiteral("Holiday Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString first = AddFavorite(favorites, QStringLiteral("Favourite"), photos);
    // The same arguments again must give a second file with the next number instead of writing
    // over the first.
    const QString second = AddFavorite(favorites, QStringLiteral("Favourite"), photos);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Favourite 1 - Holiday Photos"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Favourite 2 - Holiday Photos"));
    EXPECT_EQ(FavoriteFolder(second), photos);

    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // The array counts bytes while fromUtf16 counts UTF-16 units, so the two bytes of the byte
    // order mark are skipped and the rest is halved.
    EXPECT_EQ(QString::fromUtf16(
                  reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2),
        QStringLiteral("[common]\r\ntype=favorite\r\nversion=1\r\npath=") + photos
            + QStringLiteral("\r\n"));

    if (!QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty()) {
        EXPECT_TRUE(run(QStringLiteral("file"), {QStringLiteral("-b"), first})
                        .contains(QStringLiteral("UTF-16, little-endian")));
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The skip stands near the end so that a machine without python3 has still run the checks
    // above.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(run(python,
                  {QStringLiteral("-c"),
                      QStringLiteral("import configparser,sys\n"
                                     "c=configparser.ConfigParser()\n"
                                     "c.read(sys.argv[1],encoding='utf-16')\n"
                                     "print(c['common']['type'],c['common']['path'])"),
                      second}),
        QStringLiteral("favorite ") + photos);
}

TEST(Favorites, DeletedFoldersRootAndRenames)
{
    QTemporaryDir temp;
    const QString favorites = temp.filePath(QStringLiteral("fav"));
    const QString kept = temp.filePath(QStringLiteral("kept"));
    const QString gone = temp.filePath(QStringLiteral("gone"));
    QDir().mkpath(kept);
    QDir().mkpath(gone);
    const QString keptFile = AddFavorite(favorites, QStringLiteral("F"), kept);
    const QString goneFile = AddFavorite(favorites, QStringLiteral("F"), gone);
    QDir(gone).removeRecursively();
    // Only the folder was removed, not its favourite, so the listing has to look at where each
    // file leads.
    EXPECT_EQ(ValidFavoriteFiles(favorites), QStringList{keptFile});
    EXPECT_TRUE(FavoriteFolder(goneFile).isEmpty());

    // "/" has no name: the favourite is called after "root", not "F 1 - ".
    EXPECT_EQ(
        QFileInfo(FavoriteFileName(favorites, QStringLiteral("F"), QStringLiteral("/"))).fileName(),
        QStringLiteral("F 1 - root"));

    QString renamed;
    // Three names are refused: blanks only, the name given to the other favourite, and one with a
    // slash, which would point into another folder. The accepted rename below needs the file to
    // have survived all three.
    EXPECT_FALSE(RenameFavorite(keptFile, QStringLiteral("  "), &renamed));
    EXPECT_FALSE(RenameFavorite(keptFile, QFileInfo(goneFile).fileName(), &renamed));
    EXPECT_FALSE(RenameFavorite(keptFile, QStringLiteral("a/b"), &renamed));
    EXPECT_TRUE(QFile::exists(keptFile));
    ASSERT_TRUE(RenameFavorite(keptFile, QStringLiteral("My best"), &renamed));
    EXPECT_EQ(renamed, QDir(favorites).filePath(QStringLiteral("My best")));
    EXPECT_EQ(FavoriteFolder(renamed), kept);
    EXPECT_FALSE(QFile::exists(keptFile));
}

// A folder whose name holds a line break, even one crafted to read as another path, is
// the folder its favourite leads to.
TEST(Favorites, AFolderNamedWithALineBreakIsTheOneItsFavouriteLeadsTo)
{
    QTemporaryDir temp;
    const QString favorites = temp.filePath(QStringLiteral("fav"));
    // Written raw, the second name would add a path line of its own that names temp.path(). That
    // folder exists, so a reader misled by it would return a plausible but wrong folder, which
    // only the exact comparison below notices.
    for (const QString& name :
        {QStringLiteral("Trip\n2024"), QStringLiteral("x\r\npath=") + temp.path(),
            QStringLiteral("tab\there"), QStringLiteral("x\r\n[common]\r\npath=") + temp.path()}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = temp.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = AddFavorite(favorites, QStringLiteral("F"), folder);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(FavoriteFolder(file), folder);
    }
}

} // namespace
} // namespace albumen::test
