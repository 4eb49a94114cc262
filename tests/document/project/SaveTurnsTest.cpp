// Saves of one book from this copy and from others: a save that meets a running one waits
// and may be cancelled, and books of one name with two extensions keep their own locks.

#include "foundation/files/SaveLock.h"

#include <QDir>
#include <QFile>

#include <chrono>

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

    QString book(const QString& name) const { return shared.filePath(name); }
    QTemporaryDir shared;
};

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
