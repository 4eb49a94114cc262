#include "ShellFixture.h"

#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "foundation/files/SaveLock.h"
#include "foundation/ui/Progress.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "FileContents.h"

namespace albumen::test {
namespace {

using ProjectCommands = ShellWindowTest;

TEST_F(ProjectCommands, SaveBeforeAnotherActionFollowsTheAnswer)
{
    newBook();
    const struct {
        bool modified;
        int answer;
        bool chooseFile;
        int result;
        bool written;
    } cases[] = {
        {false, mrYes, true, srDone, false}, // nothing to save: no question
        {true, mrNo, true, srDeclined, false},
        {true, mrCancel, true, srCancelled, false},
        {true, mrYes, false, srCancelled, false}, // the save dialog was cancelled
        {true, mrYes, true, srDone, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString target = temp.filePath(QStringLiteral("projects/book%1.bri").arg(n++));
        window->Document()->FileName.clear();
        window->Document()->SetModified(c.modified); // as an edit marks it
        asked.clear();
        answers = {c.answer};
        saveAs = c.chooseFile ? target : QString();
        EXPECT_EQ(window->SaveProject(skBeforeOtherAction), c.result);
        EXPECT_EQ(asked.size(), c.modified ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(target), c.written);
    }
    EXPECT_EQ(ReadUserIniString(QStringLiteral("common"), QStringLiteral("lastproject")),
        temp.filePath(QStringLiteral("projects/book4.bri")));
}

// Another copy of the program saved the book since this one saved it: saving asks first, and
// replaces their book only on "Save anyway"; "Save as..." saves under another name.
TEST_F(ProjectCommands, SavingABookChangedOnDiskAsksFirst)
{
    newBook();
    const struct {
        int answer;
        int result;
        bool replaced;
        bool savedAs;
    } cases[] = {
        {mrCancel, srCancelled, false, false},
        {mrNo, srDone, false, true},
        {mrYes, srDone, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString book = temp.filePath(QStringLiteral("projects/trip%1.bri").arg(n));
        const QString other = temp.filePath(QStringLiteral("projects/other%1.bri").arg(n++));
        saveAs = book;
        ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
        // the other copy's save: its own book put in place by a rename
        const QString theirs = temp.filePath(QStringLiteral("projects/theirs.bri"));
        ASSERT_TRUE(window->Document()->Save(
            theirs, QStringLiteral("ver2a export"), QStringLiteral("theirs")));
        ASSERT_EQ(
            ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(book).constData()),
            0);
        const QByteArray theirBook = readFile(book);
        window->Document()->Modified = true;
        asked.clear();
        askedDefaults.clear();
        answers = {c.answer};
        saveAs = other;
        EXPECT_EQ(window->SaveProject(skSave), c.result);
        ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
        EXPECT_TRUE(asked[0].contains(book)) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].endsWith(QStringLiteral("|Save anyway;Save as...;Cancel")))
            << asked[0].toStdString();
        // Enter answers "Save as...", which loses nobody's work
        EXPECT_EQ(askedDefaults, QList<int>{mbNo});
        EXPECT_EQ(readFile(book) != theirBook, c.replaced);
        EXPECT_EQ(QFileInfo::exists(other), c.savedAs);
        EXPECT_EQ(window->Document()->Modified, c.result != srDone);
        // what this copy saved it does not ask about again
        window->Document()->Modified = true;
        asked.clear();
        EXPECT_EQ(window->SaveProject(skSave), c.result == srDone ? srDone : srCancelled);
        EXPECT_EQ(asked.size(), c.result == srDone ? 0 : 1);
    }
}

// A book that is there and cannot be read cannot be told unchanged: the person is asked,
// told why, and nothing is replaced unless they say so.
TEST_F(ProjectCommands, SavingABookThatCannotBeReadAsksSayingWhy)
{
    newBook();
    const QString book = temp.filePath(QStringLiteral("projects/trip.bri"));
    saveAs = book;
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
    // where the book was, something no save of a book reads (root reads every file)
    ASSERT_TRUE(QFile::remove(book));
    ASSERT_TRUE(QDir().mkdir(book));
    window->Document()->Modified = true;
    asked.clear();
    askedDefaults.clear();
    answers = {mrCancel};
    EXPECT_EQ(window->SaveProject(skSave), srCancelled);
    ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("It cannot be read here now (")))
        << asked[0].toStdString();
    EXPECT_EQ(askedDefaults, QList<int>{mbNo});
    EXPECT_TRUE(QFileInfo(book).isDir());
}

