#include "foundation/files/StagedFolderMirror.h"
#include "foundation/files/FileUtils.h"

#include "FileTestHelpers.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <map>

using namespace albumen;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

using Contents = std::map<QString, QByteArray>;

// What a reader holding `token` sees in the folder.
Contents seen(const QString& folder, const QString& token)
{
    Contents contents;
    for (const MirroredFile& file : StagedFolderMirror::files(folder, token))
        contents[file.name] = readFile(file.path);
    return contents;
}

Contents onDisk(const QString& folder)
{
    Contents contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return contents;
}

const QString OldToken = QStringLiteral("00000000000000aa");
const QString NewToken = QStringLiteral("0123456789abcdef");

} // namespace

// Between the stage and the end of the commit, a reader with the old token sees the old
// contents and one with the new token the new ones, whichever step a kill stops.
TEST(StagedFolderMirror, EachTokenSeesItsOwnContentsAtEveryStep)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("work"));
    const QString target = dir.filePath(QStringLiteral("Book Files"));
    writeFile(target + QStringLiteral("/a.image"), "old a");
    writeFile(target + QStringLiteral("/keep.image"), "kept");
    writeFile(target + QStringLiteral("/gone.image"), "removed by the new book");
    writeFile(target + QStringLiteral("/old/deep.text"), "removed with its folder");
    writeFile(source + QStringLiteral("/a.image"), "new a, reusing the name");
    writeFile(source + QStringLiteral("/lib/sky.jpg"), "new in a new folder");
    // an unchanged file is copied with its time, so the mirror leaves it where it is
    ASSERT_TRUE(CopyFileWhole(target + QStringLiteral("/keep.image"),
        source + QStringLiteral("/keep.image"), CopyDurability::Plain));
    const Contents oldBook = onDisk(target);
    const Contents newBook = onDisk(source);

    StagedFolderMirror mirror(source, target, NewToken);
    ASSERT_TRUE(mirror.stage());
    EXPECT_EQ(seen(target, OldToken), oldBook);
    EXPECT_EQ(seen(target, QString()), oldBook);
    EXPECT_EQ(seen(target, NewToken), newBook);
    EXPECT_EQ(readFile(target + QStringLiteral("/a.image")), "old a") << "nothing old changed";
    EXPECT_FALSE(QFileInfo::exists(
        target + QStringLiteral("/.keep.image.") + NewToken + QStringLiteral(".saving")))
        << "unchanged files are not copied";

    // a kill after the first rename of the commit: the new token still sees the new book,
    // and finishing the interrupted save gives exactly the new book
    ASSERT_EQ(::rename(QFile::encodeName(target + QStringLiteral("/.a.image.") + NewToken
                           + QStringLiteral(".saving")),
                  QFile::encodeName(target + QStringLiteral("/a.image"))),
        0);
    EXPECT_EQ(seen(target, NewToken), newBook);
    ASSERT_TRUE(StagedFolderMirror::complete(target, NewToken));
    EXPECT_EQ(onDisk(target), newBook);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/old")));

    // a save that never reached its switch is cleared, and its list read by nobody
    writeFile(source + QStringLiteral("/a.image"), "a third version");
    StagedFolderMirror abandoned(source, target, OldToken);
    ASSERT_TRUE(abandoned.stage());
    EXPECT_EQ(seen(target, NewToken), newBook);
    ASSERT_TRUE(StagedFolderMirror::complete(target, NewToken));
    EXPECT_EQ(onDisk(target), newBook);
}

// A list in the user's folder is read as data: names that leave the folder make it no list.
TEST(StagedFolderMirror, ListsNamingFilesOutsideTheFolderAreIgnored)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Book Files"));
    writeFile(dir.filePath(QStringLiteral("secret")), "outside");
    writeFile(target + QStringLiteral("/a.image"), "a");
    for (const QByteArray& list : {QByteArray("../secret\n.\n"), QByteArray("/etc/passwd\n.\n"),
             QByteArray("a/./../../secret\n.\n"), QByteArray("a.image\n")}) {
        SCOPED_TRACE(list.toStdString());
        writeFile(target + QStringLiteral("/.") + NewToken + QStringLiteral(".files"), list);
        const Contents contents = seen(target, NewToken);
        EXPECT_EQ(contents.size(), 1u);
        EXPECT_EQ(contents.count(QStringLiteral("a.image")), 1u);
    }
    ASSERT_TRUE(StagedFolderMirror::complete(target, NewToken));
    EXPECT_EQ(onDisk(target), (Contents{{QStringLiteral("a.image"), "a"}}));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("secret"))), "outside");
}
