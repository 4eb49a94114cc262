// The program's file writers keep a held folder listing right: whatever they write, replace,
// move or drop in the folder, the listing answers what a fresh read would, and only a change
// none of them made has the folder read again.

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTFileStream.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DirectoryReads.h"

namespace albumen::test {
namespace {

TEST(FolderNotes, EveryWriterKeepsAHeldListingRight)
{
    QTemporaryDir outside;
    ASSERT_TRUE(SafeFileWriter::writeFile(QDir(outside.path()).filePath("x.image"), "photo"));
    const QString archive = QDir(outside.path()).filePath("book.zip");
    {
        zip::ZipArchiveWriter writer(archive);
        writer.addData("text", "A.text", zip::EntryCompression::Deflate);
        writer.addData({}, "a.cac", zip::EntryCompression::Store);
        writer.addData("deep", "A.folder/inner/a.image", zip::EntryCompression::Store);
        writer.close();
    }
    struct Case {
        const char* name;
        // Changes the files of stem "a" in `folder`; `look` asks the listing in between.
        std::function<void(const QDir& folder, const std::function<void()>& look)> change;
    };
    const Case cases[] = {
        {"a file replaced by the checked writer",
            [](const QDir& folder, const auto&) {
                ASSERT_TRUE(SafeFileWriter::writeFile(folder.filePath("a.text"), "new"));
            }},
        {"a checked write dropped half-way",
            [](const QDir& folder, const auto& look) {
                SafeFileWriter writer(folder.filePath("a.flt"));
                ASSERT_TRUE(writer.open());
                ASSERT_TRUE(writer.write("half"));
                look();
                writer.discard();
            }},
        {"a clip-art stream committed",
            [](const QDir& folder, const auto& look) {
                TZTFileStream stream(folder.filePath("a.clp"), TZTFileMode::Create);
                stream.Device().write("CLIP");
                look();
                stream.Commit();
            }},
        {"a clip-art stream dropped",
            [](const QDir& folder, const auto& look) {
                auto stream = std::make_unique<TZTFileStream>(
                    folder.filePath("a.clp"), TZTFileMode::Create);
                look();
                stream.reset();
            }},
        {"a photo copied in",
            [&](const QDir& folder, const auto&) {
                ASSERT_TRUE(CopyFileWhole(QDir(outside.path()).filePath("x.image"),
                    folder.filePath("a.IMAGE"), CopyDurability::Plain));
            }},
        {"a file moved over another",
            [](const QDir& folder, const auto&) {
                ASSERT_TRUE(MoveFileOverwrite(folder.filePath("a.cac"), folder.filePath("a.text")));
            }},
        {"a file removed",
            [](const QDir& folder, const auto&) {
                ASSERT_TRUE(RemoveFile(folder.filePath("a.image")));
            }},
        {"the folder emptied", [](const QDir& folder, const auto&) { ClearFolder(folder.path()); }},
        {"an archive unpacked into it",
            [&](const QDir& folder, const auto&) {
                zip::ZipArchiveReader(archive).extractAll(
                    folder.path(), {}, zip::ExtractDurability::Scratch);
            }},
        {"an archive unpacked and synced",
            [&](const QDir& folder, const auto&) {
                zip::ZipArchiveReader(archive).extractAll(folder.path());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir folder(dir.path());
        for (const char* name : {"a.image", "a.cac", "a.text", "b.image"})
            ASSERT_TRUE(SafeFileWriter::writeFile(folder.filePath(name), "old"));
        const FolderListingHold hold(dir.path());
        int reads = 0; // by the held listing, not by the comparison
        const auto look = [&](const QString& stem) {
            const QStringList asked{stem.toUpper() + ".image", stem + ".FOLDER"};
            QStringList files, entries;
            {
                const DirectoryReads counted(dir.path());
                files = FolderFilesOfStem(dir.path(), stem);
                for (const QString& name : asked)
                    entries << FolderEntryIgnoringCase(dir.path(), name);
                reads += counted.count();
            }
            EXPECT_EQ(files, filesOfStemOnDisk(dir.path(), stem)) << stem.toStdString();
            for (qsizetype i = 0; i < asked.size(); ++i)
                EXPECT_EQ(entries[i], entryIgnoringCaseOnDisk(dir.path(), asked[i]));
        };
        look("a");
        ASSERT_EQ(reads, 1);
        // While the change is half done its temporary file may be read from the folder.
        c.change(folder, [&] { look("a"); });
        reads = 0;
        look("a");
        EXPECT_EQ(reads, 0) << "the writer's change was read, not noted";
        // A later noted change moves the folder's stamp past whatever this one left
        // unnoted: the listing must hold it already.
        ASSERT_TRUE(CopyFileWhole(QDir(outside.path()).filePath("x.image"),
            folder.filePath("b.later"), CopyDurability::Plain));
        look("a");
        look("b");
    }
}

} // namespace
} // namespace albumen::test