// Another program holds the book's save lock: the progress window says why the save waits,
// goes on painting and offers Cancel, which ends the save and leaves the book as it was.
TEST_F(ProjectCommands, ASaveMeetingAnotherSaysWhyAndCanBeCancelled)
{
    newBook();
    const QString book = temp.filePath(QStringLiteral("projects/trip.bri"));
    saveAs = book;
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
    const QByteArray saved = readFile(book);
    window->Document()->Modified = true;

    QString shown;
    int firstFrame = -1;
    int lastFrame = -1;
    int ticks = 0;
    QTimer person;
    person.setInterval(100);
    QObject::connect(&person, &QTimer::timeout, [&] {
        TProgressWindow* progress = ProgressWindow();
        if (!progress || !progress->btCancel->isVisible() || !progress->btCancel->isEnabled())
            return;
        if (++ticks == 1)
            firstFrame = progress->CurrentFrame();
        if (ticks == 6) {
            shown = progress->labStatus->text();
            lastFrame = progress->CurrentFrame();
            progress->btCancel->click();
        }
    });
    {
        const SaveLock otherSave(
            temp.filePath(QStringLiteral("projects/.trip.bri.lock")), std::chrono::milliseconds(0));
        ASSERT_EQ(otherSave.state(), SaveLock::State::Held);
        person.start();
        asked.clear();
        answers = {mrOk};
        EXPECT_EQ(window->SaveProject(skSave), srFailed);
        person.stop();
    }
    EXPECT_EQ(shown, window->Text(QStringLiteral("MsgSaveWaiting")));
    EXPECT_NE(firstFrame, lastFrame) << "the waiting window's animation stood still";
    EXPECT_EQ(asked, QStringList{window->Text(QStringLiteral("MsgSaveCancelled"))});
    EXPECT_EQ(readFile(book), saved);
    EXPECT_TRUE(window->Document()->Modified);

    // the other save has ended: the same save goes through, with nothing to wait for
    asked.clear();
    ticks = 0;
    person.start();
    EXPECT_EQ(window->SaveProject(skSave), srDone);
    person.stop();
    EXPECT_EQ(ticks, 0) << "Cancel was offered with no other save running";
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    EXPECT_NE(readFile(book), saved);
}

TEST_F(ProjectCommands, FailedSaveStopsNewAndOpenAndKeepsTheBook)
{
    newBook();
    // A folder that is a file: no user, root included, can write below it.
    const QString locked = temp.filePath(QStringLiteral("locked"));
    QFile blocker(locked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window->Document()->SetModified(true); // as an edit marks it
    const int pages = window->Document()->DoublePageCount();
    saveAs = locked + QStringLiteral("/trip.bri");

    answers = {mrYes, mrOk};
    EXPECT_FALSE(window->NewProject(TfrmMain::DefaultNewRequest()));
    answers = {mrYes, mrOk};
    EXPECT_FALSE(window->OpenProject(QString(), true));
    EXPECT_TRUE(window->Document()->Modified);
    EXPECT_EQ(window->Document()->DoublePageCount(), pages);
    EXPECT_TRUE(window->Document()->FileName.isEmpty());
}

// A save that fails for a reason of the book's own (a working file gone, named) shows that
// message alone, as no write failed (a failed write adds why and where: the backup test).
TEST_F(ProjectCommands, FailedSaveForAGoneWorkingFileNamesItAlone)
{
    newBook();
    TFBEdit* edit = window->Document();
    TFBSinglePage* page = edit->GetCurrentDoublePage()->LeftPage.get();
    TFBObjectIni* keys
        = page->Append(std::make_unique<TFBObjectIni>(edit, QString(), otText, -1, page));
    keys->SetValue("data", "{home}\\" + keys->Id.toLatin1());
    const QString textFile = ExpandToNativePath(QStringLiteral("{home}/") + keys->Id + ".text");
    QFile text(textFile);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("{\\rtf1 Summer}");
    text.close();
    saveAs = temp.filePath(QStringLiteral("projects/Lost.bri"));
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);

    ASSERT_TRUE(QFile::remove(textFile));
    edit->Modified = true;
    asked.clear();
    EXPECT_EQ(window->SaveProject(skSave), srFailed);
    EXPECT_EQ(asked.value(0),
        window->Text(QStringLiteral("MsgSaveFileMissing"))
            .replace(QStringLiteral("%s"), QFileInfo(textFile).fileName()));
}

