// Runs each script of differential/ through Free Pascal and through our interpreter:
// the Writeln lines must match one for one.

#include "ScriptTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace albumen::pascalscript::test;

namespace {

QString differentialDir()
{
    return albumen::test::sourceDir() + QStringLiteral("/tests/platform/pascalscript/differential");
}

// Each instance receives one script name as its parameter, so a mismatch is reported against that
// script and the others still run.
class FreePascalDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(FreePascalDifferential, OutputMatches)
{
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    // A machine without the compiler skips the test instead of failing it, since there is nothing
    // to compare with.
    if (fpc.isEmpty())
        GTEST_SKIP() << "Free Pascal (fpc) is not installed";
    const QString name = QString::fromLatin1(GetParam());
    const QString file = differentialDir() + QLatin1Char('/') + name + QStringLiteral(".pas");
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(source.readAll());

    // The compiled files go into a temporary directory that is removed when the test ends, so the
    // source tree stays unchanged.
    QTemporaryDir build;
    ASSERT_TRUE(build.isValid());
    QProcess compiler;
    // Merging both channels lets the failure message for a non-zero exit code show all that the
    // compiler printed.
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    // -Mdelphi selects the Delphi dialect, -Fu adds differential/ to the unit search path, and -FE
    // and -o put the output into the temporary directory under the fixed name "program".
    compiler.start(fpc,
        {QStringLiteral("-Mdelphi"), QStringLiteral("-Fu") + differentialDir(),
            QStringLiteral("-FE") + build.path(),
            QStringLiteral("-o") + build.path() + QStringLiteral("/program"), file});
    ASSERT_TRUE(compiler.waitForFinished(120000));
    ASSERT_EQ(compiler.exitCode(), 0) << compiler.readAll().toStdString();
    QProcess program;
    program.start(build.path() + QStringLiteral("/program"), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    QStringList expected
        = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece after the split: "a\nb\n" gives "a", "b" and "".
    // Dropping it keeps the line counts comparable.
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();

    const ScriptRun ours = runScript(text);
    ASSERT_TRUE(ours.compiled) << ours.compileMessage.toStdString();
    ASSERT_TRUE(ours.ran) << ours.error.toString().toStdString();
    // Running to the longer of the two lists makes a surplus line on either side fail against
    // "<missing>".
    for (int i = 0; i < std::max(expected.size(), ours.output.size()); ++i) {
        const QString want = i < expected.size() ? expected[i] : QStringLiteral("<missing>");
        const QString got = i < ours.output.size() ? ours.output[i] : QStringLiteral("<missing>");
        EXPECT_EQ(got.toStdString(), want.toStdString()) << name.toStdString() << " line " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, FreePascalDifferential,
    ::testing::Values("Arithmetic", "Strings", "Format", "Structures", "Control", "Exceptions",
        "Dates", "MoreDates", "Language", "VariantValues", "Limits", "StringEdges", "ExceptionFlow",
        "MonthGrid", "RecordValues", "Routines", "MathRoutines", "DateFormats", "OpenArrays",
        "CaseOfStrings"));

} // namespace
