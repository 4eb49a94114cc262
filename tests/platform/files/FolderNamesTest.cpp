/*
 * Checks the lookup of a folder's files by stem and of entries by name against a direct reading of
 * the folder. The second test holds the folder's listing and counts directory reads: changes made
 * through SafeFileWriter and RemoveFile are noted in the listing, while a file written directly
 * with QFile costs another read.
 */
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "DirectoryReads.h"

namespace albumen::test {
namespace {

// Writes with QFile and not SafeFileWriter, so a held listing is not told of the file.
void writeOneByte(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(FolderNames, FindsTheFilesOfAStemAndNamesIgnoringCase)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Near misses are included: "a10.image" only begins with "a1", and "c" and "c." have nothing
    // after a dot. "a1" and "A1" side by side need a file system that tells case apart.
    for (const char* name : {"a1.image", "a1.flt", "A1.cac", "a10.image", "b.IMAGE", "b.image.old",
             "c", "c.", "Mixed.Text"})
        writeOneByte(QDir(folder).filePath(QString::fromLatin1(name)));
    // A folder must not turn up among the files of stem "d", yet its name is found by the lookup
    // ignoring case.
    QDir(folder).mkdir(QStringLiteral("d.folder"));
    struct Case {
        const char* stem;
        QStringList names;
    };
    // The exact spelling goes first: "a1" leaves out A1.cac, and "A1" gives nothing else. "B" has
    // no exact match and falls back to the files of "b".
    for (const Case& c : {Case{"a1", {"a1.flt", "a1.image"}}, Case{"A1", {"A1.cac"}},
             Case{"b", {"b.IMAGE", "b.image.old"}}, Case{"B", {"b.IMAGE", "b.image.old"}},
             Case{"c", {}}, Case{"d", {}}, Case{"mixed", {"Mixed.Text"}}, Case{"a", {}}}) {
        QStringList expected;
        for (const QString& name : c.names)
            expected << QDir(folder).filePath(name);
        EXPECT_EQ(FolderFilesOfStem(folder, QString::fromLatin1(c.stem)), expected) << c.stem;
        EXPECT_EQ(FolderFilesOfStem(folder, QString::fromLatin1(c.stem)),
            filesOfStemOnDisk(folder, QString::fromLatin1(c.stem)))
            << c.stem;
    }
    EXPECT_EQ(
        FolderEntryIgnoringCase(folder, QStringLiteral("B.image")), QStringLiteral("b.IMAGE"));
    EXPECT_EQ(
        FolderEntryIgnoringCase(folder, QStringLiteral("D.FOLDER")), QStringLiteral("d.folder"));
    EXPECT_EQ(FolderEntryIgnoringCase(folder, QStringLiteral("e")), QString());
}

// While the folder is held, the program's own writes, copies and removals keep the listing
// right without reading the folder again; a change made behind the writers' backs is seen
// and has the folder read once more.
TEST(FolderNames, AHeldListingFollowsTheWritersAndSeesOtherChanges)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDir names(folder);
    for (int i = 0; i < 50; ++i)
        writeOneByte(names.filePath(QStringLiteral("p%1.image").arg(i)));
    const FolderListingHold hold(folder);
    int reads = 0; // by the held listing, not by the comparison
    const auto check = [&](const QString& stem) {
        QStringList files;
        {
            // Counts only while this block lasts, so the reading by filesOfStemOnDisk below stays
            // out of the number.
            const DirectoryReads counted(folder);
            files = FolderFilesOfStem(folder, stem);
            reads += counted.count();
        }
        EXPECT_EQ(files, filesOfStemOnDisk(folder, stem)) << stem.toStdString();
    };
    // The first lookup has to read the folder; the lookups up to the next check of the count must
    // live on that one reading.
    check(QStringLiteral("p1"));
    EXPECT_EQ(reads, 1);

    ASSERT_TRUE(SafeFileWriter::writeFile(names.filePath(QStringLiteral("p1.flt")), "settings"));
    check(QStringLiteral("p1"));
    ASSERT_TRUE(RemoveFile(names.filePath(QStringLiteral("p1.image"))));
    check(QStringLiteral("p1"));
    ASSERT_TRUE(SafeFileWriter::writeFile(names.filePath(QStringLiteral("New.CAC")), "cache"));
    EXPECT_EQ(
        FolderEntryIgnoringCase(folder, QStringLiteral("new.cac")), QStringLiteral("New.CAC"));
    check(QStringLiteral("new"));
    // Starts at 2 because p1.image is already gone. Each stem must come back empty right after its
    // file is removed.
    for (int i = 2; i < 50; ++i) {
        ASSERT_TRUE(RemoveFile(names.filePath(QStringLiteral("p%1.image").arg(i))));
        check(QStringLiteral("p%1").arg(i));
    }
    EXPECT_EQ(reads, 1) << "the writers' notes kept the listing";

    // The folder's time must move past the last noted change to show another one.
    QThread::msleep(30);
    // The loop removed p7.image, so a listing that missed this write would still answer with no
    // files.
    writeOneByte(names.filePath(QStringLiteral("p7.image")));
    check(QStringLiteral("p7"));
    EXPECT_EQ(reads, 2) << "a change no writer noted is read from the folder";
}

} // namespace
} // namespace albumen::test
