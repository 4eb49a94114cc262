// The syncs of a real auto-fill and of real saves in both forms, read from a system call
// trace of the program: every file that must outlive a power cut (the book, the files a
// folder-form save stages) is synced exactly once before it takes its name, no file is
// synced twice, and the working copies of the open book are never synced.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {
namespace {

struct Sync {
    QString phase;
    QString call;
    QString path;
};

struct Trace {
    QList<Sync> syncs;
    QStringList doubles; // a file synced again before it was closed
};

Trace readTrace(const QString& log)
{
    static const QRegularExpression call(
        QStringLiteral(R"(^(\d+)\s+(fsync|fdatasync|sync_file_range|close)\((\d+)<([^>]*)>)"));
    static const QRegularExpression mark(
        QStringLiteral(R"re(^\d+\s+access\("/albumen-phase-([a-z-]+)")re"));
    Trace trace;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    QString phase = QStringLiteral("start");
    QMap<QString, int> open; // syncs of each descriptor since it was opened
    for (const QByteArray& bytes : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        if (const auto m = mark.match(line); m.hasMatch()) {
            phase = m.captured(1);
            continue;
        }
        const auto m = call.match(line);
        if (!m.hasMatch())
            continue;
        const QString descriptor = m.captured(1) + u':' + m.captured(3);
        if (m.captured(2) == QLatin1String("close")) {
            open.remove(descriptor);
            continue;
        }
        if (++open[descriptor] == 2)
            trace.doubles << phase + QStringLiteral(": ") + m.captured(4);
        trace.syncs.append({phase, m.captured(2), m.captured(4)});
    }
    return trace;
}

TEST(SaveSync, EveryFileThatMustLastIsSyncedOnceAndWorkingCopiesNever)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/strace")))
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString work = scratch.filePath(QStringLiteral("work"));
    const QString wtmp = scratch.filePath(QStringLiteral("wtmp"));
    const QString books = scratch.filePath(QStringLiteral("books"));
    ASSERT_TRUE(QDir().mkpath(books));
    const QString log = scratch.filePath(QStringLiteral("trace.log"));
    QProcess child;
    child.start(QStringLiteral("/usr/bin/strace"),
        {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), log,
            QStringLiteral("-e"),
            QStringLiteral("trace=fsync,fdatasync,sync_file_range,close,access"),
            QStringLiteral(DOCUMENT_SAVE_CHILD), sourceDir() + QStringLiteral("/data/edition/lib"),
            work, wtmp, books + QStringLiteral("/Book"), QString(),
            QStringLiteral("autofill-save")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAllStandardOutput();
    if (child.exitCode() != 0 && !QFileInfo::exists(log))
        GTEST_SKIP() << "strace cannot trace here: " << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0)
        << output.toStdString() << child.readAllStandardError().toStdString();
    ASSERT_TRUE(output.contains("double pages 14")) << output.toStdString();

    const Trace trace = readTrace(log);
    EXPECT_TRUE(trace.doubles.isEmpty())
        << "synced twice: " << trace.doubles.join(u'\n').toStdString();
    QMap<QString, QMap<QString, int>> counts; // phase -> call -> count
    QMap<QString, int> bookFiles; // "phase: name" of the files beside the book and staged
    int copySyncs = 0, filesFolderSyncs = 0;
    const QString filesFolder = books + QStringLiteral("/Book Files");
    // a file is staged through a copy under a name of its own, renamed when whole
    static const QRegularExpression copy(QStringLiteral(R"(\.saving\.[0-9A-Za-z]{6}$)"));
    for (const Sync& sync : trace.syncs) {
        ++counts[sync.phase][sync.call];
        EXPECT_FALSE(sync.path.startsWith(work + u'/') || sync.path.startsWith(wtmp + u'/'))
            << "a working copy was synced in " << sync.phase.toStdString() << ": "
            << sync.path.toStdString();
        if (QFileInfo(sync.path).isDir())
            continue;
        const QString folder = QFileInfo(sync.path).absolutePath();
        if (folder == books)
            ++bookFiles[sync.phase];
        if (folder == filesFolder) {
            ++filesFolderSyncs;
            copySyncs += copy.match(QFileInfo(sync.path).fileName()).hasMatch() ? 1 : 0;
        }
    }
    for (auto phase = counts.cbegin(); phase != counts.cend(); ++phase)
        std::printf("%s: fsync %d, fdatasync %d, sync_file_range %d\n", qPrintable(phase.key()),
            phase->value(QStringLiteral("fsync")), phase->value(QStringLiteral("fdatasync")),
            phase->value(QStringLiteral("sync_file_range")));
    // the book's file is synced once per save, before its rename
    EXPECT_EQ(bookFiles.value(QStringLiteral("save-archive")), 1);
    EXPECT_EQ(bookFiles.value(QStringLiteral("save-folder")), 1);
    // the folder-form save stages every file of the book, each synced once, its list, and the
    // mark that tells other saves (on other mounts too) that it runs
    const int bookParts = int(QDir(filesFolder).entryList(QDir::Files).size());
    EXPECT_GT(bookParts, 40);
    EXPECT_EQ(copySyncs, bookParts);
    EXPECT_EQ(filesFolderSyncs, bookParts + 2);
    // filling the book writes working copies only
    EXPECT_EQ(counts.value(QStringLiteral("autofill")).value(QStringLiteral("fsync"))
            + counts.value(QStringLiteral("autofill")).value(QStringLiteral("fdatasync")),
        0);
}

} // namespace
} // namespace albumen::test
