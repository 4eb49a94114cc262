// Saves of one book from this copy and from others: a book another copy or user saved since
// this copy had it is never replaced unasked, a save that meets a running one waits and may
// be cancelled, and books of one name with two extensions keep their own locks.

#include "foundation/files/SaveLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

#include "BookFixture.h"
#include "FileContents.h"

namespace albumen::test {
namespace {

void writeTurnsFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class SaveTurns : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        ASSERT_TRUE(shared.isValid());
    }

    void newBookWithAPhoto()
    {
        TZTNewData data;
        data.Product = QStringLiteral("00");
        data.Format = 1;
        data.Style = QStringLiteral("classic");
        data.PageCount = 24;
        ASSERT_TRUE(edit->New(data));
        addImage(*edit->DoublePages[2]->LeftPage, "20;30;0;80;60");
    }

    // Another copy of the program saves the book with a comment of its own: a new file put
    // in the book's place by a rename, as every save does.
    void anotherCopySaves(const QString& target, const QString& theirComment)
    {
        const QString theirs = book(QStringLiteral("theirs.bri"));
        ASSERT_TRUE(edit->Save(theirs, QStringLiteral("ver2a export"), theirComment));
        ASSERT_EQ(
            ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(target).constData()),
            0);
    }

    QString book(const QString& name) const { return shared.filePath(name); }
    QTemporaryDir shared;
};

TEST_F(SaveTurns, ABookChangedOnDiskIsReplacedOnlyWhenThePersonSaysSo)
{
    for (const QString& mode : {QStringLiteral("ver2a"), QString()}) {
        SCOPED_TRACE(mode.isEmpty() ? "folder form" : "archive form");
        const QString target
            = book(mode.isEmpty() ? QStringLiteral("Folder.bri") : QStringLiteral("Trip.bri"));
        newBookWithAPhoto();
        // a new book has nothing on disk to compare: the name the person chose is written
        writeTurnsFile(target, "a file the person chose to replace");
        ASSERT_TRUE(edit->Save(target, mode, QStringLiteral("first")));
        // this copy's own saves, and the same book copied into place again and touched
        // (a backup's restore, a share's remount), ask nothing
        ASSERT_TRUE(edit->Save(target, mode, QStringLiteral("second")));
        const QString same = book(QStringLiteral("same.bri"));
        ASSERT_TRUE(QFile::copy(target, same));
        ASSERT_EQ(
            ::rename(QFile::encodeName(same).constData(), QFile::encodeName(target).constData()),
            0);
        QFile touched(target);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(
            QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        touched.close();
        ASSERT_TRUE(edit->Save(target, mode, QStringLiteral("third")));

        anotherCopySaves(target, QStringLiteral("theirs"));
        const QByteArray theirs = readFile(target);
        EXPECT_FALSE(edit->Save(target, mode, QStringLiteral("mine")));
        EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveChangedOnDisk"));
        EXPECT_EQ(edit->ErrorArguments, QStringList{target});
        EXPECT_EQ(readFile(target), theirs) << "their book stays as they saved it";
        EXPECT_TRUE(edit->Modified);
        // a copy elsewhere or the book under another name replaces nothing of theirs
        EXPECT_TRUE(edit->Save(
            book(QStringLiteral("copy.bri")), QStringLiteral("ver2a export"), QString()));
        EXPECT_FALSE(edit->Save(target, mode, QStringLiteral("mine")));

        // the person chose to replace it: once, for that save
        edit->ReplaceChangedBook = true;
        ASSERT_TRUE(edit->Save(target, mode, QStringLiteral("mine")));
        EXPECT_NE(readFile(target), theirs);
        EXPECT_FALSE(edit->ReplaceChangedBook);
        EXPECT_TRUE(edit->Save(target, mode, QStringLiteral("mine again")));

        // an opened book: a save by another copy after the opening counts as well, and
        // opening the book again takes their save for the one this copy has
        ASSERT_TRUE(edit->Load(target));
        EXPECT_EQ(edit->Comment, QStringLiteral("mine again"));
        anotherCopySaves(target, QStringLiteral("theirs again"));
        EXPECT_FALSE(edit->Save(target, mode, QStringLiteral("again")));
        EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveChangedOnDisk"));
        ASSERT_TRUE(edit->Load(target));
        EXPECT_EQ(edit->Comment, QStringLiteral("theirs again"));
        EXPECT_TRUE(edit->Save(target, mode, QStringLiteral("again")));
    }
}

TEST_F(SaveTurns, ASaveMeetingARunningOneWaitsAndMayBeCancelled)
{
    newBookWithAPhoto();
    const QString target = book(QStringLiteral("Trip.bri"));
    // a person's own files with names like a lock's are not the lock, and stay
    writeTurnsFile(book(QStringLiteral(".Trip.lock")), "my notes");
    int waits = 0;
    edit->OnWaitForSave = [&] {
        if (++waits == 3)
            edit->SetCancel(true);
    };
    {
        // another copy saves "Trip.zfb": no reason for "Trip.bri" to wait
        const SaveLock other(book(QStringLiteral(".Trip.zfb.lock")), std::chrono::milliseconds(0));
        ASSERT_EQ(other.state(), SaveLock::State::Held);
        ASSERT_TRUE(edit->Save(target, QStringLiteral("ver2a"), QString()));
        EXPECT_EQ(waits, 0);
    }
    const QByteArray saved = readFile(target);
    {
        // another copy saves "Trip.bri" itself: this save waits, told at once, until cancelled
        const SaveLock other(book(QStringLiteral(".Trip.bri.lock")), std::chrono::milliseconds(0));
        ASSERT_EQ(other.state(), SaveLock::State::Held);
        addImage(*edit->DoublePages[3]->LeftPage, "20;30;0;80;60");
        EXPECT_FALSE(edit->Save(target, QStringLiteral("ver2a"), QString()));
        EXPECT_EQ(waits, 3);
        EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveCancelled"));
        EXPECT_EQ(readFile(target), saved) << "a cancelled save leaves the book as it was";
        EXPECT_TRUE(edit->Modified);
    }
    EXPECT_EQ(readFile(book(QStringLiteral(".Trip.lock"))), "my notes");
    // once the other save has ended, the same save goes through
    EXPECT_TRUE(edit->Save(target, QStringLiteral("ver2a"), QString()));
    EXPECT_FALSE(QFileInfo::exists(book(QStringLiteral(".Trip.bri.lock"))));
}

} // namespace
} // namespace albumen::test
