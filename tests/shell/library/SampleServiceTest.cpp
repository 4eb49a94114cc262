// The whole road of a template package on the sample edition: its configuration, its
// download page in the real web-page window, a link clicked, the package fetched from
// the FTP service and installed, the success message, and the library panel reloaded.
// The service is the sample's (data/service/library), packed by our own package writer
// and served on loopback.

#include "../main/ShellFixture.h"
#include "PackageSupport.h"

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "ordering/web/Browser.h"
#include "shell/library/LibraryDownload.h"
#include "shell/panels/FmLibrary.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QTest>
#include <QTextBlock>

namespace albumen::test {
namespace {

class SampleService : public ShellWindowTest {
protected:
    void SetUp() override
    {
        ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
        ShellWindowTest::SetUp();
    }

    void prepareSettings() override
    {
        // The service's folder as the build makes it: every package packed, the page copied.
        const QString service = sourceDir() + QStringLiteral("/data/service/library");
        for (const QString& package : {QStringLiteral("pastels"), QStringLiteral("travel")}) {
            QString error;
            ASSERT_TRUE(WriteTemplatePackage(service + u'/' + package,
                servers.root() + u'/' + package + QStringLiteral(".zip"), package,
                QStringLiteral("00"), QStringLiteral("{_lib}\\background"),
                QStringLiteral("albumen-sample"), &error))
                << error.toStdString();
        }
        for (const QFileInfo& file : QDir(service).entryInfoList(QDir::Files))
            QFile::copy(file.filePath(), servers.root() + u'/' + file.fileName());
        const QString error = servers.start({QStringLiteral("--http-root"), servers.root()});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The sample edition's own configuration, its loopback ports moved to the test's.
        QByteArray plain
            = FileBytes(sourceDir() + QStringLiteral("/data/edition/data/license.ini"));
        plain.replace("127.0.0.1:8731", "127.0.0.1:" + QByteArray::number(servers.httpPort()));
        plain.replace("127.0.0.1:8721", "127.0.0.1:" + QByteArray::number(servers.ftpPort()));
        plain.replace("user=albumen\r\npassword=sample",
            QByteArray("user=") + LoopbackServers::kUser
                + "\r\npassword=" + LoopbackServers::kPassword);
        plain.replace("user=albumen\npassword=sample",
            QByteArray("user=") + LoopbackServers::kUser
                + "\npassword=" + LoopbackServers::kPassword);
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        QByteArray stored;
        QBuffer out(&stored);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(EncryptStream(in, out, ConfigPassword));
        QDir().mkpath(temp.filePath(QStringLiteral("edition/data")));
        ASSERT_TRUE(WriteFileBytes(ConfigurationFileName(), stored));
        ResetConfiguration();
        TTransferTimings timings;
        timings.DownloadSettleMs = 0;
        SetLibraryDownloadTimings(timings);
        SetLibraryMessageHook([this](const QString& key, const QString& text, int, int) {
            messages << key;
            texts << text;
            return key == QLatin1String("MsgDownload") ? int(mrYes) : int(mrOk);
        });
    }

    void TearDown() override
    {
        SetLibraryMessageHook({});
        SetLibraryDownloadTimings({});
        ShellWindowTest::TearDown();
        ResetConfiguration();
    }

    LoopbackServers servers;
    QStringList messages, texts;
};

// Where the link to `href` is drawn in the browser's view, or a null point.
QPoint LinkPoint(TBrowserView* view, const QString& href)
{
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(view->document());
            cursor.setPosition(fragment.position() + 1);
            return view->cursorRect(cursor).center();
        }
    return {};
}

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
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
        if (!dialog || dialog->Loading())
            return;
        if (!clicked) {
            const QPoint point
                = LinkPoint(dialog->Browser, QStringLiteral("ztdownload:travel.zip"));
            if (point.isNull())
                return;
            page = dialog->Browser->toPlainText();
            clicked = true;
            QTest::mouseClick(dialog->Browser->viewport(), Qt::LeftButton, {}, point);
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
