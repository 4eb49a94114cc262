#pragma once

#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace albumen::test {

// Root of the repository (tests run with it as their working directory).
QString sourceDir();

// shared/fixtures in the nearest folder above the repository (../shared/fixtures beside the
// main checkout), or an empty string when there is none.
QString sharedFixturesDir();

} // namespace albumen::test

// Skips the current test, saying why, when the shared fixture folder <sub> is missing;
// otherwise declares `fixtureDir` as its absolute path.
#define ALBUMEN_REQUIRE_FIXTURES(sub)                                                     \
    const QString fixtureDir = ::albumen::test::sharedFixturesDir().isEmpty()            \
        ? QString() : ::albumen::test::sharedFixturesDir() + QStringLiteral("/" sub);    \
    if (fixtureDir.isEmpty() || !QFileInfo::exists(fixtureDir))                           \
        GTEST_SKIP() << "shared fixtures not found at ../shared/fixtures/" sub            \
                     << " (they live beside the repository, not in it)"
