/*
 * Opens the web window on pages served from loopback and checks what it lets a page do. Each
 * window test gets a fresh site folder with a small web server over it; Open shows the window and
 * waits for the start page, then helpers click at positions in the page and wait for its text to
 * change. Package links have to reach the caller's event without navigating, while popups, local
 * files and downloads have to come to nothing. The first window loads the engine for the whole
 * process, so its profile folders are set before that. ShowBrowser blocks, so tests of it queue
 * their clicks beforehand.
 */
#include "ordering/web/Browser.h"
#include "../TransferFixture.h"
#include "SilentListener.h"
#include "TestSupport.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpDownloadWindow.h"
#include "ordering/OrderingEntryPoints.h"
#include "ordering/web/DownloadLink.h"

#include "WebViewSupport.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolbarButton.h"
#include "foundation/ui/LanguageFile.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace albumen;
using namespace albumen::test;

// The two answers are separate. A link with the package scheme counts as a download link even when
// its name is refused, so it can still be kept from navigating; the refused name comes back empty.
TEST(DownloadLinks, OnlyPlainPackageNamesPass)
{
    // Capitals in the scheme and spaces around the link do not matter. A name is judged in decoded
    // form: %2e%2e%2f counts as ../ and %2F as a slash. A doubly encoded name, which still holds
    // percent signs after one decoding, is refused as well. So are drive letters, both kinds of
    // slash, a leading tilde and an embedded null character.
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

// Python's own http.server on loopback, serving a folder of pages.
class PageServer {
public:
    // Returns an empty string on success and the reason otherwise. Port 0 lets the system choose a
    // free port, so parallel runs do not collide, and -u turns off output buffering so that the
    // line naming the port arrives at once.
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
            // The line may come in pieces, so the output is gathered and searched again after each
            // read: text with "port 40123" in it sets m_port to 40123. After 10 seconds without a
            // match the output so far becomes the error text.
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
        // The server would run for ever by itself, so it is killed, and waited for so that the
        // process object is not destroyed while its program still runs.
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    // The request lines served so far ("GET /page2.html").
    QStringList requests()
    {
        // Reading empties the process's buffer, so new text is added to m_log and the whole log is
        // searched each time. The result therefore covers all requests since the start, repeats
        // included.
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        static const QRegularExpression line(QStringLiteral("\"(GET [^ ]+)"));
        QStringList lines;
        for (auto it = line.globalMatch(m_log); it.hasNext();)
            lines << it.next().captured(1);
        return lines;
    }

private:
    // The server writes its address to standard output, read once in start, and its request log to
    // standard error, read in requests.
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

// The service's page as services write them today: a flex layout, a package list built by
// a script, a form, and every kind of link the window must not follow.
const char kStartPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Packages</title>
<style>
body { font-family: sans-serif; margin: 8px; }
#packages { display: flex; gap: 16px; }
#packages a { flex: 1; padding: 12px; border: 1px solid #888; }
</style></head><body>
<h1>Start page</h1>
<div id="packages"></div>
<p><a href="page2.html">Second</a> | <a href="page3.html" target="_blank">Popup</a> |
<a href="file:///etc/passwd">Local</a> | <a href="ztdownload:../evil.zip">Evil</a> |
<a href="archive.zip">Archive</a> | <a href="../secret.html">Up</a></p>
<p><button id="scripted" onclick="location.href = 'ztdownload:ZTPACKAGE1'">Scripted</button>
<button id="opener" onclick="document.getElementById('opened').textContent = 'opened: ' + window.open('page3.html')">Open</button>
<span id="opened"></span></p>
<form action="page2.html" method="get"><input id="q" name="q" value="holiday">
<button id="send" type="submit">Send</button></form>
<script>
var list = document.getElementById('packages');
[['ZTDownload:pkg.zip', 'Winter'], ['ztdownload:Summer%20Pack.zip', 'Summer']].forEach(function (p) {
  var a = document.createElement('a');
  a.setAttribute('href', p[0]);
  a.textContent = p[1] + ' package';
  list.appendChild(a);
});
document.cookie = 'visited=1; max-age=86400';
</script></body></html>)html";

class BrowserTest : public TransferFixture {
protected:
    // Runs once before the first test of the suite, so the folders are set before these tests open
    // a window. The temporary folder is static because the engine stays in the process after a
    // test ends and may still use it.
    static void SetUpTestSuite()
    {
        // What the engine would keep of a profile lands here, where the test can see it.
        static QTemporaryDir home;
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
        homePath = home.path();
    }

    void SetUp() override
    {
        TransferFixture::SetUp();
        // A skip in the base SetUp leaves only that function, so it is checked again here.
        if (IsSkipped())
            return;
        // The window takes its texts from a language file beside the program, and the ini file
        // chooses the language. Both go into the sandbox's edition folder, where ProgramFile
        // points.
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            ProgramFile() + QStringLiteral(".lng"));
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=English\r\n");
        // The site lies one folder below pages and secret.html beside it. On the disc ../ leads
        // from one to the other, but the web server hands out the site folder alone.
        root = pages.path() + QStringLiteral("/site");
        QDir().mkpath(root);
        secret = pages.path() + QStringLiteral("/secret.html");
        WriteFileBytes(secret, "<p>LOCAL-SECRET</p>");
        WriteFileBytes(root + QStringLiteral("/index.html"), kStartPage);
        Page(QStringLiteral("page2.html"),
            QStringLiteral("<p>Second page</p><p><a href=\"page3.html\">Third</a></p>"));
        Page(QStringLiteral("page3.html"), QStringLiteral("<p>Third page</p>"));
        // The 22 bytes of an empty zip archive: a signature of 4 bytes and 18 zeros. It gives the
        // engine a file to download instead of a page to show.
        WriteFileBytes(
            root + QStringLiteral("/archive.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, 0));
        const QString error = web.start(root);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void Page(const QString& name, const QString& body)
    {
        const QString path = root + u'/' + name;
        WriteFileBytes(path,
            ("<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>")
                .toUtf8());
        // The server tells changes by the file's time in whole seconds: a page written again
        // within the same second would be answered "not modified" to a reload. Each write
        // stamps the file two seconds after the one before.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // SetUp stamps page2 with start + 2 s and page3 with start + 4 s; a test that writes page3
        // again stamps it with start + 6 s. The time is set after the content, because writing
        // would change it again.
        ASSERT_TRUE(file.setFileTime(
            pagesWrittenFrom.addSecs(2 * ++pagesWritten), QFileDevice::FileModificationTime));
    }

    QString StartUrl() const { return web.base() + QStringLiteral("index.html"); }

    // Taken once per test, so the stamps depend on the count of writes and not on how fast they
    // follow each other.
    const QDateTime pagesWrittenFrom = QDateTime::currentDateTimeUtc();
    int pagesWritten = 0;

    // Opens the window on the start page and waits until its script has run.
    static void Open(TfrmBrowser& dialog, const QString& url, TDownloadLinkEvent event = {})
    {
        // The window is shown before it is given its page, since the tests later click at real
        // positions in it.
        dialog.show();
        dialog.PrepareBrowser(QStringLiteral("Download"), QStringLiteral("download"), url, true,
            std::move(event), 500, 700);
        ASSERT_NE(dialog.View(), nullptr);
        // Both conditions are needed: the text can be there while the page is still loading, and
        // the tests go on to read the address and the button states.
        ASSERT_TRUE(WaitFor([&] {
            return !dialog.Loading() && Text(dialog).contains(QLatin1String("Start page"));
        })) << Text(dialog).toStdString();
    }

    static QString Text(TfrmBrowser& dialog) { return PageText(dialog.View()); }

    static bool Click(TfrmBrowser& dialog, const QString& href)
    {
        return ClickAt(dialog.View(), LinkPoint(dialog.View(), href));
    }

    // Lets the engine do whatever the last action started.
    static void Settle() { QTest::qWait(700); }

    static inline QString homePath;
    QTemporaryDir pages;
    QString root;
    QString secret;
    // Declared after pages and so destroyed before it: the server is stopped before its folder is
    // removed.
    PageServer web;
};

} // namespace

// The engine's libraries in this process's memory map.
static bool EngineMapped()
{
    // Linux lists the path of every mapped library in this file, so the engine is found here
    // whatever the program itself reports.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

TEST_F(BrowserTest, TheEngineLoadsWithTheFirstWindowOnly)
{
    // A loaded library stays for the rest of the process, so this test can tell something only
    // while no window has been opened yet.
    if (WebEngineLoaded())
        GTEST_SKIP() << "an earlier test of this process opened the window";
    // The program links none of the engine: a start that shows no web page pays nothing.
    EXPECT_FALSE(EngineMapped());
    TfrmBrowser dialog;
    EXPECT_TRUE(WebEngineLoaded());
    EXPECT_TRUE(EngineMapped());
    ASSERT_NE(dialog.View(), nullptr);
}

TEST_F(BrowserTest, TheServicesPageRunsItsScriptLaysItselfOutAndSendsItsForm)
{
    TfrmBrowser dialog;
    Open(dialog, StartUrl());
    // As root (CI), the engine runs without its sandbox, or it would show nothing.
    if (::geteuid() == 0) {
        EXPECT_TRUE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    }
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Winter package")));
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Summer package")));
    // The two packages stand side by side: the flex layout is laid out.
    const QPoint winter = LinkPoint(dialog.View(), QStringLiteral("ZTDownload:pkg.zip"));
    const QPoint summer = LinkPoint(dialog.View(), QStringLiteral("ztdownload:Summer%20Pack.zip"));
    // Links stacked one above the other would share x and differ in y. Equal heights and more than
    // 100 pixels between them show that the style sheet was applied.
    EXPECT_EQ(winter.y(), summer.y());
    EXPECT_GT(summer.x(), winter.x() + 100);
    // A picture is saved only when the variable names a folder, so an ordinary run writes nothing.
    if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR"); !shots.isEmpty()) {
        Settle();
        dialog.grab().save(shots + QStringLiteral("/browser.png"));
    }

    // The field is filled by a script, but the form is sent by a click on its button. The space in
    // the value becomes a plus sign, hence q=winter+book in the address.
    ScriptResult(
        dialog.View(), QStringLiteral("document.getElementById('q').value = 'winter book'"));
    ASSERT_TRUE(ClickAt(dialog.View(), ElementPoint(dialog.View(), QStringLiteral("#send"))));
    ASSERT_TRUE(WaitFor([&] { return Text(dialog).contains(QLatin1String("Second page")); }));
    EXPECT_EQ(
        dialog.CurrentUrl().toString(), web.base() + QStringLiteral("page2.html?q=winter+book"));
}

TEST_F(BrowserTest, DownloadLinksReachTheEventUnchangedAndNothingNavigates)
{
    TfrmBrowser dialog;
    QStringList links;
    // The flag arrives false and the handler leaves it so. The address is kept as received, so
    // that capitals and %20 can be compared later.
    Open(dialog, StartUrl(), [&](TfrmBrowser* sender, const QString& url, bool& flag) {
        EXPECT_EQ(sender, &dialog);
        EXPECT_FALSE(flag);
        links << url;
    });
    const QUrl start = dialog.CurrentUrl();
    EXPECT_EQ(start.toString(), StartUrl());

    // Three different ways lead to the event: a link the page's script built, a script that sets
    // the location, and a name with an escaped space. Each is waited for before the next click,
    // which fixes the order in the list.
    ASSERT_TRUE(Click(dialog, QStringLiteral("ZTDownload:pkg.zip")));
    ASSERT_TRUE(WaitFor([&] { return links.size() == 1; }));
    ASSERT_TRUE(ClickAt(dialog.View(), ElementPoint(dialog.View(), QStringLiteral("#scripted"))));
    ASSERT_TRUE(WaitFor([&] { return links.size() == 2; }));
    ASSERT_TRUE(Click(dialog, QStringLiteral("ztdownload:Summer%20Pack.zip")));
    ASSERT_TRUE(WaitFor([&] { return links.size() == 3; }));
    // A name that climbs out of the package folder never reaches the event.
    ASSERT_TRUE(Click(dialog, QStringLiteral("ztdownload:../evil.zip")));
    // A refused link gives no signal to wait for, so a fixed time is left in which a wrong event
    // or navigation would show.
    Settle();
    EXPECT_EQ(links,
        (QStringList{QStringLiteral("ZTDownload:pkg.zip"), QStringLiteral("ztdownload:ZTPACKAGE1"),
            QStringLiteral("ztdownload:Summer%20Pack.zip")}));
    // Decoding is a separate step: the event got %20, and DownloadLinkName turns it into a space.
    EXPECT_EQ(DownloadLinkName(links.value(2)), QStringLiteral("Summer Pack.zip"));

    EXPECT_EQ(dialog.CurrentUrl(), start);
    EXPECT_FALSE(dialog.Loading());
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Start page")));
    // A browser asks for the icon by itself, so that request is left out. What remains has to be
    // the start page alone, once, which shows that none of the four clicks reached the server.
    QStringList requests = web.requests();
    requests.removeAll(QStringLiteral("GET /favicon.ico"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("GET /index.html")})
        << requests.join(u',').toStdString();
}

TEST_F(BrowserTest, NoWindowNoLocalFileNoDownloadNoMenuAndNothingKept)
{
    TfrmBrowser dialog;
    Open(dialog, StartUrl());
    const QUrl start = dialog.CurrentUrl();
    // Taken after the window has opened, so whatever is missing from this list later was opened by
    // the page.
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();

    ASSERT_TRUE(Click(dialog, QStringLiteral("page3.html"))); // target=_blank
    ASSERT_TRUE(ClickAt(dialog.View(), ElementPoint(dialog.View(), QStringLiteral("#opener"))));
    // The script writes this text after window.open has returned, so by then the popup has been
    // asked for and the check for new windows means something.
    ASSERT_TRUE(WaitFor([&] { return Text(dialog).contains(QLatin1String("opened:")); }));
    ASSERT_TRUE(Click(dialog, QStringLiteral("file:///etc/passwd")));
    ASSERT_TRUE(Click(dialog, QStringLiteral("archive.zip")));
    Settle();
    // One wait covers four attempts: two popups, a local file and a download. The address has to
    // be unchanged after all of them.
    EXPECT_EQ(dialog.CurrentUrl(), start);
    // The local file has entries that begin with this word, so the text would appear if the file
    // had been shown.
    EXPECT_FALSE(Text(dialog).contains(QLatin1String("root:")));
    // The archive was asked for, and its download cancelled: nothing saved anywhere.
    ASSERT_TRUE(
        WaitFor([&] { return web.requests().contains(QStringLiteral("GET /archive.zip")); }));
    // The popup is stopped before its page is requested, not just hidden after loading.
    EXPECT_FALSE(web.requests().contains(QStringLiteral("GET /page3.html")))
        << web.requests().join(u',').toStdString();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_FALSE(QFileInfo::exists(downloads + QStringLiteral("/archive.zip")));
    // A new top-level widget is accepted while it is hidden, since Qt and the engine may create
    // helpers of their own; only one that can be seen counts as a popup.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_TRUE(windowsBefore.contains(window) || !window->isVisible())
            << window->metaObject()->className();

    // A right click opens no menu.
    const QPoint somewhere = ElementPoint(dialog.View(), QStringLiteral("h1"));
    ASSERT_TRUE(ClickAt(dialog.View(), somewhere, Qt::RightButton));
    // Qt delivers the request for a context menu as an event of its own, apart from the press of
    // the right button, so both are sent.
    QContextMenuEvent menu(
        QContextMenuEvent::Mouse, somewhere, InputWidget(dialog.View())->mapToGlobal(somewhere));
    QApplication::sendEvent(dialog.View()->Widget(), &menu);
    Settle();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(window) && window->isVisible());

    // "../" climbs no higher than the server's root: the server answers, not the disc.
    ASSERT_TRUE(Click(dialog, QStringLiteral("../secret.html")));
    ASSERT_TRUE(WaitFor([&] { return dialog.CurrentUrl() != start && !dialog.Loading(); }));
    // Resolving the link drops the step above the root, so it becomes secret.html directly under
    // it. The site folder has no such file, and the text of the one beside it must not appear.
    EXPECT_EQ(dialog.CurrentUrl().toString(), web.base() + QStringLiteral("secret.html"));
    EXPECT_FALSE(Text(dialog).contains(QLatin1String("LOCAL-SECRET")));

    // The page's cookie and the engine's cache stay in memory: nothing under the user's
    // folders but the shader caches of the graphics driver (drawing on a real display).
    QStringList kept;
    // Walks through the data, cache and config folders set in SetUpTestSuite. Paths are gathered
    // rather than counted, so that a failure names the files.
    for (QDirIterator it(
             homePath, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        if (!file.contains(QLatin1String("shadercache"))
            && !file.contains(QLatin1String("shader_cache")))
            kept << file;
    }
    EXPECT_TRUE(kept.isEmpty()) << kept.join(u' ').toStdString();
}

TEST_F(BrowserTest, ALocalStartPageReachesNoFileOutsideItsFolder)
{
    TfrmBrowser dialog;
    // A plain path instead of an address: the window turns it into a local file address. Here
    // ../secret.html names a file that exists, so the refusal has to come from the window and not
    // from a server.
    Open(dialog, root + QStringLiteral("/index.html"));
    const QUrl start = dialog.CurrentUrl();
    EXPECT_TRUE(start.isLocalFile());
    ASSERT_TRUE(Click(dialog, QStringLiteral("../secret.html")));
    ASSERT_TRUE(Click(dialog, QStringLiteral("file:///etc/passwd")));
    Settle();
    EXPECT_EQ(dialog.CurrentUrl(), start);
    // A neighbour in the same folder still opens, which shows that local links work and that the
    // two before were refused on purpose.
    ASSERT_TRUE(Click(dialog, QStringLiteral("page2.html")));
    ASSERT_TRUE(WaitFor([&] { return Text(dialog).contains(QLatin1String("Second page")); }));
    EXPECT_FALSE(Text(dialog).contains(QLatin1String("LOCAL-SECRET")));
}

TEST_F(BrowserTest, TheToolBarFollowsTheHistoryAndTheLoading)
{
    TfrmBrowser dialog;
    Open(dialog, StartUrl());
    const auto click = [](TZTToolbarButton* button) {
        // A click on a disabled button does nothing, and the fault would show only later as a
        // time-out, so the state is checked first.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    const auto shows = [&](const char* text) {
        // Waits for the loading to end as well, because the states of the buttons are checked
        // right afterwards.
        return WaitFor(
            [&] { return !dialog.Loading() && Text(dialog).contains(QLatin1String(text)); });
    };
    // On the first page there is nothing to go back or forward to, and nothing left to stop.
    EXPECT_FALSE(dialog.tbNavigatePrev->isEnabled());
    EXPECT_FALSE(dialog.tbNavigateNext->isEnabled());
    EXPECT_FALSE(dialog.tbNavigateStop->isEnabled());
    ASSERT_TRUE(Click(dialog, QStringLiteral("page2.html")));
    ASSERT_TRUE(shows("Second page"));
    ASSERT_TRUE(Click(dialog, QStringLiteral("page3.html")));
    ASSERT_TRUE(shows("Third page"));
    EXPECT_TRUE(dialog.tbNavigatePrev->isEnabled());
    EXPECT_FALSE(dialog.tbNavigateNext->isEnabled());

    click(dialog.tbNavigatePrev);
    ASSERT_TRUE(shows("Second page"));
    EXPECT_TRUE(dialog.tbNavigatePrev->isEnabled());
    // Going back keeps the third page ahead in the history, so both directions are open from the
    // middle page.
    EXPECT_TRUE(dialog.tbNavigateNext->isEnabled());
    click(dialog.tbNavigateNext);
    ASSERT_TRUE(shows("Third page"));
    EXPECT_FALSE(dialog.tbNavigateNext->isEnabled());

    // Refresh fetches the page again; home goes back to the start page.
    Page(QStringLiteral("page3.html"), QStringLiteral("<p>Third page, changed</p>"));
    click(dialog.tbNavigateRefresh);
    // The old version also contains "Third page", so only the new word proves that the page was
    // fetched again.
    ASSERT_TRUE(shows("changed"));
    click(dialog.tbNavigateHome);
    ASSERT_TRUE(shows("Winter package"));
    EXPECT_EQ(dialog.CurrentUrl().toString(), StartUrl());
    // Home is a new step and not a return to the beginning of the history; otherwise there would
    // be nothing to go back to.
    EXPECT_TRUE(dialog.tbNavigatePrev->isEnabled());

    // Stop ends a request that a server never answers; the page stays.
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    dialog.NavigateTo(QStringLiteral("http://127.0.0.1:%1/slow.html").arg(silent.port()));
    // The button becomes enabled once the request is under way. Clicking it earlier would stop
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return dialog.tbNavigateStop->isEnabled(); }));
    EXPECT_TRUE(dialog.Loading());
    click(dialog.tbNavigateStop);
    ASSERT_TRUE(WaitFor([&] { return !dialog.Loading(); }, 5000));
    EXPECT_FALSE(dialog.tbNavigateStop->isEnabled());
    // The request never got an answer, so the page shown, its address and its text are still those
    // of the start page.
    EXPECT_EQ(dialog.CurrentUrl().toString(), StartUrl());
    EXPECT_TRUE(Text(dialog).contains(QLatin1String("Winter package")));
}

