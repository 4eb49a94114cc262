#include "ordering/web/Browser.h"
#include "../TransferFixture.h"
#include "SilentListener.h"
#include "TestSupport.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpDownloadWindow.h"
#include "ordering/OrderingEntryPoints.h"
#include "ordering/web/DownloadLink.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using namespace albumen;
using namespace albumen::test;

TEST(DownloadLinks, OnlyPlainPackageNamesPass)
{
    const struct {
        const char* link;
        bool isLink;
        const char* name;
    } cases[] = {
        {"ztdownload:pkg.zip", true, "pkg.zip"},
        {"  ZTDownload:Winter Pack.zip ", true, "Winter Pack.zip"},
        {"ztDOWNLOAD:Gr%C3%BC%C3%9Fe.zip", true, "Grüße.zip"},
        {"ztdownload:", true, ""},
        {"ztdownload:.", true, ""},
        {"ztdownload:../pkg.zip", true, ""},
        {"ztdownload:..", true, ""},
        {"ztdownload:sub/pkg.zip", true, ""},
        {"ztdownload:sub\\pkg.zip", true, ""},
        {"ztdownload:/etc/passwd", true, ""},
        {"ztdownload:\\\\server\\share\\pkg.zip", true, ""},
        {"ztdownload:C:pkg.zip", true, ""},
        {"ztdownload:%2e%2e%2fpkg.zip", true, ""},
        {"ztdownload:%2Fetc%2Fpasswd", true, ""},
        {"ztdownload:%252e%252e%252fpkg.zip", true, ""},
        {"ztdownload:pkg%00.zip", true, ""},
        {"ztdownload:~pkg.zip", true, ""},
        {"http://example.org/ztdownload:pkg.zip", false, ""},
        {"pkg.zip", false, ""},
    };
    for (const auto& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        EXPECT_EQ(IsDownloadLink(link), c.isLink) << c.link;
        EXPECT_EQ(DownloadLinkName(link), QString::fromUtf8(c.name)) << c.link;
    }
}

namespace {

bool WaitUntil(const std::function<bool()>& condition, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Python's own http.server on loopback, serving a folder of pages.
class PageServer {
public:
    QString start(const QString& root)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral("-u"), QStringLiteral("-m"),
            QStringLiteral("http.server"), QStringLiteral("0"), QStringLiteral("--bind"),
            QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), root});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("python3 did not start");
        static const QRegularExpression port(QStringLiteral("port (\\d+)"));
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            m_process.waitForReadyRead(100);
            output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch found = port.match(QString::fromUtf8(output));
            if (found.hasMatch()) {
                m_port = found.captured(1).toInt();
                return {};
            }
        }
        return QStringLiteral("http.server did not answer: ") + QString::fromUtf8(output)
            + QString::fromUtf8(m_process.readAllStandardError());
    }

    ~PageServer()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    // The request lines served so far ("GET /page2.html").
    QStringList requests()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        static const QRegularExpression line(QStringLiteral("\"(GET [^ ]+)"));
        QStringList lines;
        for (auto it = line.globalMatch(m_log); it.hasNext();)
            lines << it.next().captured(1);
        return lines;
    }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

class BrowserTest : public TransferFixture {
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        if (IsSkipped())
            return;
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            ProgramFile() + QStringLiteral(".lng"));
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=English\r\n");
        root = pages.path() + QStringLiteral("/site");
        QDir().mkpath(root);
        secret = pages.path() + QStringLiteral("/secret.html");
        WriteFileBytes(secret, "<p>LOCAL-SECRET</p>");
        Page(QStringLiteral("index.html"),
            QStringLiteral("<p>Start page</p>"
                           "<p><a href=\"page2.html\">Second</a></p>"
                           "<p><a href=\"ZTDownload:pkg.zip\">Package</a></p>"
                           "<p><a href=\"ztdownload:../evil.zip\">Evil</a></p>"
                           "<p><a href=\"page2.html\" target=\"_blank\">Popup</a></p>"
                           "<p><a href=\"../secret.html\">Up</a></p>"
                           "<p><a href=\"file://%1\">Local</a></p>"
                           "<p><img src=\"pic.png\" width=\"8\" height=\"8\"></p>")
                .arg(secret));
        Page(QStringLiteral("page2.html"),
            QStringLiteral("<p>Second page</p><p><a href=\"page3.html\">Third</a></p>"));
        Page(QStringLiteral("page3.html"), QStringLiteral("<p>Third page</p>"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(root + QStringLiteral("/pic.png"));
        const QString error = web.start(root);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void Page(const QString& name, const QString& body)
    {
        WriteFileBytes(root + u'/' + name,
            ("<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>")
                .toUtf8());
    }

    // Opens the window on the start page and waits until it shows.
    void Open(TfrmBrowser& dialog, TDownloadLinkEvent event = {})
    {
        dialog.show();
        dialog.PrepareBrowser(QStringLiteral("Download"), QStringLiteral("download"),
            web.base() + QStringLiteral("index.html"), true, std::move(event), 500, 700);
        ASSERT_TRUE(WaitUntil([&] { return Text(dialog).contains(QLatin1String("Start page")); }));
    }

    static QString Text(TfrmBrowser& dialog) { return dialog.Browser->toPlainText(); }

    // Clicks the link as the page wrote it, where the view shows it.
    static bool Click(TfrmBrowser& dialog, const QString& href)
    {
        QWidget* view = dialog.Browser->viewport();
        for (int y = 2; y < view->height(); y += 3) {
            for (int x = 2; x < view->width() / 2; x += 3) {
                if (dialog.Browser->anchorAt(QPoint(x, y)) == href) {
                    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, y));
                    return true;
                }
            }
        }
        return false;
    }

    QTemporaryDir pages;
    QString root;
    QString secret;
    PageServer web;
};

} // namespace

