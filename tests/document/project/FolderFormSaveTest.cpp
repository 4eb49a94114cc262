// Folder-form saves stopped at every moment: by a kill, and by a disk that fills up. After
// each, the book on disk opens as the complete old book or the complete new one.

#include "foundation/crypto/PC1.h"
#include "foundation/files/StagedFolderMirror.h"
#include "foundation/files/ZipTools.h"
#include "platform/zip/ZipComment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "BookFixture.h"
#include "SaveChildSteps.h"

namespace albumen::test {
namespace {

using FileMap = QMap<QString, QByteArray>;

FileMap filesBelow(const QString& folder)
{
    FileMap files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return files;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// How the book at a path opened after a stopped save.
enum class Outcome { Old, New, Mixed, Unreadable };

class FolderFormSave : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        ASSERT_TRUE(scratch.isValid());
    }

    QString childWork() const { return scratch.filePath(QStringLiteral("child-work")); }

    std::unique_ptr<QProcess> startChild(
        const QString& target, const QString& comment, const QString& mode) const
    {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QStringLiteral(DOCUMENT_SAVE_CHILD));
        child->setArguments({sourceDir() + QStringLiteral("/data/edition/lib"), childWork(),
            scratch.filePath(QStringLiteral("child-wtmp")), target, comment, mode});
        child->start();
        return child;
    }

    static QString filesFolder(const QString& project)
    {
        const QFileInfo info(project);
        return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(" Files");
    }

    // Copies the pristine old book (archive and folder, times kept) into `folder`.
    bool restoreOldBook(const QString& folder) const
    {
        const QString target = folder + QStringLiteral("/Book.zfb");
        QFile::remove(target);
        QDir(filesFolder(target)).removeRecursively();
        return run(QStringLiteral("cp"),
            {QStringLiteral("-a"), pristine(), filesFolder(pristine()), folder});
    }

    QString pristine() const { return scratch.filePath(QStringLiteral("pristine/Book.zfb")); }

    // The book as it opens: its comment and every file of its working folder. The photos the
    // new book adds get fresh ids (so fresh file names) in every run: they are known by
    // their contents. A photo object whose file is missing counts as a file of its own.
    bool open(const QString& target, QString& comment, FileMap& files)
    {
        if (!edit->Load(target))
            return false;
        comment = edit->Comment;
        FileMap named;
        const FileMap found = filesBelow(home());
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            named.insert(oldFiles.isEmpty() || oldFiles.contains(it.key())
                    ? it.key()
                    : QStringLiteral("added photo ")
                        + QString::fromLatin1(
                            QCryptographicHash::hash(it.value(), QCryptographicHash::Sha1).toHex()),
                it.value());
        for (const auto& page : edit->DoublePages)
            for (TFBSinglePage* side : {page->LeftPage.get(), page->RightPage.get()}) {
                if (!side)
                    continue;
                for (const auto& keys : side->Objects)
                    if (!keys->GetValue("photo").isEmpty()
                        && !found.contains(keys->Id + QStringLiteral(".image")))
                        named.insert(QStringLiteral("missing ") + keys->Id, {});
            }
        files = named;
        return true;
    }