TEST_F(ProjectCommands, SaveAsAsksAgainWhenTheExtensionLeadsToAnExistingFile)
{
    newBook();
    const QString existing = temp.filePath(QStringLiteral("projects/trip.bri"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    saveAs = temp.filePath(QStringLiteral("projects/trip.v2"));
    answers = {mrNo};
    EXPECT_EQ(window->SaveProject(skSaveAs), srCancelled);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("trip.bri"))) << asked[0].toStdString();
    EXPECT_TRUE(
        asked[0].startsWith(window->Text(QStringLiteral("MsgOverwrite")).section(u'%', 0, 0)))
        << asked[0].toStdString();
    QFile back(existing);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("keep me"));
}

TEST_F(ProjectCommands, SavedBookOpensAgain)
{
    newBook();
    const int pages = window->Document()->DoublePageCount();
    saveAs = temp.filePath(QStringLiteral("projects/Summer.bri"));
    EXPECT_EQ(window->SaveProject(skSaveAs), srDone);
    ASSERT_TRUE(QFileInfo::exists(saveAs));
    EXPECT_FALSE(window->Document()->Modified);
    ASSERT_TRUE(window->OpenProject(saveAs, true));
    EXPECT_EQ(window->Document()->DoublePageCount(), pages);
    EXPECT_EQ(QFileInfo(window->Document()->FileName).fileName(), QStringLiteral("Summer.bri"));
}

TEST_F(ProjectCommands, DamagedProjectIsRefusedAndLeavesNoBook)
{
    const QString bad = temp.filePath(QStringLiteral("bad.bri"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    EXPECT_FALSE(window->OpenProject(bad, false));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(window->Document()->NoBook);
}

TEST_F(ProjectCommands, SaveAsTagFollowsTheArchiveOption)
{
    newBook();
    const struct {
        bool archive;
        const char* tag;
    } cases[] = {{false, ""}, {true, "ver2a"}};
    for (const auto& c : cases) {
        archive = c.archive;
        saveAs = temp.filePath(QStringLiteral("projects/tag%1.bri").arg(c.archive));
        ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
        EXPECT_EQ(window->Document()->SaveMode, QString::fromLatin1(c.tag)) << c.archive;
        EXPECT_TRUE(archiveOffered.last());
    }
    // The reminder after each successful save.
    EXPECT_EQ(events.count(QStringLiteral("tip 5 tip_ztoreminder")), 2);
}

TEST_F(ProjectCommands, BackupIsNamedAfterTheBookAndTheClockAndRemembersItsFolder)
{
    newBook();
    window->Now = [] { return QDateTime(QDate(2009, 5, 3), QTime(14, 5)); };
    // Untitled.
    saveAs.clear();
    window->BackupProject();
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0],
        window->Text(QStringLiteral("TxtBackup")) + u'-'
            + window->Text(QStringLiteral("TxtUnknown"))
            + QStringLiteral(" (2009-05-03 14.05).bri"));
    EXPECT_FALSE(archiveOffered.last()); // no archive option for backups

    // A titled book; the backup copy leaves the book's own name and tag alone.
    saveAs = temp.filePath(QStringLiteral("projects/Summer.bri"));
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
    const QString mode = window->Document()->SaveMode;
    saveAs = temp.filePath(QStringLiteral("backups/Backup-Summer (2009-05-03 14.05).bri"));
    QDir().mkpath(temp.filePath(QStringLiteral("backups")));
    window->BackupProject();
    EXPECT_EQ(proposals.last(), QStringLiteral("Backup-Summer (2009-05-03 14.05).bri"));
    EXPECT_TRUE(QFileInfo::exists(saveAs));
    EXPECT_EQ(window->Document()->FileName, temp.filePath(QStringLiteral("projects/Summer.bri")));
    EXPECT_EQ(window->Document()->SaveMode, mode);
    EXPECT_EQ(ReadUserIniString(QStringLiteral("common"), QStringLiteral("backup")),
        temp.filePath(QStringLiteral("backups")));

    // A backup that cannot be written still remembers where it was meant to go.
    QFile blocker(temp.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    saveAs = temp.filePath(QStringLiteral("blocked/sub/b.bri"));
    asked.clear();
    window->BackupProject();
    // the message says which file could not be written
    EXPECT_TRUE(asked.value(0).startsWith(window->Text(QStringLiteral("MsgSaveError")) + u'\n'))
        << asked.value(0).toStdString();
    EXPECT_TRUE(asked.value(0).contains(temp.filePath(QStringLiteral("blocked/sub/b.bri"))));
    EXPECT_EQ(ReadUserIniString(QStringLiteral("common"), QStringLiteral("backup")),
        temp.filePath(QStringLiteral("blocked/sub")));
}

} // namespace
} // namespace albumen::test
