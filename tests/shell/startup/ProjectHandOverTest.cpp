#include "shell/startup/ProjectHandOver.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace albumen::test {
namespace {

TEST(ProjectHandOver, ABookWaitsUntilTheMainWindowCanOpenItOtherArgumentsOnlyActivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString book = dir.filePath(QStringLiteral("Ferien Åland – Ελλάδα.bri"));
    QFile file(book);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    bool ready = false;
    QStringList opened;
    TProjectHandOver handOver(
        [&ready] { return ready; }, [&opened](const QString& name) { opened << name; });
    EXPECT_FALSE(handOver.HandOver(dir.filePath(QStringLiteral("photo.jpg"))));
    EXPECT_FALSE(handOver.HandOver(dir.filePath(QStringLiteral("missing.bri"))));
    EXPECT_FALSE(handOver.HandOver(QString()));
    EXPECT_TRUE(handOver.HandOver(book));
    QTest::qWait(3 * TProjectHandOver::kPollMilliseconds);
    EXPECT_TRUE(opened.isEmpty()) << "not before the main window is ready";
    EXPECT_EQ(handOver.Pending(), QStringList{book});

    ready = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
    EXPECT_EQ(opened, QStringList{book});
    QTest::qWait(2 * TProjectHandOver::kPollMilliseconds);
    EXPECT_EQ(opened.size(), 1) << "opened once";
}

TEST(ProjectHandOver, AModalWindowHoldsTheBookBack)
{
    EXPECT_TRUE(NoModalWindowOpen());
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(NoModalWindowOpen());
    dialog.close();
    QApplication::processEvents();
    EXPECT_TRUE(NoModalWindowOpen());
}

} // namespace
} // namespace albumen::test
