#include "platform/files/SafeFileWriter.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "FileSizeLimit.h"

using albumen::SafeFileWriter;
using albumen::test::ScopedFileSizeLimit;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

struct WriteWay {
    const char* name;
    std::function<bool(const QString& path, const QByteArray& bytes, QString& error)> save;
};

// Every way a caller hands its bytes over: whole, in pieces, through the device as a
// streaming writer does, and as one of a group finished before the rename.
const WriteWay kWays[] = {
    {"whole",
        [](const QString& path, const QByteArray& bytes, QString& error) {
            return SafeFileWriter::writeFile(path, bytes, &error);
        }},
    {"pieces",
        [](const QString& path, const QByteArray& bytes, QString& error) {
            SafeFileWriter file(path);
            bool ok = file.open();
            for (qsizetype at = 0; ok && at < bytes.size(); at += 1000)
                ok = file.write(bytes.mid(at, 1000));
            ok = ok && file.commit();
            error = file.errorString();
            return ok;
        }},
    {"device",
        [](const QString& path, const QByteArray& bytes, QString& error) {
            SafeFileWriter file(path);
            if (!file.open())
                return false;
            QDataStream stream(&file.device());
            stream.writeRawData(bytes.constData(), int(bytes.size()));
            const bool ok = file.commit();
            error = file.errorString();
            return ok;
        }},
    {"finished first",
        [](const QString& path, const QByteArray& bytes, QString& error) {
            SafeFileWriter file(path);
            const bool ok = file.open() && file.write(bytes) && file.finish() && file.commit();
            error = file.errorString();
            return ok;
        }},
};

} // namespace

// A disk that fills up during the save: below the write buffer's size the writes all seem to
// succeed and only the last flush fails; above it the write itself fails. Either way the
// old file stays byte for byte, the caller is told why, and no temporary file is left.
TEST(SafeFileWriter, AFullDiskKeepsTheOldFileAndSaysSo)
{
    const QByteArray old = QByteArray("old contents, kept whole ").repeated(1200); // 30,000 bytes
    for (const WriteWay& way : kWays) {
        for (const qsizetype size : {qsizetype(10000), qsizetype(200000)}) {
            SCOPED_TRACE(testing::Message() << way.name << ", " << size << " bytes");
            QTemporaryDir dir;
            const QString path = dir.filePath("book.text");
            writePlain(path, old);
            const QByteArray replacement(size, 'n');
            QString error;
            bool saved = true;
            {
                const ScopedFileSizeLimit full(4096);
                saved = way.save(path, replacement, error);
            }
            EXPECT_FALSE(saved);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(readAll(path), old);
            EXPECT_EQ(namesIn(dir.path()), QStringList{"book.text"});
            // with room again the same save goes through
            EXPECT_TRUE(way.save(path, replacement, error)) << error.toStdString();
            EXPECT_EQ(readAll(path), replacement);
            EXPECT_EQ(namesIn(dir.path()), QStringList{"book.text"});
        }
    }
}

TEST(SafeFileWriter, AFileThatCannotBeCreatedIsReportedAndNothingAppears)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing folder/book.text");
    QString error;
    EXPECT_FALSE(SafeFileWriter::writeFile(path, "text", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// Dropped without a commit (an exception between the writes, a cancelled download): the old
// file stays and nothing is left beside it.
TEST(SafeFileWriter, AnUncommittedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.flt");
    writePlain(path, "old");
    {
        SafeFileWriter file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(QByteArray(50000, 'x')));
        ASSERT_TRUE(file.finish());
    }
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(namesIn(dir.path()), QStringList{"settings.flt"});
}
