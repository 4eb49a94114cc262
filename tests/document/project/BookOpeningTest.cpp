// What opening a book costs: the working folder is read a fixed number of times, however
// many objects ask it for their files and however many files it holds.

#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BookFixture.h"
#include "DirectoryReads.h"

namespace albumen::test {
namespace {

enum class Frames {
    Empty, // image frames without a photo, each with a leftover file of its id
    PhotoNamedInOtherCase, // the photo file's extension differs in case from the book's name
    Text, // text frames with their text files
};

class BookOpening : public BookFixture {
protected:
    // A saved book of `count` frames of the kind spread over its pages, with `filler`
    // empty files of no object beside them in the archive.
    QString saveBook(Frames kind, int count, int filler)
    {
        TZTNewData data;
        data.Product = QStringLiteral("00");
        data.Format = 1;
        data.Style = QStringLiteral("classic");
        data.PageCount = 24;
        EXPECT_TRUE(edit->New(data));
        const QDir folder(home());
        for (int i = 0; i < count; ++i) {
            TFBSinglePage& page
                = *edit->DoublePages[std::size_t(1 + i % (edit->DoublePageCount() - 2))]->RightPage;
            TFBObjectIni* keys = nullptr;
            switch (kind) {
            case Frames::Empty:
                keys = addImage(page, "10;10;0;50;50", false);
                write(folder.filePath(keys->Id + QStringLiteral(".cac")), "left over");
                break;
            case Frames::PhotoNamedInOtherCase:
                keys = addImage(page, "10;10;0;50;50");
                EXPECT_TRUE(QFile::rename(folder.filePath(keys->Id + QStringLiteral(".image")),
                    folder.filePath(keys->Id + QStringLiteral(".IMAGE"))));
                break;
            case Frames::Text:
                keys = page.Append(
                    std::make_unique<TFBObjectIni>(edit.get(), QString(), otText, 3 + i, &page));
                keys->SetValue("position", "10;150;0;100;20");
                write(folder.filePath(keys->Id + QStringLiteral(".text")),
                    QByteArray("\xff\xfe", 2) + QByteArray("H\0i\0", 4));
                keys->SetValue("data", "{home}\\" + keys->Id.toLatin1());
                break;
            }
            ids << keys->Id;
        }
        for (int i = 0; i < filler; ++i)
            write(folder.filePath(QStringLiteral("filler%1.dat").arg(i)), QByteArray());
        // Without the pages' thumbnails (a book of another program or version), the opening
        // draws every page, and so loads every object.
        for (const auto& doublePage : edit->DoublePages)
            doublePage->Thumbnail = Bitmap32();
        for (const QString& thumbnail : folder.entryList({QStringLiteral("*.bmp")}, QDir::Files))
            QFile::remove(folder.filePath(thumbnail));
        const QString archive = files.filePath(QStringLiteral("book%1.zfb").arg(count));
        EXPECT_TRUE(edit->Save(archive, QStringLiteral("ver2a"), QString()));
        edit->Close();
        return archive;
    }

    // The reads of the working folder while the book opens.
    int readsWhileOpening(const QString& archive)
    {
        const DirectoryReads reads(home());
        EXPECT_TRUE(edit->Load(archive));
        return reads.count();
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TFBObjectIni* loaded(const QString& id) const
    {
        for (const auto& page : edit->DoublePages)
            for (TFBSinglePage* side : {page->LeftPage.get(), page->RightPage.get()})
                if (TFBObjectIni* keys = side->FindObjectById(id))
                    return keys;
        return nullptr;
    }

    QTemporaryDir files;
    QStringList ids;
};

TEST_F(BookOpening, TheWorkingFolderIsReadAsOftenForFourTimesTheObjects)
{
    struct Case {
        const char* name;
        Frames kind;
    };
    for (const Case& c : {Case{"empty image frames", Frames::Empty},
             Case{"photos named in another case", Frames::PhotoNamedInOtherCase},
             Case{"texts", Frames::Text}}) {
        SCOPED_TRACE(c.name);
        ids.clear();
        const QString few = saveBook(c.kind, 6, 300);
        ids.clear();
        const QString many = saveBook(c.kind, 24, 300);
        const int readsOfFew = readsWhileOpening(few);
        const int readsOfMany = readsWhileOpening(many);
        EXPECT_EQ(readsOfMany, readsOfFew) << "the folder is read once per object or more";
        EXPECT_LE(readsOfMany, 2);
        ASSERT_TRUE(QDir(home()).entryList({QStringLiteral("*.bmp")}, QDir::Files).isEmpty());

        // What the listing answered is what the folder holds.
        const QDir folder(home());
        for (const QString& id : ids) {
            TFBObjectIni* keys = loaded(id);
            ASSERT_NE(keys, nullptr) << id.toStdString();
            switch (c.kind) {
            case Frames::Empty:
                EXPECT_FALSE(folder.exists(id + QStringLiteral(".cac")))
                    << "an empty frame's leftover file is removed as it loads";
                break;
            case Frames::PhotoNamedInOtherCase:
                EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity))
                    << "the photo is found ignoring case";
                break;
            case Frames::Text:
                EXPECT_FALSE(keys->Warnings.Contains(wlIntegrity));
                EXPECT_TRUE(folder.exists(id + QStringLiteral(".text")));
                break;
            }
        }
        edit->Close();
    }
}

} // namespace
} // namespace albumen::test
