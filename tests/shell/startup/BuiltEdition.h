#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace albumen::test {

// The packed sample edition beside the build's tests (<build>/edition), holding the built
// program; empty when it is not there.
inline QString builtEditionDir()
{
    const QString folder = QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../edition"));
    return QFileInfo(folder + QStringLiteral("/data/license.dat")).isFile() ? folder : QString();
}

} // namespace albumen::test

#define ALBUMEN_REQUIRE_BUILT_EDITION()                                                            \
    const QString editionDir = ::albumen::test::builtEditionDir();                                 \
    if (editionDir.isEmpty())                                                                      \
    GTEST_SKIP() << "the packed sample edition is not built beside the tests"
