#include "foundation/files/StagedFolderMirror.h"
#include "foundation/files/FileUtils.h"

#include "FileTestHelpers.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>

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

    // the save ends (as a kill ends it) before its commit
    auto mirror = std::make_unique<StagedFolderMirror>(source, target, NewToken);
    ASSERT_TRUE(mirror->stage());
    mirror.reset();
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

    // a save that never reached its switch is cleared once it has ended, and its list read
    // by nobody
    writeFile(source + QStringLiteral("/a.image"), "a third version");
    {
        StagedFolderMirror abandoned(source, target, OldToken);
        ASSERT_TRUE(abandoned.stage());
        EXPECT_EQ(seen(target, NewToken), newBook);
    }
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

namespace {

// A pid that names no process: a child that has ended and been reaped.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

QByteArray ownMachineLine(const QString& folder)
{
    // the lines naming machine, boot and process table that a save of this process writes,
    // read back from a mark it made
    StagedFolderMirror probe(
        folder, folder + QStringLiteral("/probe"), QStringLiteral("00000000000000ff"));
    QByteArrayList lines;
    if (probe.stage())
        for (const QByteArray& l :
            readFile(folder + QStringLiteral("/probe/.00000000000000ff.live")).split('\n'))
            if (l.startsWith("machine=") || l.startsWith("boot=") || l.startsWith("pids="))
                lines << l;
    const QByteArray line = lines.join('\n');
    probe.discard();
    QDir(folder + QStringLiteral("/probe")).removeRecursively();
    return line;
}

void setAge(const QString& path, int seconds)
{
    const struct timespec times[2]
        = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

// Where no lock keeps two saves apart (one folder through two mounts), a save clears only
// the files of saves that have provably ended: a mark naming this machine and a process
// that is gone, or a mark left unrefreshed for longer than any running save allows.
TEST(StagedFolderMirror, OnlySavesThatHaveEndedAreCleared)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Book Files"));
    writeFile(target + QStringLiteral("/a.image"), "a");
    const QByteArray machine = ownMachineLine(dir.path());
    ASSERT_FALSE(machine.isEmpty());
    const QByteArray self = QByteArray::number(::getpid());
    QByteArray selfStart;
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/self/stat"));
        selfStart = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
    }
    struct Case {
        const char* what;
        QByteArray mark; // empty: no mark at all
        int age; // seconds since the mark was refreshed
        bool cleared;
    };
    const QByteArray otherMachine = "machine=elsewhere%7Cboot%7Cpid:[1]";
    const Case cases[] = {
        {"this running process", machine + "\npid=" + self + "\nstart=" + selfStart + "\n", 0,
            false},
        {"this process, not refreshed for long",
            machine + "\npid=" + self + "\nstart=" + selfStart + "\n", 3600, false},
        {"a process of this machine that has ended",
            machine + "\npid=" + QByteArray::number(endedProcess()) + "\nstart=1\n", 0, true},
        {"a later process with the same pid", machine + "\npid=" + self + "\nstart=1\n", 0, true},
        {"another machine, refreshed a moment ago",
            otherMachine + "\npid=" + self + "\nstart=" + selfStart + "\n", 0, false},
        {"another machine, refreshed just within the limit", otherMachine + "\npid=1\nstart=1\n",
            StagedFolderMirror::StaleSeconds - 60, false},
        {"another machine, not refreshed for long", otherMachine + "\npid=1\nstart=1\n",
            StagedFolderMirror::StaleSeconds + 60, true},
        {"a mark being written", "", 0, false},
        {"a save that said it has ended", "ended\n", 0, true},
        {"no mark: a save that has removed it, or one of an older program", QByteArray(), 0, true},
    };
    int number = 0;
    std::vector<std::pair<QString, bool>> expected;
    for (const Case& c : cases) {
        const QString token = QStringLiteral("%1").arg(++number, 16, 16, QLatin1Char('0'));
        writeFile(
            target + QStringLiteral("/.a.image.") + token + QStringLiteral(".saving"), "staged");
        writeFile(target + QStringLiteral("/.") + token + QStringLiteral(".files"), "a.image\n.\n");
        const QString mark = target + QStringLiteral("/.") + token + QStringLiteral(".live");
        if (!c.mark.isNull()) {
            writeFile(mark, c.mark);
            setAge(mark, c.age);
        }
        expected.emplace_back(token, c.cleared);
    }
    ASSERT_TRUE(StagedFolderMirror::complete(target, QStringLiteral("ffffffffffffffff")));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString token = expected[i].first;
        EXPECT_EQ(StagedFolderMirror::hasEnded(target, token), expected[i].second);
        for (const QString& name :
            {QStringLiteral("/.a.image.") + token + QStringLiteral(".saving"),
                QStringLiteral("/.") + token + QStringLiteral(".files")})
            EXPECT_EQ(QFileInfo::exists(target + name), !expected[i].second) << name.toStdString();
        if (expected[i].second) {
            EXPECT_FALSE(
                QFileInfo::exists(target + QStringLiteral("/.") + token + QStringLiteral(".live")));
        }
    }
    EXPECT_EQ(readFile(target + QStringLiteral("/a.image")), "a");
}

