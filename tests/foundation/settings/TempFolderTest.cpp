/*
 * Checks how EnsureTempFolderRegistered settles {wtmp}: without a registered folder it makes a
 * private one under UserTempRoot and keeps to it, and a folder registered beforehand is returned
 * unchanged.
 */
#include "foundation/settings/TempFolder.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

TEST(TempFolder, AProcessWithoutTheStartGetsAPrivateFolderNeverARelativeOne)
{
    // Tokens live for the whole process, so leftovers of other tests must go first.
    ClearVirtualPaths();
    const QString folder = EnsureTempFolderRegistered();
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    EXPECT_TRUE(folder.startsWith(UserTempRoot() + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // The token's backslashes come out as native slashes.
    const QString undo = ExpandToNativePath(QStringLiteral("{wtmp}\\undo\\undo.data"));
    EXPECT_EQ(undo, folder + QStringLiteral("/undo/undo.data"));
    EXPECT_EQ(EnsureTempFolderRegistered(), folder) << "once per process";

    // The start's own folder is kept as it is.
    QTemporaryDir started;
    ASSERT_TRUE(started.isValid());
    RegisterVirtualPath(QStringLiteral("wtmp"), started.path());
    EXPECT_EQ(EnsureTempFolderRegistered(), started.path());
    ClearVirtualPaths();
}

} // namespace
} // namespace albumen::test