TEST_F(BrowserTest, DownloadLinksGoToTheEventAndNothingElseLeavesThePage)
{
    TfrmBrowser dialog;
    QStringList links;
    Open(dialog, [&](TfrmBrowser* sender, const QString& url, bool& flag) {
        EXPECT_EQ(sender, &dialog);
        EXPECT_FALSE(flag);
        links << url;
    });
    const QUrl start = dialog.CurrentUrl();
    EXPECT_EQ(start.toString(), web.base() + QStringLiteral("index.html"));
    // With ALBUMEN_SCREENSHOT_DIR set the window is kept there as browser.png.
    // The picture comes by its own request, after the page.
    EXPECT_TRUE(WaitUntil([&] {
        const QVariant picture = dialog.Browser->document()->resource(
            QTextDocument::ImageResource, QUrl(web.base() + QStringLiteral("pic.png")));
        return picture.canConvert<QImage>() && !picture.value<QImage>().isNull();
    }));

    if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR"); !shots.isEmpty())
        dialog.grab().save(shots + QStringLiteral("/browser.png"));
    ASSERT_TRUE(Click(dialog, QStringLiteral("ZTDownload:pkg.zip")));
    ASSERT_TRUE(Click(dialog, QStringLiteral("ztdownload:../evil.zip")));
    EXPECT_EQ(links, QStringList{QStringLiteral("ZTDownload:pkg.zip")});

    ASSERT_TRUE(Click(dialog, QStringLiteral("albumen-new-window:"))); // the pop-up link
    ASSERT_TRUE(Click(dialog, QStringLiteral("file://") + secret));
    QTest::qWait(300);
    EXPECT_EQ(dialog.CurrentUrl(), start);
    EXPECT_FALSE(dialog.Loading());

    // "../" climbs no higher than the server's root: the server answers, not the disc.
    ASSERT_TRUE(Click(dialog, QStringLiteral("../secret.html")));
    ASSERT_TRUE(WaitUntil([&] { return dialog.CurrentUrl() != start; }));
    EXPECT_EQ(dialog.CurrentUrl().toString(), web.base() + QStringLiteral("secret.html"));
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("This page cannot be shown.")));
    EXPECT_FALSE(Text(dialog).contains(QLatin1String("LOCAL-SECRET")));

    const QStringList requests = web.requests();
    EXPECT_FALSE(requests.contains(QStringLiteral("GET /page2.html")))
        << requests.join(u',').toStdString();
    EXPECT_TRUE(requests.filter(QStringLiteral("pkg.zip")).isEmpty());
    EXPECT_TRUE(requests.contains(QStringLiteral("GET /secret.html")));

    // A right click opens no menu.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QApplication::sendEvent(dialog.Browser->viewport(), &menu);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(window) && window->isVisible());
}

TEST_F(BrowserTest, ALocalStartPageReachesNoFileOutsideItsFolder)
{
    TfrmBrowser dialog;
    dialog.show();
    dialog.PrepareBrowser(QStringLiteral("Download"), QStringLiteral("download"),
        root + QStringLiteral("/index.html"), true, {}, 500, 700);
    ASSERT_TRUE(Text(dialog).contains(QLatin1String("Start page")));
    const QUrl start = dialog.CurrentUrl();
    EXPECT_TRUE(start.isLocalFile());
    // The picture beside the page shows; the page above it is never read.
    const QVariant picture = dialog.Browser->document()->resource(
        QTextDocument::ImageResource, QUrl::fromLocalFile(root + QStringLiteral("/pic.png")));
    EXPECT_FALSE(picture.value<QImage>().isNull());
    ASSERT_TRUE(Click(dialog, QStringLiteral("../secret.html")));
    ASSERT_TRUE(Click(dialog, QStringLiteral("file://") + secret));
    EXPECT_EQ(dialog.CurrentUrl(), start);
    ASSERT_TRUE(Click(dialog, QStringLiteral("page2.html")));
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Second page")));
    EXPECT_FALSE(Text(dialog).contains(QLatin1String("LOCAL-SECRET")));
}