// Two saves of one book without a lock, the second switching while the first is still
// staging: the commit of the one that is the book leaves what the running one needs, the
// running one puts back what was taken before its own switch, and a save that a later one
// replaced changes nothing when it commits.
TEST(StagedFolderMirror, SavesThatMeetWithoutALockLeaveTheLastOneWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Book Files"));
    const QString first = dir.filePath(QStringLiteral("first")),
                  second = dir.filePath(QStringLiteral("second"));
    writeFile(target + QStringLiteral("/base.image"), "base");
    writeFile(target + QStringLiteral("/dropped.image"), "dropped by the second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    for (const QString& source : {first, second})
        for (const QString& name : {QStringLiteral("base.image"), QStringLiteral("dropped.image")})
            ASSERT_TRUE(
                CopyFileWhole(target + u'/' + name, source + u'/' + name, CopyDurability::Plain));
    writeFile(first + QStringLiteral("/first.image"), "only the first");
    QFile::remove(second + QStringLiteral("/dropped.image"));
    writeFile(second + QStringLiteral("/second.image"), "only the second");

    const QString firstToken = QStringLiteral("00000000000000a1"),
                  secondToken = QStringLiteral("00000000000000b2");
    StagedFolderMirror one(first, target, firstToken), two(second, target, secondToken);
    ASSERT_TRUE(one.stage());
    ASSERT_TRUE(two.stage());
    // the second switches first and commits: the first's staged files and the file only
    // its list names stay
    ASSERT_TRUE(two.verify());
    bool secondIsTheBook = true;
    ASSERT_TRUE(two.commit([&] { return secondIsTheBook; }));
    EXPECT_EQ(readFile(target + QStringLiteral("/.first.image.") + firstToken
                  + QStringLiteral(".saving")),
        "only the first");
    EXPECT_EQ(readFile(target + QStringLiteral("/dropped.image")), "dropped by the second");
    // an older program's clearing, or a kill of a save's copy, takes a file the first names
    QFile::remove(target + QStringLiteral("/base.image"));
    ASSERT_TRUE(one.verify());
    // the first switches, and is the book from now
    secondIsTheBook = false;
    ASSERT_TRUE(one.commit());
    EXPECT_EQ(onDisk(target),
        (Contents{{QStringLiteral("base.image"), "base"},
            {QStringLiteral("dropped.image"), "dropped by the second"},
            {QStringLiteral("first.image"), "only the first"}}));

    // A save replaced by a later one before its commit leaves the later book as it is.
    writeFile(second + QStringLiteral("/second.image"), "the second, changed");
    StagedFolderMirror three(second, target, QStringLiteral("00000000000000c3"));
    ASSERT_TRUE(three.stage());
    ASSERT_TRUE(three.commit([] { return false; }));
    EXPECT_EQ(onDisk(target),
        (Contents{{QStringLiteral("base.image"), "base"},
            {QStringLiteral("dropped.image"), "dropped by the second"},
            {QStringLiteral("first.image"), "only the first"}}));
}
