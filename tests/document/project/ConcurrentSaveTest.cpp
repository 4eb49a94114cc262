// Two copies of the program save one book at nearly the same moment, each with photos of its
// own, in both forms of the book and once as two users of a shared folder: the book that
// is left opens whole, as one of the two saves made it, and every save that did not get
// through says so.

#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include "BookFixture.h"
#include "FileContents.h"
#include "SaveChildSteps.h"
#include "SshfsShare.h"
#include "child/ChildPhotos.h"

namespace albumen::test {
namespace {

// The user the other copy runs as (nobody), where this test may change users.
constexpr uid_t kOtherUser = 65534;

bool copyTree(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("cp"), QStringList{QStringLiteral("-a")} + arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ConcurrentSave : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        ASSERT_TRUE(scratch.isValid());
        // Another user must reach the shared folder and write there, as on a shared folder
        // of a family computer; the books get modes that let every user write them.
        ::chmod(QFile::encodeName(scratch.path()).constData(), 0755);
        oldMask = ::umask(0);
    }
    void TearDown() override
    {
        unmountAll();
        ::umask(oldMask);
        BookFixture::TearDown();
    }

    // Where the two saves reach the shared folder: the folder itself; one mount each of it
    // (two computers on one share: their locks do not meet); or the folder with no lock
    // file possible (a folder of the lock's name).
    enum class Reach { Folder, TwoMounts, NoLockFile };

    QString shared() const { return scratch.filePath(QStringLiteral("shared")); }
    static QString bookName(bool archive)
    {
        return archive ? QStringLiteral("Book.bri") : QStringLiteral("Book.zfb");
    }
    QString target(bool archive, const QString& folder = QString()) const
    {
        return (folder.isEmpty() ? shared() : folder) + u'/' + bookName(archive);
    }
    QString lockFile(bool archive) const
    {
        return shared() + QStringLiteral("/.") + bookName(archive) + QStringLiteral(".lock");
    }
    QString mountPoint(int number) const
    {
        return scratch.filePath(QStringLiteral("mount%1").arg(number));
    }

    // How the two mounts reach the shared folder: bindfs as it comes; sshfs through an SSH
    // server on loopback, which answers attributes from a cache of its own (kept longer than
    // its 20 s, so that a slow machine still meets it).
    enum class Share { Bindfs, Sshfs };

    // Mounts the shared folder twice; false, saying why, where it cannot.
    bool mountTwice(Share share = Share::Bindfs)
    {
        QDir().mkpath(shared());
        if (share == Share::Sshfs) {
            QString error = SshfsShare::unavailableReason();
            if (error.isEmpty())
                error = sshfs.start();
            for (int number : {1, 2})
                if (error.isEmpty() && QDir().mkpath(mountPoint(number)))
                    error = sshfs.mount(
                        shared(), mountPoint(number), {QStringLiteral("cache_timeout=120")});
            skipReason = error.isEmpty() ? std::string() : "no sshfs share: " + error.toStdString();
            return error.isEmpty();
        }
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/bindfs"))
            || !QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            skipReason = "two bindfs mounts need root, /usr/bin/bindfs and /dev/fuse";
            return false;
        }
        for (int number : {1, 2}) {
            QDir().mkpath(mountPoint(number));
            QProcess bindfs;
            bindfs.start(QStringLiteral("/usr/bin/bindfs"), {shared(), mountPoint(number)});
            if (!bindfs.waitForFinished(30000) || bindfs.exitCode() != 0) {
                skipReason
                    = "bindfs cannot mount here: " + bindfs.readAllStandardError().toStdString();
                return false;
            }
            mounted.push_back(mountPoint(number));
        }
        return true;
    }
    void unmountAll()
    {
        for (const QString& point : mounted)
            QProcess::execute(QStringLiteral("/bin/umount"), {point});
        mounted.clear();
        sshfs.unmountAll();
    }

