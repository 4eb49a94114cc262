#include <QApplication>
#include <gtest/gtest.h>

#ifdef ALBUMEN_SANITIZE
// What the tests of a sanitizer build run with (options in the environment come after
// these and win). No leak check: Qt and fontconfig keep their caches to the end. No
// new/delete size check: only the web engine's library trips it, and clang emits no sized
// deletes in our code unless asked to.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:new_delete_type_mismatch=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
#endif

int main(int argc, char** argv)
{
    // Test binaries run without a display; widget tests still get a real QApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