TEST_F(BrowserTest, ResultOfTheWindowByTheWayItCloses)
{
    // Escape and the button give true even when the event declined the link. With the close box
    // the result follows the event: true if it took a link, false if not.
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
        // Names the failing case by a number: the close way times ten plus the event's answer, so
        // the close box with a link taken is 2 * 10 + 1 = 21.
        SCOPED_TRACE(int(c.how) * 10 + int(c.eventTakes));
        int calls = 0;
        // ShowBrowser returns only when its window closes, so the user's part is queued first and
        // runs inside that window's event loop. Catching locals by reference works because the
        // call is still on the stack then.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(WaitFor([&] { return Text(*dialog).contains(QLatin1String("Winter")); }));
            ASSERT_TRUE(Click(*dialog, QStringLiteral("ZTDownload:pkg.zip")));
            // The window is closed only after the link has been handled, since the event's answer
            // may decide the result.
            ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
            if (c.how == Close::Escape)
                QTest::keyClick(InputWidget(dialog->View()), Qt::Key_Escape);
            else if (c.how == Close::Button)
                dialog->btCancel->click();
            else
                dialog->close();
        });
        const bool result = ShowBrowser(
            QStringLiteral("Download"), QStringLiteral("download"), StartUrl(), true,
            [&](const QString& link) {
                ++calls;
                EXPECT_EQ(link, QStringLiteral("ZTDownload:pkg.zip"));
                return c.eventTakes;
            },
            500, 700);
        EXPECT_EQ(result, c.result);
        // The event must have been called for this link once and not again while the window was
        // closing.
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(BrowserTest, ALinkEventFetchesThePackageFromTheLibraryService)
{
    // The browser tests use the page server alone; this one also needs the FTP server, which holds
    // the package.
    StartServers();
    SetService(
        QStringLiteral("ftp_library"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    const QByteArray package = RandomBytes(256 * 1024, 48);
    ASSERT_TRUE(WriteFileBytes(servers.root() + QStringLiteral("/pkg.zip"), package));
    const QString target = servers.scratch() + QStringLiteral("/pkg.zip");
    // The download writes its target into this folder, so it has to exist before the link is
    // clicked.
    QDir().mkpath(servers.scratch());
    bool fetched = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmBrowser*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Text(*dialog).contains(QLatin1String("Winter")); }));
        ASSERT_TRUE(Click(*dialog, QStringLiteral("ZTDownload:pkg.zip")));
        // The flag is set only after DownloadFile has returned successfully, so the window stays
        // open until the package has arrived.
        ASSERT_TRUE(WaitFor([&] { return fetched; }));
        dialog->close();
    });
    const bool result = ShowBrowser(
        QStringLiteral("Download"), QStringLiteral("download"), StartUrl(), false,
        [&](const QString& link) {
            // The event gets the raw link, and DownloadLinkName makes the file name from it:
            // ZTDownload:pkg.zip gives pkg.zip, the name under which the package lies on the
            // server.
            fetched = DownloadFile(QStringLiteral("ftp_library"), DownloadLinkName(link), target)
                == tsDone;
            return fetched;
        },
        500, 700);
    // The window was closed by its close box, so true here means that the event reported the
    // download as done.
    EXPECT_TRUE(result);
    EXPECT_EQ(FileBytes(target), package);
}