    // Makes the old book in `folder` (saved once by the child) and keeps a copy of it, opens
    // it, then lets the child save the new book over it and opens that: the two books every
    // stopped save in that folder is measured against. `steps`, where given, gets the steps
    // of the child's new save.
    void prepareBooks(const QString& folder, SaveChildSteps* steps = nullptr)
    {
        const QString target = folder + QStringLiteral("/Book.zfb");
        auto first = startChild(target, QStringLiteral("old"), QStringLiteral("folder-old"));
        EXPECT_TRUE(first->waitForFinished(60000));
        EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
        QDir().mkpath(QFileInfo(pristine()).absolutePath());
        EXPECT_TRUE(run(QStringLiteral("cp"),
            {QStringLiteral("-a"), target, filesFolder(target),
                QFileInfo(pristine()).absolutePath()}));
        QString comment;
        EXPECT_TRUE(open(target, comment, oldFiles));
        EXPECT_EQ(comment, QStringLiteral("old"));

        auto second = startChild(target, QStringLiteral("new"), QStringLiteral("folder-new"));
        SaveChildSteps measured;
        EXPECT_TRUE(measured.measure(*second)) << second->readAllStandardError().toStdString();
        if (steps)
            *steps = measured;
        EXPECT_TRUE(open(target, comment, newFiles));
        EXPECT_EQ(comment, QStringLiteral("new"));
        newSize = 0;
        for (const QByteArray& bytes : filesBelow(folder))
            newSize += bytes.size();

        // the new book removed 4 photos, changed 2 under their names and added 8
        int removed = 0, changed = 0, added = 0;
        for (auto it = oldFiles.cbegin(); it != oldFiles.cend(); ++it)
            if (it.key().endsWith(QStringLiteral(".image")))
                removed += newFiles.contains(it.key()) ? 0 : 1,
                    changed += newFiles.value(it.key(), it.value()) != it.value() ? 1 : 0;
        for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it)
            added += it.key().startsWith(QStringLiteral("added photo "));
        EXPECT_EQ(removed, 4);
        EXPECT_EQ(changed, 2);
        EXPECT_EQ(added, 8);
    }

    Outcome classify(const QString& target, QString& why)
    {
        QString comment;
        FileMap files;
        if (!open(target, comment, files))
            return Outcome::Unreadable;
        if (comment == QStringLiteral("old") && files == oldFiles)
            return Outcome::Old;
        if (comment == QStringLiteral("new") && files == newFiles)
            return Outcome::New;
        why = QStringLiteral("comment \"%1\";").arg(comment);
        const FileMap& expected = comment == QStringLiteral("new") ? newFiles : oldFiles;
        QSet<QString> names(files.keyBegin(), files.keyEnd());
        names.unite(QSet<QString>(expected.keyBegin(), expected.keyEnd()));
        for (const QString& name : names)
            if (files.value(name) != expected.value(name))
                why += u' ' + name;
        return Outcome::Mixed;
    }

    QTemporaryDir scratch;
    FileMap oldFiles;
    FileMap newFiles;
    qint64 newSize = 0; // bytes of the complete new book, archive and folder
};

// A child saving a book that adds, changes and removes photos is killed at moments spread
// evenly over its save, placed by the steps it reports, from its start to after its end;
// every time, the book opens as the complete old or the complete new one, and the next save
// clears what the killed one left.
TEST_F(FolderFormSave, AKilledSaveLeavesTheOldOrTheNewBook)
{
    const QString folder = scratch.filePath(QStringLiteral("killed"));
    QDir().mkpath(folder);
    SaveChildSteps steps;
    prepareBooks(folder, &steps);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(steps.steps(), 3) << "the child's save shows no progress";
    const QString target = folder + QStringLiteral("/Book.zfb");
    constexpr int Runs = 48;
    int counts[4] = {};
    int interrupted = 0; // kills that left a save's own files behind
    for (int round = 0; round < Runs; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(restoreOldBook(folder));
        auto child = startChild(target, QStringLiteral("new"), QStringLiteral("folder-new"));
        ASSERT_TRUE(SaveChildSteps::waitFor(*child, steps.momentOf(round, Runs)));
        child->kill(); // SIGKILL
        // A killed child always ends, but in a sync under heavy I/O only when the disk lets
        // it: its end is waited for, not a time (the test's own limit catches a hang).
        // (false also where it had ended before the kill: its state says it is gone)
        child->waitForFinished(-1);
        ASSERT_EQ(child->state(), QProcess::NotRunning);
        for (const QString& name : filesBelow(folder).keys())
            if (StagedFolderMirror::isStagingName(QFileInfo(name).fileName())
                || name.endsWith(QStringLiteral(".saving"))) {
                ++interrupted;
                break;
            }
        QString why;
        const Outcome outcome = classify(target, why);
        ++counts[int(outcome)];
        EXPECT_TRUE(outcome == Outcome::Old || outcome == Outcome::New)
            << (outcome == Outcome::Unreadable ? "does not open" : why.toStdString());
    }
    std::printf("folder-form kills: runs %d over %d steps, old %d, new %d, mixed %d, "
                "unreadable %d, interrupted mid-save %d\n",
        Runs, steps.steps(), counts[0], counts[1], counts[2], counts[3], interrupted);
    EXPECT_GT(counts[int(Outcome::Old)], 0);
    EXPECT_GT(counts[int(Outcome::New)], 0) << "some saves got through";

    // the next save of the opened book finishes or clears what the last kill left
    ASSERT_TRUE(edit->Load(target));
    edit->SetModified(true);
    ASSERT_TRUE(edit->Save(target, QString(), QStringLiteral("last")));
    for (const QString& name : filesBelow(folder).keys())
        EXPECT_FALSE(StagedFolderMirror::isStagingName(QFileInfo(name).fileName()))
            << name.toStdString() << " of a save that has ended is left";
    ASSERT_TRUE(edit->Load(target));
    EXPECT_EQ(edit->Comment, QStringLiteral("last"));
}

