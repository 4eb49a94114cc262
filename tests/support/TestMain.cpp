#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test binaries run without a display; widget tests still get a real QApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
