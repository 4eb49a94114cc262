// Tests of one program share one application: a key a test held with a simulated click must
// not still count as held in the next test, whose clicks would add to a selection and whose
// drops would copy instead of move.

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

TEST(HeldKeysBetweenTests, ACtrlClickLeavesCtrlHeldForTheRestOfItsTest)
{
    QPushButton button(QStringLiteral("Add"));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
}

TEST(HeldKeysBetweenTests, TheNextTestStartsWithNoKeyHeld)
{
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

// Run alone, as the test runner runs each test, the two above say nothing of each other.
TEST(HeldKeysBetweenTests, BothInOneProgramPass)
{
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral(
            "--gtest_filter=HeldKeysBetweenTests.ACtrl*:HeldKeysBetweenTests.TheNext*")});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
}

} // namespace
} // namespace albumen::test