// A page that cannot be reached shows our own page in the interface language, not the
// engine's English one; Refresh tries the address again, and a page of the service shows
// as before.
TEST_F(BrowserTest, APageThatCannotBeReachedShowsOurOwnPageInTheInterfaceLanguage)
{
    // Replaces the English choice made in SetUp, and does so before the window is built, so that
    // its texts come up in German.
    WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=German\r\n");
    TfrmBrowser dialog;
    Open(dialog, StartUrl());
    // The listener is opened just to get a port number and closed again at the end of the block,
    // so a connection to that port is refused at once instead of waiting.
    int closedPort = 0;
    {
        SilentListener listener;
        closedPort = listener.port();
    }
    ASSERT_NE(closedPort, 0);
    const QString gone = QStringLiteral("http://127.0.0.1:%1/gone.html").arg(closedPort);
    const auto showsOwnPage = [&] {
        return WaitFor([&] {
            return !dialog.Loading()
                && Text(dialog).contains(QLatin1String("Die Seite kann nicht angezeigt werden"));
        });
    };
    dialog.NavigateTo(gone);
    ASSERT_TRUE(showsOwnPage()) << Text(dialog).toStdString();
    // The page has to name the address that failed, so the user can see what was asked for.
    EXPECT_TRUE(Text(dialog).contains(gone)) << Text(dialog).toStdString();
    // The engine's own English error page speaks of "This site", so these words would show that it
    // came through.
    EXPECT_FALSE(Text(dialog).contains(QLatin1String("This site"))) << Text(dialog).toStdString();

    // Refresh asks for the address again, not for our page.
    QTest::mouseClick(
        dialog.tbNavigateRefresh, Qt::LeftButton, {}, dialog.tbNavigateRefresh->rect().center());
    // The old error page would meet the next check at once, so the reload first gets time to
    // replace it with whatever comes.
    Settle();
    ASSERT_TRUE(showsOwnPage()) << Text(dialog).toStdString();

    // Leaving the error page has to bring back ordinary behaviour, including the page's script,
    // which writes this text.
    dialog.NavigateTo(StartUrl());
    ASSERT_TRUE(WaitFor([&] {
        return !dialog.Loading() && Text(dialog).contains(QLatin1String("Winter package"));
    }));
    // Refresh of a page that came is a plain reload.
    Page(QStringLiteral("index.html"), QStringLiteral("<p>Start page, changed</p>"));
    QTest::mouseClick(
        dialog.tbNavigateRefresh, Qt::LeftButton, {}, dialog.tbNavigateRefresh->rect().center());
    // "Start page" stands in both versions, so the test waits for the word found only in the new
    // one.
    ASSERT_TRUE(WaitFor([&] { return Text(dialog).contains(QLatin1String("changed")); }));
}

