/*
 * Checks what a running instance does with the arguments of a second start. A project file waits
 * in TProjectHandOver until the main window is ready, NoModalWindowOpen tells whether a modal
 * dialog stands in the way, and a message over a local socket restores the window and reaches the
 * listener. All of this needs a running Qt event loop, which the tests keep turning with qWait,
 * qWaitFor and processEvents.
 */
#include "shell/startup/ProjectHandOver.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/StartupChecks.h"

#include <QDialog>
#include <QFile>
#include <QLocalSocket>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

#include "update/EditionConfig.h"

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
    // True means that the name was taken for opening. A file of another kind, a missing project
    // and an empty argument are all refused.
    EXPECT_FALSE(handOver.HandOver(dir.filePath(QStringLiteral("photo.jpg"))));
    EXPECT_FALSE(handOver.HandOver(dir.filePath(QStringLiteral("missing.bri"))));
    EXPECT_FALSE(handOver.HandOver(QString()));
    EXPECT_TRUE(handOver.HandOver(book));
    // Several poll periods pass, so a queue that ignored the readiness question would have opened
    // the book by now.
    QTest::qWait(3 * TProjectHandOver::kPollMilliseconds);
    EXPECT_TRUE(opened.isEmpty()) << "not before the main window is ready";
    EXPECT_EQ(handOver.Pending(), QStringList{book});

    ready = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
    EXPECT_EQ(opened, QStringList{book});
    // Two more periods would bring out a second opening of the same book.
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

// The running instance's side of a second start, in this process: a title of its own, the
// hand-over message as a second start sends it, from another thread.
TEST(ProjectHandOver, TheRunningInstanceRestoresItsMaximisedWindowAndGetsTheNameInUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFile(dir.filePath(QStringLiteral("edition/albumen")));
    EditionConfig config(dir.filePath(QStringLiteral("edition")));
    // The socket's name is built from the title, and the process number keeps test runs side by
    // side from answering each other.
    const QString title = QStringLiteral("Hand-over test %1").arg(qint64(::getpid()));
    config.Set("settings", "title", title);
    // Finding no earlier instance makes this process the running one, which then answers the
    // connection below.
    ASSERT_EQ(FindPrevInstance(1, pimHandOver, {}), TPrevInstanceResult::None);
    QStringList received;
    SetHandOverListener([&received](const QString& argument) { received << argument; });

    QMainWindow window;
    window.showMaximized();
    window.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMinimized());

    const QString book = QStringLiteral("/home/ana/Ferien Åland – Ελλάδα.bri");
    std::atomic<bool> answered{false};
    // The sender blocks while it waits for the answer, so it needs its own thread: the main thread
    // has to run the event loop that gives this answer.
    std::thread secondStart([&] {
        QLocalSocket socket;
        // Must be set before connecting, and must match the way the server listens.
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(InstanceServerName(title));
        if (socket.waitForConnected(3000)) {
            // The message is the letter H, the name in UTF-8 and a closing zero byte.
            socket.write(QByteArray("H") + book.toUtf8() + '\0');
            socket.waitForBytesWritten(3000);
            answered = socket.waitForReadyRead(3000);
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 20000));
    secondStart.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(received, QStringList{book});
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized()) << "restored as it was, not as a normal window";

    SetHandOverListener({});
    StopInstanceServer();
    ResetConfiguration();
    SetProgramFile({});
}

} // namespace
} // namespace albumen::test
