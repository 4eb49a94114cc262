// The foundation's writers of whole files, on a disk that fills up during the write: each
// reports the failure and leaves the file it would replace byte for byte as it was.

#include "foundation/files/Mask32.h"
#include "foundation/files/StreamError.h"
#include "foundation/settings/ZTIniFile.h"
#include "foundation/text/StringFields.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using namespace albumen;
using albumen::test::expectAFullDiskKeepsTheOldFile;
using albumen::test::ScopedFileSizeLimit;

namespace {

struct FullDiskCase {
    const char* name;
    // Replaces the file at `path` with something larger than the room left; true when the
    // writer reported the failure (a false return or an exception).
    std::function<bool(const QString& path)> replaceAndReport;
};

template <typename Error>
bool raises(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Error&) {
        return true;
    }
    return false;
}

const FullDiskCase kCases[] = {
    {"StringToFile",
        [](const QString& path) {
            return raises<std::runtime_error>([&] { StringToFile(path, QByteArray(10000, 'u')); });
        }},
    {"WideStringToFile",
        [](const QString& path) {
            return raises<std::runtime_error>([&] { WideStringToFile(path, QString(5000, u'w')); });
        }},
    {"TMask32::SaveToFile",
        [](const QString& path) {
            // bytes that do not compress, so the record outgrows the room left
            TMask32 mask(100, 100);
            std::uint32_t seed = 7;
            for (int i = 0; i < 100 * 100; ++i) {
                seed = seed * 1664525u + 1013904223u;
                mask.bits()[i] = std::uint8_t(seed >> 24);
            }
            return raises<EWriteError>([&] { mask.SaveToFile(path); });
        }},
    {"TZTIniFile::UpdateFile",
        [](const QString& path) {
            TZTIniFile ini(path);
            ini.setText(QStringLiteral("common"), QStringLiteral("long"), QString(10000, u'i'));
            return raises<EWriteError>([&] { ini.UpdateFile(); });
        }},
};

} // namespace

TEST(FullDiskWrites, TheOldFileStaysWholeAndTheFailureIsReported)
{
    const QByteArray old = "[common]\r\nkept=the old contents\r\n";
    for (const FullDiskCase& c : kCases) {
        SCOPED_TRACE(c.name);
        expectAFullDiskKeepsTheOldFile(QStringLiteral("file.dat"), old, 4096, c.replaceAndReport);
    }
}

// A new file (a favourite being added) that does not fit is not made at all: an empty
// one would pass for a file that was written.
TEST(FullDiskWrites, ANewFileThatDoesNotFitIsNotMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Favorite 1 - Photos"));
    {
        const ScopedFileSizeLimit full(8);
        EXPECT_THROW(WideStringToFile(path, QStringLiteral("[common]\r\ntype=favorite\r\n")),
            std::runtime_error);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
