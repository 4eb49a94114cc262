#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

namespace albumen::test {

// Root of the repository. Tests run in their build folder, so nothing they write by a
// relative name can land among the sources.
QString sourceDir();

// A folder of the running test's own, made empty, for what it keeps for a person to look at
// afterwards (screenshots, reports): `<kind>/<suite>.<test>` in the folder the test runs in
// (its build folder), the parameter of a parameterised test in its name. A fixed name there
// is shared by every test that ctest runs beside it, which then reads what another is
// half-way through writing.
QString OwnTestFolder(const QString& kind);

// shared/fixtures in the nearest folder above the repository (../shared/fixtures beside the
// main checkout), or an empty string when there is none.
QString sharedFixturesDir();

// Switches QLocale's default and the C library locale to German ("," as decimal
// separator) for the lifetime of the object, so number writers can be shown to keep ".".
// `available()` is false when the system has no German locale (the dependency script
// generates de_DE.UTF-8).
class ScopedGermanLocale {
public:
    ScopedGermanLocale();
    ~ScopedGermanLocale();
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;
    bool available() const { return available_; }

private:
    QLocale previous_;
    QByteArray previousC_;
    bool available_ = false;
};

// What a program run under its own X server printed and how it ended.
struct ChildRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs `program` with `arguments` under xvfb-run on a screen such as "1024x768x24", with
// QT_QPA_PLATFORM=xcb added to `environment`. Parallel starts may race for a free display
// number, so a run whose X server failed to start is tried again (three times at most); a
// run longer than `timeoutMs` is killed.
ChildRun RunUnderXvfb(const QString& program, const QStringList& arguments, const QString& screen,
    int timeoutMs, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

// The file dialog `open` shows modally, looked at once it is up and cancelled: its class,
// folder and name filters (empty when no file dialog came).
struct ShownFileDialog {
    QString className;
    QString folder;
    QStringList filters;
};
ShownFileDialog CancelShownFileDialog(const std::function<void()>& open);

} // namespace albumen::test

// Skips the current test, saying why, when the shared fixture folder <sub> is missing;
// otherwise declares `fixtureDir` as its absolute path.
#define ALBUMEN_REQUIRE_FIXTURES(sub)                                                              \
    const QString fixtureDir = ::albumen::test::sharedFixturesDir().isEmpty()                      \
        ? QString()                                                                                \
        : ::albumen::test::sharedFixturesDir() + QStringLiteral("/" sub);                          \
    if (fixtureDir.isEmpty() || !QFileInfo::exists(fixtureDir))                                    \
    GTEST_SKIP() << "shared fixtures not found at ../shared/fixtures/" sub                         \
                 << " (they live beside the repository, not in it)"
