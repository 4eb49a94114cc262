#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#ifdef ALBUMEN_SANITIZE
// Defined only by the test programs that run the web engine, in their WebEngineTests.cpp.
extern "C" __attribute__((weak)) int albumenTestsRunTheWebEngine();

// What the tests of a sanitizer build run with (options in the environment come after
// these and win). No leak check: Qt and fontconfig keep their caches to the end. The
// new/delete size check stays on except where the web engine runs: its library trips it.
extern "C" const char* __asan_default_options()
{
    if (albumenTestsRunTheWebEngine && albumenTestsRunTheWebEngine())
        return "detect_leaks=0:new_delete_type_mismatch=0";
    return "detect_leaks=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
#endif

namespace {

// A test that clicks with Ctrl or Shift leaves the application believing the key is still
// held, since no real keyboard ever releases it: the next test's drops would copy instead of
// move, its clicks add to a selection. Each test starts with no key held.
class ReleaseHeldKeys : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            return;
        QWidget receiver;
        QTest::keyRelease(&receiver, Qt::Key_Control, Qt::NoModifier);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Test binaries run without a display; widget tests still get a real QApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's file dialogs keep their history, places and sizes in the user's settings folder
    // (QtProject.conf): the tests ctest runs side by side, and the programs they start, would
    // read what another left there. Each test process has a settings folder of its own.
    const QTemporaryDir settings;
    if (settings.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldKeys);
    return RUN_ALL_TESTS();
}
