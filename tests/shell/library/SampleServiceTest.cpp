// The whole road of a template package on the sample edition: its configuration, its
// download page in the real web-page window, a link clicked, the package fetched from
// the FTP service and installed, the success message, and the library panel reloaded.
// The service is the sample's (data/service/library), packed by our own package writer
// and served on loopback.

#include "SampleServiceFixture.h"
#include "WebViewSupport.h"

#include "ordering/web/Browser.h"
#include "shell/panels/FmLibrary.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QScopedValueRollback>
#include <QTest>

namespace albumen::test {
namespace {

TEST_F(SampleService, ALinkOnTheDownloadPageInstallsItsPackageIntoTheOpenLibrary)
{
    newBook();
    window->Document()->Navigate(1, false);
    auto* panel = window->findChild<TfmLibrary*>(QStringLiteral("Lib"));
    ASSERT_NE(panel, nullptr);
    panel->UpdateTabs();
    ASSERT_EQ(panel->ActiveTab(), 1);
    ASSERT_TRUE(panel->tbDownload->isVisible());
    QComboBox* combo = panel->Tab(1).Combo;
    ASSERT_EQ(combo->findData(QStringLiteral("travel")), -1);

    QString page;
    bool clicked = false;
    bool busy = false; // asking the page runs the event loop, and with it this timer
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
        if (busy || !dialog || !dialog->View() || dialog->Loading())
            return;
        if (!clicked) {
            const QScopedValueRollback<bool> asking(busy, true);
            const QPoint point = LinkPoint(dialog->View(), QStringLiteral("ztdownload:travel.zip"));
            if (point.isNull())
                return;
            page = PageText(dialog->View());
            clicked = true;
            ClickAt(dialog->View(), point);
            return;
        }
        if (messages.contains(QStringLiteral("MsgDownloadOK"))) {
            poll.stop();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    poll.start(20);
    QTimer::singleShot(30000, &poll, [&] {
        if (auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    panel->tbDownload->trigger();
    poll.stop();

    ASSERT_TRUE(clicked) << "the page never showed its links";
    EXPECT_TRUE(page.contains(QLatin1String("Travel backgrounds"))) << page.toStdString();
    EXPECT_TRUE(servers.httpRequests().value(0).startsWith(
        QStringLiteral("/libdownload.html?product=00&format=1&group=background")))
        << servers.httpRequests().join(u' ').toStdString();
    EXPECT_TRUE(servers.ftpCommands().contains(QStringLiteral("RETR travel.zip")));
    EXPECT_EQ(
        messages, (QStringList{QStringLiteral("MsgDownload"), QStringLiteral("MsgDownloadOK")}));
    EXPECT_TRUE(texts.value(1).contains(QLatin1String("Travel"))) << texts.value(1).toStdString();
    const int index = combo->findData(QStringLiteral("travel"));
    ASSERT_NE(index, -1);
    EXPECT_EQ(combo->itemText(index), QStringLiteral("Travel"));
    for (const char* file : {"travel_sky.data", "travel_sky.image", "travel_fields.thumb"})
        EXPECT_TRUE(QFileInfo::exists(
            ExpandToNativePath(QStringLiteral("{_background}\\") + QLatin1String(file))))
            << file;
}

} // namespace
} // namespace albumen::test