    std::unique_ptr<QProcess> startChild(const QString& name, bool archive, const QString& comment,
        const QString& mode, bool asOtherUser, const QString& folder = QString()) const
    {
        // every user may write what the children make (the fixture's mask)
        return startChildAs(
            name, archive, comment, mode, asOtherUser ? kOtherUser : ::geteuid(), 0, folder);
    }

    // A child run as `user` (this process's own: as it is), its files made under `mask`.
    std::unique_ptr<QProcess> startChildAs(const QString& name, bool archive,
        const QString& comment, const QString& mode, uid_t user, mode_t mask,
        const QString& folder = QString()) const
    {
        const QString work = scratch.filePath(name);
        QDir().mkpath(work + QStringLiteral("/home"));
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), work + QStringLiteral("/home"));
        child->setProcessEnvironment(environment);
        QStringList arguments{sourceDir() + QStringLiteral("/data/edition/lib"),
            work + QStringLiteral("/work"), work + QStringLiteral("/wtmp"), target(archive, folder),
            comment, mode + (archive ? QStringLiteral("-archive") : QStringLiteral("-folder"))};
        child->setChildProcessModifier([mask] { ::umask(mask); });
        if (user != ::geteuid()) {
            child->setProgram(QStringLiteral("/usr/bin/setpriv"));
            child->setArguments(
                QStringList{QStringLiteral("--reuid=%1").arg(user),
                    QStringLiteral("--regid=%1").arg(user), QStringLiteral("--clear-groups"),
                    QStringLiteral("--"), QStringLiteral(DOCUMENT_SAVE_CHILD)}
                + arguments);
        } else {
            child->setProgram(QStringLiteral(DOCUMENT_SAVE_CHILD));
            child->setArguments(arguments);
        }
        child->start();
        return child;
    }

    static bool waitForReady(QProcess& child)
    {
        while (!child.canReadLine())
            if (!child.waitForReadyRead(60000))
                return false;
        return child.readLine().trimmed() == "ready";
    }

    QString pristine() const { return scratch.filePath(QStringLiteral("pristine")); }

    // The base book, saved once by a child, kept for every run.
    void makeBase(bool archive)
    {
        QDir().mkpath(shared());
        clearShared();
        auto base = startChild(
            QStringLiteral("base"), archive, QStringLiteral("base"), QStringLiteral("base"), false);
        ASSERT_TRUE(base->waitForFinished(60000));
        ASSERT_EQ(base->exitCode(), 0) << base->readAllStandardError().toStdString();
        QDir(pristine()).removeRecursively();
        QDir().mkpath(pristine());
        ASSERT_TRUE(
            copyTree(QDir(shared())
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                         .replaceInStrings(QRegularExpression(QStringLiteral("^")), shared() + u'/')
                << pristine()));
    }

    // Empties the shared folder; the folder itself stays, as mounts of it lead to it.
    void clearShared() const
    {
        for (const QFileInfo& entry :
            QDir(shared()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
    }

    bool restoreBase() const
    {
        clearShared();
        return copyTree(
            QDir(pristine())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                .replaceInStrings(QRegularExpression(QStringLiteral("^")), pristine() + u'/')
            << shared());
    }

    // The photos of the book as it opens, by number; a photo whose file is gone or holds
    // another picture shows as "missing <n>".
    bool photosOf(const QString& book, QString& comment, QStringList& photos)
    {
        if (!edit->Load(book))
            return false;
        comment = edit->Comment;
        photos.clear();
        for (const auto& page : edit->DoublePages)
            for (TFBSinglePage* side : {page->LeftPage.get(), page->RightPage.get()})
                for (const auto& keys : side ? side->Objects : noObjects) {
                    if (keys->GetValue("photo").isEmpty())
                        continue;
                    const int number = keys->GetValue("photo").toInt();
                    QFile file(QDir(home()).filePath(keys->Id + QStringLiteral(".image")));
                    const bool whole = file.open(QIODevice::ReadOnly)
                        && file.readAll() == childPhotoBytes(number, 0);
                    photos << (whole ? QString::number(number)
                                     : QStringLiteral("missing %1").arg(number));
                }
        photos.sort();
        return true;
    }

    static QStringList expectedPhotos(const QString& comment)
    {
        QStringList photos;
        for (int i = 0; i < 6; ++i)
            photos << QString::number(i);
        // the saves add 24 and 6 photos, so that the second may overtake the first
        const bool a = comment == QLatin1String("A"), b = comment == QLatin1String("B");
        for (int i = 0; i < (a ? 24 : b ? 6 : 0); ++i)
            photos << QString::number((a ? 100 : 200) + i);
        photos.sort();
        return photos;
    }

    // What the person of each copy chose before saving: to replace a book another copy saved
    // since they opened it, or to be asked.
    enum class Choice { Replace, Ask };

    void saveTogether(bool archive, Reach reach = Reach::Folder, Choice choice = Choice::Replace)
    {
        constexpr int Runs = 20;
        const bool otherUser = reach == Reach::Folder && ::geteuid() == 0
            && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"));
        if (!otherUser && reach == Reach::Folder)
            std::printf("not root or no setpriv: every run saves as this user\n");
        makeBase(archive);
        ASSERT_FALSE(HasFatalFailure());
        const QString lockName = lockFile(archive);
        const QString folderA = reach == Reach::TwoMounts ? mountPoint(1) : QString();
        const QString folderB = reach == Reach::TwoMounts ? mountPoint(2) : QString();
        // One save alone, its steps measured: the second save starts at moments spread over
        // the steps of the first, from before its first to after its end, so that it meets
        // the first at every step of its work however fast the machine runs either.
        ASSERT_TRUE(restoreBase());
        const QString mode = choice == Choice::Ask ? QStringLiteral("ask") : QStringLiteral("add");
        auto alone
            = startChild(QStringLiteral("a"), archive, QStringLiteral("A"), mode, false, folderA);
        alone->write("go\n");
        SaveChildSteps steps;
        ASSERT_TRUE(steps.measure(*alone)) << alone->readAllStandardError().toStdString();
        ASSERT_GT(steps.steps(), 3) << "the child's save shows no progress";
        int mixed = 0, bothSaved = 0, failures = 0, asked = 0;
        for (int run = 0; run < Runs; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(restoreBase());
            // older copies of the program lock the name without the book's extension: neither
            // can be a lock file
            if (reach == Reach::NoLockFile) {
                for (const QString& name : {lockName, shared() + QStringLiteral("/.Book.lock")})
                    ASSERT_TRUE(QDir().mkdir(name));
            }
            // the last run saves the second book as another user of the shared folder
            const bool asOther = otherUser && run == Runs - 1;
            auto a = startChild(
                QStringLiteral("a"), archive, QStringLiteral("A"), mode, false, folderA);
            auto b = startChild(
                QStringLiteral("b"), archive, QStringLiteral("B"), mode, asOther, folderB);
            ASSERT_TRUE(waitForReady(*a)) << a->readAllStandardError().toStdString();
            ASSERT_TRUE(waitForReady(*b)) << b->readAllStandardError().toStdString();
            // written at once: a QProcess passes its input on only while it is waited for,
            // and the test waits for one child at a time
            ASSERT_TRUE(a->write("go\n") == 3 && a->waitForBytesWritten(60000));
            // its "ready" is read: the steps are counted from there
            SaveChildSteps::Moment moment = steps.momentOf(run, Runs);
            --moment.line;
            ASSERT_TRUE(SaveChildSteps::waitFor(*a, moment));
            ASSERT_TRUE(b->write("go\n") == 3 && b->waitForBytesWritten(60000));
            ASSERT_TRUE(a->waitForFinished(120000));
            ASSERT_TRUE(b->waitForFinished(120000));
            const int aCode = a->exitCode(), bCode = b->exitCode();
            const QByteArray aError = a->readAllStandardError(), bError = b->readAllStandardError();
            // saved (0) or a save that said it failed (5); nothing else
            ASSERT_TRUE(aCode == 0 || aCode == 5) << aCode << aError.toStdString();
            ASSERT_TRUE(bCode == 0 || bCode == 5) << bCode << bError.toStdString();
            failures += (aCode != 0) + (bCode != 0);
            bothSaved += aCode == 0 && bCode == 0;
            QString comment;
            QStringList photos;
            ASSERT_TRUE(photosOf(target(archive), comment, photos)) << "the book does not open";
            const bool whole = photos == expectedPhotos(comment);
            mixed += whole ? 0 : 1;
            EXPECT_TRUE(whole) << "comment " << comment.toStdString() << ", photos "
                               << photos.join(u',').toStdString() << "; A exit " << aCode << " "
                               << aError.toStdString() << ", B exit " << bCode << " "
                               << bError.toStdString();
            // the book is that of a save that said "saved", or the old one when none did
            if (comment == QLatin1String("A"))
                EXPECT_EQ(aCode, 0);
            else if (comment == QLatin1String("B"))
                EXPECT_EQ(bCode, 0);
            else
                EXPECT_TRUE(aCode != 0 && bCode != 0) << comment.toStdString();
            // a save that failed said why
            EXPECT_TRUE(aCode == 0 || !aError.trimmed().isEmpty());
            EXPECT_TRUE(bCode == 0 || !bError.trimmed().isEmpty());
            // A save that did not get through because the other one replaced the book while
            // it ran asks its person whether to replace theirs.
            const auto wasAsked = [&](const QByteArray& error, const QString& folder) {
                return error.contains(
                    "MsgSaveChangedOnDisk " + QFile::encodeName(target(archive, folder)));
            };
            const int askedNow = (aCode != 0 && wasAsked(aError, folderA))
                + (bCode != 0 && wasAsked(bError, folderB));
            asked += askedNow;
            // Both opened the same book: where neither chose to replace the other's, one of
            // them replaces it and the other is asked (or fails saying why, above), whenever
            // it started.
            if (choice == Choice::Ask)
                EXPECT_EQ(aCode + bCode, 5) << "A exit " << aCode << " " << aError.toStdString()
                                            << ", B exit " << bCode << " " << bError.toStdString();
        }
        std::printf("%s form%s: runs %d over %d steps, both saved %d, failed saves %d (asked %d), "
                    "mixed books %d\n",
            archive ? "archive" : "folder",
            reach == Reach::TwoMounts        ? " through two mounts"
                : reach == Reach::NoLockFile ? " with no lock file possible"
                                             : "",
            Runs, steps.steps(), bothSaved, failures, asked, mixed);
        // never both "saved" where a person did not choose to replace the other's book; the
        // second save waits for the first where the lock reaches, rather than failing
        if (choice == Choice::Ask)
            EXPECT_EQ(bothSaved, 0);
        else if (reach == Reach::Folder)
            EXPECT_EQ(failures, 0);
        // nothing of the saves stays beside the book
        for (const QString& name : QDir(shared()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == QFileInfo(target(archive)).fileName()) << name.toStdString();
    }

    // This copy opens the book through the first mount; another computer's copy takes the
    // photos 0 to 3 out of it through the second and saves; then this copy saves the book as
    // it has it (photos 0 to 5), within the mount's cache of what the book's folder held.
    void saveRightAfterAnotherComputer(Share share)
    {
        if (!mountTwice(share))
            GTEST_SKIP() << skipReason;
        for (bool archive : {false, true}) {
            SCOPED_TRACE(archive ? "archive form" : "folder form");
            const QString mode = archive ? QStringLiteral("ver2a") : QString();
            makeBase(archive);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(restoreBase());
            const QString mine = target(archive, mountPoint(1));
            ASSERT_TRUE(edit->Load(mine));
            auto other = startChild(QStringLiteral("b"), archive, QStringLiteral("B"),
                QStringLiteral("remove"), false, mountPoint(2));
            ASSERT_TRUE(other->waitForFinished(120000));
            ASSERT_EQ(other->exitCode(), 0) << other->readAllStandardError().toStdString();
            // their book is smaller than the size this mount still has for it: it is read
            // whole all the same, found changed, and kept
            const QByteArray theirs = readFile(target(archive));
            EXPECT_FALSE(edit->Save(mine, mode, QStringLiteral("A")));
            EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveChangedOnDisk"));
            EXPECT_EQ(readFile(target(archive)), theirs);
            // the person saves anyway: the photos their save removed are there again
            edit->ReplaceChangedBook = true;
            ASSERT_TRUE(edit->Save(mine, mode, QStringLiteral("A")))
                << edit->ErrorText.toStdString();
            QString comment;
            QStringList photos;
            ASSERT_TRUE(photosOf(target(archive), comment, photos)) << "the book does not open";
            EXPECT_EQ(comment, QStringLiteral("A"));
            EXPECT_EQ(photos.join(u','), QStringLiteral("0,1,2,3,4,5"));
        }
    }

    QTemporaryDir scratch;
    SshfsShare sshfs;
    std::vector<QString> mounted;
    std::string skipReason;
    mode_t oldMask = 0;
    const decltype(TFBSinglePage::Objects) noObjects{};
};

TEST_F(ConcurrentSave, TwoSavesOfAFolderFormBookLeaveOneWholeBook)
{
    saveTogether(false);
}

TEST_F(ConcurrentSave, TwoSavesOfAnArchiveBookLeaveOneWholeBook)
{
    saveTogether(true);
}

// Where the lock does not reach, the saves are still sound: flock is kept per mount, so two
// mounts of one folder (two computers on one share) save without meeting in the lock.
TEST_F(ConcurrentSave, TwoSavesThroughTwoMountsLeaveOneWholeBook)
{
    if (!mountTwice())
        GTEST_SKIP() << skipReason;
    saveTogether(false, Reach::TwoMounts);
    saveTogether(true, Reach::TwoMounts);
}

// Two people who opened one book through two mounts (two computers) save it within seconds of
// each other, neither having chosen to replace what the other saves: the lock does not keep
// them apart, so the save that switches its book in second must find the first one's book
// there at that moment and ask, wherever in the first save's work it started.
TEST_F(ConcurrentSave, TheLaterOfTwoSavesThroughTwoMountsAsks)
{
    if (!mountTwice())
        GTEST_SKIP() << skipReason;
    saveTogether(false, Reach::TwoMounts, Choice::Ask);
    saveTogether(true, Reach::TwoMounts, Choice::Ask);
}

TEST_F(ConcurrentSave, TwoSavesWithNoLockFilePossibleLeaveOneWholeBook)
{
    saveTogether(false, Reach::NoLockFile);
}

// Another computer saves the book while this copy's save is at its long part (its photos
// are being written): the look this save took when it started found the book unchanged, so
// only a look right before its switch sees the other's book. It stops to ask and keeps their
// book; the person then chooses to replace it, and the book is this copy's.
TEST_F(ConcurrentSave, ABookSavedByAnotherWhileThisSaveRunsIsAskedAboutBeforeTheSwitch)
{
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive form" : "folder form");
        const QString mode = archive ? QStringLiteral("ver2a") : QString();
        makeBase(archive);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(restoreBase());
        // the other computer's save is not kept apart by the lock (as through another mount)
        const QString lockName = lockFile(archive);
        ASSERT_TRUE(QDir().mkdir(lockName));
        ASSERT_TRUE(edit->Load(target(archive)));
        addImage(*edit->DoublePages[3]->LeftPage, "10;10;0;50;50");
        int otherExit = -1;
        QByteArray otherError, theirs;
        edit->OnProgress = [&](TZTProject*, int) {
            if (otherExit >= 0)
                return;
            auto other = startChild(
                QStringLiteral("b"), archive, QStringLiteral("B"), QStringLiteral("remove"), false);
            otherExit = other->waitForFinished(120000) ? other->exitCode() : 99;
            otherError = other->readAllStandardError();
            theirs = readFile(target(archive));
        };
        EXPECT_FALSE(edit->Save(target(archive), mode, QStringLiteral("A")));
        edit->OnProgress = nullptr;
        ASSERT_EQ(otherExit, 0) << otherError.toStdString();
        EXPECT_EQ(edit->ErrorText, QStringLiteral("MsgSaveChangedOnDisk"));
        EXPECT_EQ(edit->ErrorArguments.value(0), target(archive));
        EXPECT_EQ(readFile(target(archive)), theirs);
        edit->ReplaceChangedBook = true;
        ASSERT_TRUE(edit->Save(target(archive), mode, QStringLiteral("A")))
            << edit->ErrorText.toStdString();
        QString comment;
        QStringList photos;
        ASSERT_TRUE(photosOf(target(archive), comment, photos)) << "the book does not open";
        EXPECT_EQ(comment, QStringLiteral("A"));
        EXPECT_EQ(photos.join(u','), QStringLiteral("0,1,2,3,4,5"));
        QDir(lockName).removeRecursively();
    }
}

// A share answers whether a file is there, and its size and time, from a cache for a while
// (sshfs: 20 s): right after another computer's save, this copy's mount still shows the book
// and its folder as they were. The save reads what it compares and what it keeps.
TEST_F(ConcurrentSave, ASaveRightAfterAnotherComputersSeesTheirBookAsItIsOnSshfs)
{
    saveRightAfterAnotherComputer(Share::Sshfs);
}

// Another user of the shared folder saved the book for themselves (umask 077): this user
// cannot read it now, so cannot tell it unchanged. The save stops to ask, and their book
// stays as they saved it.
TEST_F(ConcurrentSave, ABookAnotherUserSavedForThemselvesIsNotReplacedUnasked)
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "two users need root and /usr/bin/setpriv";
    constexpr uid_t First = 1601, Second = 1602;
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive form" : "folder form");
        makeBase(archive);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(restoreBase());
        auto mine = startChildAs(QStringLiteral("first"), archive, QStringLiteral("A"),
            QStringLiteral("ask"), First, 022);
        auto theirs = startChildAs(QStringLiteral("second"), archive, QStringLiteral("B"),
            QStringLiteral("ask"), Second, 077);
        ASSERT_TRUE(waitForReady(*mine)) << mine->readAllStandardError().toStdString();
        ASSERT_TRUE(waitForReady(*theirs)) << theirs->readAllStandardError().toStdString();
        theirs->write("go\n");
        ASSERT_TRUE(theirs->waitForFinished(120000));
        ASSERT_EQ(theirs->exitCode(), 0) << theirs->readAllStandardError().toStdString();
        const QByteArray saved = readFile(target(archive));
        mine->write("go\n");
        ASSERT_TRUE(mine->waitForFinished(120000));
        const QByteArray said = mine->readAllStandardError();
        EXPECT_EQ(mine->exitCode(), 5) << said.toStdString();
        EXPECT_TRUE(said.contains("MsgSaveChangedOnDisk " + QFile::encodeName(target(archive))))
            << said.toStdString();
        EXPECT_EQ(readFile(target(archive)), saved);
        QString comment;
        QStringList photos;
        ASSERT_TRUE(photosOf(target(archive), comment, photos)) << "the book does not open";
        EXPECT_EQ(comment, QStringLiteral("B"));
        EXPECT_EQ(photos, expectedPhotos(comment));
    }
}

} // namespace
} // namespace albumen::test