// The system calls that give what a save wrote its name.
const char* const kNamingCalls[] = {"rename", "renameat", "renameat2", "link", "linkat"};

// How many naming calls of each kind a traced run of the child made before its save began
// and in all.
struct NamingCallCounts {
    QMap<QString, int> beforeSave;
    QMap<QString, int> total;
};

NamingCallCounts countNamingCalls(const QString& traceFile)
{
    NamingCallCounts counts;
    QFile trace(traceFile);
    if (!trace.open(QIODevice::ReadOnly))
        return counts;
    static const QRegularExpression call(QStringLiteral(R"(^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\()"));
    bool saving = false;
    for (const QByteArray& line : trace.readAll().split('\n')) {
        const QRegularExpressionMatch match = call.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        if (match.captured(1) == QLatin1String("access")) {
            saving = saving || line.contains("/albumen-phase-save");
            continue;
        }
        ++counts.total[match.captured(1)];
        if (!saving)
            ++counts.beforeSave[match.captured(1)];
    }
    return counts;
}

// The folder-form save killed right at each of the renames and links it makes, in turn (a
// system call trace puts the kill there): every time the book opens as the complete old or
// the complete new one with nothing of the save's own in the working folder, and the next
// save leaves no file of the killed save in the book's folders or the working folder.
TEST_F(FolderFormSave, AKillAtEachRenameOrLinkLeavesNothingOfTheSave)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/strace")))
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    const QString folder = scratch.filePath(QStringLiteral("traced"));
    QDir().mkpath(folder);
    prepareBooks(folder);
    ASSERT_FALSE(HasFailure());
    const QString target = folder + QStringLiteral("/Book.zfb");
    const auto startTraced = [&](const QStringList& strace) {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QStringLiteral("/usr/bin/strace"));
        child->setArguments(strace
            + QStringList{QStringLiteral(DOCUMENT_SAVE_CHILD),
                sourceDir() + QStringLiteral("/data/edition/lib"), childWork(),
                scratch.filePath(QStringLiteral("child-wtmp")), target, QStringLiteral("new"),
                QStringLiteral("folder-new")});
        child->start();
        return child;
    };
    const QString calls = QStringList(std::begin(kNamingCalls), std::end(kNamingCalls)).join(u',');

    ASSERT_TRUE(restoreOldBook(folder));
    const QString log = scratch.filePath(QStringLiteral("naming-calls.log"));
    auto counted = startTraced({QStringLiteral("-f"), QStringLiteral("-o"), log,
        QStringLiteral("-e"), QStringLiteral("trace=access,") + calls});
    ASSERT_TRUE(counted->waitForFinished(120000));
    if (counted->exitCode() != 0 && !QFileInfo::exists(log))
        GTEST_SKIP() << "strace cannot trace here: "
                     << counted->readAllStandardError().toStdString();
    ASSERT_EQ(counted->exitCode(), 0) << counted->readAllStandardError().toStdString();
    const NamingCallCounts counts = countNamingCalls(log);

    const auto ownFiles = [](const QString& where) {
        QStringList own;
        for (const QString& name : filesBelow(where).keys())
            if (QFileInfo(name).fileName().startsWith(u'.')
                && QFileInfo(name).fileName() != QStringLiteral(".Book.zfb.lock"))
                own << name;
        return own;
    };
    int kills = 0;
    int oldBooks = 0;
    for (const char* name : kNamingCalls) {
        const QString call = QString::fromLatin1(name);
        for (int n = counts.beforeSave.value(call) + 1; n <= counts.total.value(call); ++n) {
            SCOPED_TRACE(QStringLiteral("killed at %1 number %2").arg(call).arg(n).toStdString());
            ASSERT_TRUE(restoreOldBook(folder));
            auto child = startTraced(
                {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-e"), QStringLiteral("trace=") + call, QStringLiteral("-e"),
                    QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n)});
            ASSERT_TRUE(child->waitForFinished(120000));
            ++kills;
            QString why;
            const Outcome outcome = classify(target, why);
            oldBooks += outcome == Outcome::Old ? 1 : 0;
            EXPECT_TRUE(outcome == Outcome::Old || outcome == Outcome::New)
                << (outcome == Outcome::Unreadable ? "does not open" : why.toStdString());
            EXPECT_EQ(ownFiles(home()), QStringList()) << "taken into the working folder";
            edit->SetModified(true);
            ASSERT_TRUE(edit->Save(target, QString(), QStringLiteral("next")));
            EXPECT_EQ(ownFiles(folder), QStringList()) << "left beside or in the book";
            EXPECT_EQ(ownFiles(home()), QStringList()) << "left in the working folder";
        }
    }
    std::printf("folder-form kills at naming calls: %d, old book %d\n", kills, oldBooks);
    EXPECT_GT(kills, 10) << "the save made fewer renames and links than it stages files";
}