TEST_F(BrowserTest, BackAndForwardFollowTheHistory)
{
    TfrmBrowser dialog;
    Open(dialog);
    EXPECT_FALSE(dialog.tbNavigatePrev->isEnabled());
    EXPECT_FALSE(dialog.tbNavigateNext->isEnabled());
    ASSERT_TRUE(Click(dialog, QStringLiteral("page2.html")));
    ASSERT_TRUE(WaitUntil([&] { return Text(dialog).contains(QLatin1String("Second page")); }));
    ASSERT_TRUE(Click(dialog, QStringLiteral("page3.html")));
    ASSERT_TRUE(WaitUntil([&] { return Text(dialog).contains(QLatin1String("Third page")); }));
    EXPECT_TRUE(dialog.tbNavigatePrev->isEnabled());
    EXPECT_FALSE(dialog.tbNavigateNext->isEnabled());

    dialog.tbNavigatePrev->click();
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Second page")));
    EXPECT_TRUE(dialog.tbNavigatePrev->isEnabled());
    EXPECT_TRUE(dialog.tbNavigateNext->isEnabled());
    dialog.tbNavigateNext->click();
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Third page")));
    EXPECT_FALSE(dialog.tbNavigateNext->isEnabled());

    // Refresh fetches the page again; home goes back to the start page.
    Page(QStringLiteral("page3.html"), QStringLiteral("<p>Third page, changed</p>"));
    dialog.tbNavigateRefresh->click();
    ASSERT_TRUE(WaitUntil([&] { return Text(dialog).contains(QLatin1String("changed")); }));
    dialog.tbNavigateHome->click();
    ASSERT_TRUE(WaitUntil([&] { return Text(dialog).contains(QLatin1String("Start page")); }));
    EXPECT_TRUE(dialog.tbNavigatePrev->isEnabled());
}

TEST_F(BrowserTest, StopKeepsThePageShown)
{
    TfrmBrowser dialog;
    Open(dialog);
    // A server that accepts and never answers.
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    dialog.NavigateTo(QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.port()));
    EXPECT_TRUE(dialog.Loading());
    QTest::qWait(100);
    dialog.tbNavigateStop->click();
    ASSERT_TRUE(WaitUntil([&] { return !dialog.Loading(); }, 2000));
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Start page")));
}

TEST_F(BrowserTest, ResultOfTheWindowByTheWayItCloses)
{
    enum class Close { Escape, Button, CloseBox };
    const struct {
        Close how;
        bool eventTakes;
        bool result;
    } cases[] = {
        {Close::Escape, false, true},
        {Close::Button, false, true},
        {Close::CloseBox, false, false},
        {Close::CloseBox, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.how) * 10 + int(c.eventTakes));
        int calls = 0;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(
                WaitUntil([&] { return Text(*dialog).contains(QLatin1String("Package")); }));
            ASSERT_TRUE(Click(*dialog, QStringLiteral("ZTDownload:pkg.zip")));
            if (c.how == Close::Escape)
                QTest::keyClick(dialog->Browser, Qt::Key_Escape);
            else if (c.how == Close::Button)
                dialog->btCancel->click();
            else
                dialog->close();
        });
        const bool result = ShowBrowser(
            QStringLiteral("Download"), QStringLiteral("download"),
            web.base() + QStringLiteral("index.html"), true,
            [&](const QString& link) {
                ++calls;
                EXPECT_EQ(link, QStringLiteral("ZTDownload:pkg.zip"));
                return c.eventTakes;
            },
            500, 700);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(BrowserTest, ALinkEventFetchesThePackageFromTheLibraryService)
{
    StartServers();
    SetService(
        QStringLiteral("ftp_library"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    const QByteArray package = RandomBytes(256 * 1024, 48);
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/pkg.zip"), package));
    const QString target = servers.scratch() + QStringLiteral("/pkg.zip");
    QDir().mkpath(servers.scratch());
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Text(*dialog).contains(QLatin1String("Package")); }));
        ASSERT_TRUE(Click(*dialog, QStringLiteral("ZTDownload:pkg.zip")));
        dialog->close();
    });
    const bool result = ShowBrowser(
        QStringLiteral("Download"), QStringLiteral("download"),
        web.base() + QStringLiteral("index.html"), false,
        [&](const QString& link) {
            return DownloadFile(QStringLiteral("ftp_library"), DownloadLinkName(link), target)
                == tsDone;
        },
        500, 700);
    EXPECT_TRUE(result);
    EXPECT_EQ(FileBytes(target), package);
}