// Right to left the whole window reads from the right, its bar too: back stands at the
// right and points right, forward beside it points left (the bar stayed left to right
// under a mirrored page and mirrored buttons).
TEST_F(BrowserTest, RightToLeftTheBarStandsMirroredWithItsArrows)
{
    // Builds a window in the given language and hands it over to the caller. The ini file is
    // written first, because the window takes its language while it is being built.
    const auto shown = [](const char* language) {
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"),
            QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        // The index of the language file is kept between windows, so it is dropped before the next
        // language is read.
        TLanguageFileIndex::ClearCache();
        auto dialog = std::make_unique<TfrmBrowser>();
        dialog->resize(700, 500);
        dialog->show();
        QCoreApplication::processEvents();
        // Places the buttons for the new size now, so the positions read below do not depend on a
        // later layout pass.
        dialog->ToolBar->ArrangeButtons();
        if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
                + QStringLiteral("/web-page-%1.png").arg(QLatin1String(language)));
        return dialog;
    };
    // Both windows stay alive for the comparison. The English one is complete before the ini file
    // changes to Hebrew, so it keeps its layout.
    const auto english = shown("English");
    const auto hebrew = shown("Hebrew");
    ASSERT_EQ(hebrew->layoutDirection(), Qt::RightToLeft);
    const TZTToolBar* bar = hebrew->ToolBar;
    // From the right the order is back, forward, home, so x falls from one to the next.
    EXPECT_GT(hebrew->tbNavigatePrev->x(), hebrew->tbNavigateNext->x());
    EXPECT_GT(hebrew->tbNavigateNext->x(), hebrew->tbNavigateHome->x());
    // Four pixels of margin are allowed at either edge: back ends near the right edge in Hebrew
    // and starts near the left edge in English.
    EXPECT_GE(hebrew->tbNavigatePrev->geometry().right(), bar->width() - 4);
    EXPECT_LE(english->tbNavigatePrev->x(), 4);
    // The picture alone: a button as wide as an odd number of pixels centres it one
    // pixel apart in a mirror.
    const auto picture = [](QWidget* button) {
        // One fixed pixel format for all pictures, so that comparing two of them compares colours
        // alone.
        const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The pixel at the left edge, halfway down, is taken as the background colour; whatever
        // differs from it counts as drawn.
        const QRgb blank = image.pixel(0, image.height() / 2);
        // Starts empty and grows to the smallest rectangle that holds all drawn pixels, which is
        // then cut out. Where the picture sits inside the button no longer matters.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != blank)
                    ink |= QRect(x, y, 1, 1);
        return image.copy(ink);
    };
    // Each button is compared with its own counterpart: back with back and forward with forward.
    // Comparing back with forward would pass even if the arrows had stayed unmirrored.
    for (const auto& [ours, theirs] : {std::pair{english->tbNavigatePrev, hebrew->tbNavigatePrev},
             std::pair{english->tbNavigateNext, hebrew->tbNavigateNext}}) {
        const QImage left = picture(ours);
        const QImage right = picture(theirs);
        // Pictures of different sizes can never be equal, so this stops early with the plainer
        // message.
        ASSERT_EQ(left.size(), right.size());
        // With a symmetric picture the next check would pass without any mirroring, so the arrow
        // is first shown to differ from its own mirror image.
        EXPECT_NE(left, left.mirrored(true, false)) << "an arrow is no symmetric picture";
        EXPECT_EQ(right, left.mirrored(true, false)) << theirs->objectName().toStdString();
    }
    // What is no arrow keeps its picture.
    EXPECT_EQ(picture(hebrew->tbNavigateHome), picture(english->tbNavigateHome));
}