// Runs only inside its own mount namespace, started by the test below: the book lies on a
// small tmpfs whose free space a filler file sets, from nothing up to more than the new
// book needs.
TEST_F(FolderFormSave, DISABLED_FullDiskChild)
{
    const QByteArray mountPoint = qgetenv("ALBUMEN_FOLDER_FORM_TMPFS");
    if (mountPoint.isEmpty())
        GTEST_SKIP() << "runs only as the child of FolderFormSave.AFullDiskLeavesTheOldBook";
    // the filler below sets the free space; the size only has to hold both books
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64m") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::printf("FOLDER-FORM-TMPFS-MOUNTED\n");
    const QString folder = QFile::decodeName(mountPoint);
    prepareBooks(folder);
    ASSERT_FALSE(HasFailure());
    const QString target = folder + QStringLiteral("/Book.zfb");
    constexpr int Steps = 40;
    int counts[4] = {};
    int failedSaves = 0;
    for (int step = 0; step <= Steps; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(restoreOldBook(folder));
        const FileMap before = filesBelow(folder);
        // leave `room` bytes free: from none to one and a half times the new book
        const qint64 room = newSize * 3 * step / (2 * Steps);
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(mountPoint.constData(), &fs), 0);
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        {
            QFile fill(folder + QStringLiteral("/filler"));
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
            const QByteArray block(1 << 16, 'f');
            for (qint64 left = free - room; left > 0; left -= block.size())
                if (fill.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
                    break;
        }
        auto child = startChild(target, QStringLiteral("new"), QStringLiteral("folder-new"));
        ASSERT_TRUE(child->waitForFinished(60000));
        const bool saved = child->exitCode() == 0;
        ASSERT_TRUE(saved || child->exitCode() == 5) << child->readAllStandardError().toStdString();
        QFile::remove(folder + QStringLiteral("/filler"));
        if (!saved) {
            ++failedSaves;
            EXPECT_EQ(filesBelow(folder), before) << "a failed save leaves the old book as it was";
        }
        QString why;
        const Outcome outcome = classify(target, why);
        ++counts[int(outcome)];
        EXPECT_EQ(outcome, saved ? Outcome::New : Outcome::Old)
            << room << " bytes free; " << why.toStdString();
    }
    std::printf("folder-form full disk: runs %d, failed saves %d, old %d, new %d, mixed %d, "
                "unreadable %d\n",
        Steps + 1, failedSaves, counts[0], counts[1], counts[2], counts[3]);
    EXPECT_GT(failedSaves, 0);
    EXPECT_LT(failedSaves, Steps + 1) << "the roomiest disks take the new book";
    ::umount(mountPoint.constData());
}

TEST_F(FolderFormSave, AFullDiskLeavesTheOldBook)
{
    if (geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/unshare")))
        GTEST_SKIP() << "needs root and unshare to mount a private tmpfs";
    const QString disk = scratch.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALBUMEN_FOLDER_FORM_TMPFS"), disk);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/usr/bin/unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=FolderFormSave.DISABLED_FullDiskChild"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAll();
    if (!output.contains("FOLDER-FORM-TMPFS-MOUNTED"))
        GTEST_SKIP() << "this machine does not allow a private tmpfs mount\n"
                     << output.toStdString();
    const qsizetype counts = output.indexOf("folder-form full disk");
    if (counts >= 0)
        std::printf("%s\n", output.mid(counts, output.indexOf('\n', counts) - counts).constData());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace albumen::test
