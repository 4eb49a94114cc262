// The download page's installer against a real FTP server on loopback: the question, the
// transfer, the installation and the messages, and the temporary package gone on every path.

#include "PackageSupport.h"

#include "foundation/files/FileUtils.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpTransferWindow.h"
#include "shell/library/LibraryDownload.h"

#include <QApplication>
#include <QPushButton>

namespace albumen::test {
namespace {

// Packages are built from two small templates, put on the loopback FTP server and installed
// through the same call the download page uses. Nobody sits at the dialogs: a message hook records
// each message and returns the next prepared answer. A test therefore sets its answers before it
// starts an installation, then compares the recorded messages with what the server logged, what
// reached the library and what is left in the temporary root. The hooks are global and refer to
// the fixture or to a test's locals, so TearDown removes them before the servers go.
class LibraryDownload : public TransferFixture {
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so this one
        // has to stop by itself before it uses the sandbox and servers.
        if (IsSkipped() || HasFatalFailure())
            return;
        sandbox->SetConfig(QStringLiteral("settings"), QStringLiteral("licenseid"),
            QStringLiteral("albumen-test"));
        // The folder is registered but not created, so a test can take its mere existence as a
        // sign that something was installed.
        library = servers.scratch() + QStringLiteral("/userlib/00/0");
        RegisterVirtualPath(QStringLiteral("_lib"), library);
        templates = servers.scratch() + QStringLiteral("/templates");
        WriteTemplate(templates, QStringLiteral("t1"), QStringLiteral("N"));
        WriteTemplate(templates, QStringLiteral("t2"), QStringLiteral("N"));
        SetLibraryDownloadTimings(timings);
        SetLibraryMessageHook([this](const QString& key, const QString& text, int, int) {
            messages << key;
            texts << text;
            // Answers are used up from the front; once none are left, each further message is
            // answered with OK.
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
        caller.Text = [](const QString& key) {
            return key == QLatin1String("MsgDownloadOK") ? QStringLiteral("Installed in %s") : key;
        };
        caller.ProductText = QStringLiteral("00");
    }

    void TearDown() override
    {
        SetLibraryMessageHook({});
        SetLibraryDownloadTimings({});
        SetLibraryBrowser({});
        TransferFixture::TearDown();
    }

    void StartLibraryService(const QStringList& options = {})
    {
        // The port is known only once the servers run, so the service address is written after the
        // start.
        StartServers(options);
        SetService(
            QStringLiteral("ftp_library"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    }

    void Publish(const QString& name, const QString& product = QStringLiteral("00"))
    {
        QString error;
        // A failed assertion here ends only Publish; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(WriteTemplatePackage(templates, servers.root() + u'/' + name,
            QStringLiteral("Sample"), product, QStringLiteral("{_lib}\\background"),
            QStringLiteral("albumen-test"), &error))
            << error.toStdString();
    }

    // RETR is the FTP command that asks for a file, so these entries show whether a download
    // request reached the server at all.
    QStringList Retrieved() const { return servers.ftpCommands().filter(QStringLiteral("RETR")); }
    // Other test programs share the temporary root: only this process's names count.
    static QString OwnPrefix()
    {
        return QLatin1String(PackageTempPrefix)
            + QString::number(QCoreApplication::applicationPid()) + u'-';
    }
    QStringList LeftPackages() const
    {
        return QDir(UserTempRoot()).entryList({OwnPrefix() + u'*'});
    }

    QString library, templates;
    TLibraryDownloadCaller caller;
    QStringList messages, texts;
    QList<int> answers;
};

TEST_F(LibraryDownload, AFetchedPackageIsInstalledAndNamedByItsCategory)
{
    StartLibraryService();
    Publish(QStringLiteral("nature.zip"));
    // The box knows the category: its caption; a new category: its id, still a success.
    for (const char* caption : {"Nature", ""}) {
        SCOPED_TRACE(caption);
        messages.clear();
        texts.clear();
        // Without this the second round could pass on the files the first one installed.
        QDir(library).removeRecursively();
        answers = {mrYes, mrOk};
        QStringList asked;
        caller.CategoryCaption = [&asked, caption](const QString& id) {
            asked << id;
            return QString::fromLatin1(caption);
        };
        EXPECT_TRUE(InstallDownloadedTemplates(QStringLiteral("ztdownload:nature.zip"), caller));
        EXPECT_EQ(messages,
            (QStringList{QStringLiteral("MsgDownload"), QStringLiteral("MsgDownloadOK")}));
        EXPECT_EQ(asked, QStringList{QStringLiteral("N")});
        // The second message is the report of success: "Installed in Nature" in the first round,
        // and "Installed in N" in the second, where the caption is empty.
        EXPECT_EQ(texts.value(1),
            QStringLiteral("Installed in ")
                + (*caption ? QLatin1String(caption) : QLatin1String("N")));
        EXPECT_EQ(FileBytes(library + QStringLiteral("/background/t2.data")),
            FileBytes(templates + QStringLiteral("/t2.data")));
        EXPECT_EQ(LeftPackages(), QStringList());
    }
    // One request for each round: the second installation fetches the package again.
    EXPECT_EQ(Retrieved().size(), 2);
}

TEST_F(LibraryDownload, FailuresSayWhatWentWrongAndFetchOrInstallNothing)
{
    StartLibraryService();
    Publish(QStringLiteral("other.zip"), QStringLiteral("01"));
    struct Case {
        const char* link;
        QList<int> answers;
        QStringList messages;
        bool fetched;
    };
    // In the three rows with a path or dots as the name, the answer is yes but nothing is fetched,
    // so the name is refused between the question and the transfer. The missing file is asked for
    // and fails at the server. The last package does arrive, but it was made for product 01 while
    // the caller has 00, so it fails only at installation.
    const Case cases[] = {
        {"ztdownload:other.zip", {mrNo}, {QStringLiteral("MsgDownload")}, false},
        {"ztdownload:missing.zip", {mrYes},
            {QStringLiteral("MsgDownload"), QStringLiteral("MsgError")}, true},
        {"ztdownload:../../etc/x", {mrYes},
            {QStringLiteral("MsgDownload"), QStringLiteral("MsgError")}, false},
        {"ztdownload:%2e%2e", {mrYes}, {QStringLiteral("MsgDownload"), QStringLiteral("MsgError")},
            false},
        {"ztdownload:a\\b.zip", {mrYes},
            {QStringLiteral("MsgDownload"), QStringLiteral("MsgError")}, false},
        {"ztdownload:other.zip", {mrYes},
            {QStringLiteral("MsgDownload"), QStringLiteral("MsgInstallationError")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        messages.clear();
        answers = c.answers;
        // The server's log grows over all cases, so each one compares with the count just before
        // it.
        const int before = int(Retrieved().size());
        EXPECT_FALSE(InstallDownloadedTemplates(QLatin1String(c.link), caller));
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(Retrieved().size() > before, c.fetched);
        EXPECT_FALSE(QFileInfo::exists(library));
        EXPECT_EQ(LeftPackages(), QStringList());
    }
    for (const QString& command : servers.ftpCommands())
        EXPECT_FALSE(command.contains(QLatin1String("etc"))) << command.toStdString();
}

TEST_F(LibraryDownload, ACancelledTransferSaysSoAndLeavesNoPartialPackage)
{
    // The throttle and the 2 MiB file (2 << 20 = 2097152 bytes) keep the transfer running long
    // enough to be cancelled midway.
    StartLibraryService({QStringLiteral("--throttle"), QStringLiteral("65536")});
    ASSERT_TRUE(
        WriteFileBytes(servers.root() + QStringLiteral("/big.zip"), RandomBytes(2 << 20, 7)));
    // The install call blocks while the transfer window is open, so a timer has to look for the
    // window from inside its event loop. Cancel is clicked on a progress report and not at once,
    // so that the transfer is under way when it ends. Stopping the timer first keeps it from
    // connecting twice.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* window = qobject_cast<TFtpTransferWindow*>(QApplication::activeModalWidget())) {
            poll->stop();
            QObject::connect(window->Sync(), &TTransferSync::Progress, window,
                [window](int, int) { window->btCancel->click(); });
        }
    });
    poll->start(10);
    answers = {mrYes};
    EXPECT_FALSE(InstallDownloadedTemplates(QStringLiteral("ztdownload:big.zip"), caller));
    // The application owns the timer, so without this it would live on into later tests, and keep
    // ticking if no window had appeared.
    delete poll;
    EXPECT_EQ(messages, (QStringList{QStringLiteral("MsgDownload"), QStringLiteral("MsgAbort")}));
    EXPECT_EQ(LeftPackages(), QStringList()); // the ".part" file of the download too
}

TEST_F(LibraryDownload, ThePageIsTheConfiguredAddressAndOnlyThePanelsInstallMakesItTrue)
{
    StartLibraryService();
    Publish(QStringLiteral("nature.zip"));
    sandbox->SetConfig(QStringLiteral("libdownload"), QStringLiteral("url"),
        QStringLiteral("http://127.0.0.1:%1/libdownload/index.html?product=%s&format=%d&group=%s")
            .arg(servers.httpPort()));
    // Not a number on purpose: the page must then open at width 700, while the valid height of 640
    // is taken, hence "700x640" below.
    sandbox->SetConfig(
        QStringLiteral("libdownload"), QStringLiteral("width"), QStringLiteral("wide"));
    sandbox->SetConfig(
        QStringLiteral("libdownload"), QStringLiteral("height"), QStringLiteral("640"));
    sandbox->SetConfig(
        QStringLiteral("libdownload"), QStringLiteral("navigation"), QStringLiteral("1"));
    QStringList shown;
    // Closed with the window's close box right after the link was followed.
    SetLibraryBrowser(
        [&shown](const QString& caption, const QString& help, const QString& url, bool toolBar,
            const std::function<bool(const QString&)>& event, int height, int width) {
            // The hook receives height before width; the text puts width first.
            shown << caption << help << url << QString::number(toolBar)
                  << QStringLiteral("%1x%2").arg(width).arg(height);
            return event(QStringLiteral("ztdownload:nature.zip"));
        });
    caller.Text = [](const QString& key) { return key; };
    // Two pages are opened, and each takes a yes to the question and an OK to the success message.
    answers = {mrYes, mrOk, mrYes, mrOk};
    EXPECT_TRUE(ShowLibraryDownloadPage(
        caller, 24, QStringLiteral("background"), TDownloadResult::TakenOnInstall));
    EXPECT_EQ(shown,
        (QStringList{QStringLiteral("TxtDownload"), QStringLiteral("libdownload"),
            QStringLiteral(
                "http://127.0.0.1:%1/libdownload/index.html?product=00&format=24&group=background")
                .arg(servers.httpPort()),
            QStringLiteral("1"), QStringLiteral("700x640")}));
    // The same installation succeeds again, as the second MsgDownloadOK shows, but in this mode
    // following the link does not make the result true.
    EXPECT_FALSE(ShowLibraryDownloadPage(
        caller, 24, QStringLiteral("background"), TDownloadResult::OnlyOnClose));
    EXPECT_EQ(messages.count(QStringLiteral("MsgDownloadOK")), 2);

    // A pattern that does not fit its arguments opens no page.
    sandbox->SetConfig(
        QStringLiteral("libdownload"), QStringLiteral("url"), QStringLiteral("http://x/%d"));
    shown.clear();
    EXPECT_FALSE(ShowLibraryDownloadPage(
        caller, 24, QStringLiteral("cover"), TDownloadResult::TakenOnInstall));
    EXPECT_TRUE(shown.isEmpty());
}

TEST(PackageRemoteNames, OnlyPlainFileNamesReachTheServer)
{
    // The prefix is matched without regard to case, blanks before it are dropped, and the name is
    // percent-decoded: "pkg%20two.zip" becomes "pkg two.zip".
    EXPECT_EQ(PackageRemoteName(QStringLiteral("ztdownload:pkg.zip")), QStringLiteral("pkg.zip"));
    EXPECT_EQ(PackageRemoteName(QStringLiteral(" ZTDownload:pkg one.zip")),
        QStringLiteral("pkg one.zip"));
    EXPECT_EQ(PackageRemoteName(QStringLiteral("ztdownload:pkg%20two.zip")),
        QStringLiteral("pkg two.zip"));
    // The name has to be judged after decoding: "a%2fb" turns into "a/b" and "%2e%2e" into "..". A
    // decoded "%0d%0a" is a line break, which ends an FTP command, so the text after it would be
    // sent as a command of its own. The last two links lack the prefix.
    for (const char* link : {"ztdownload:", "ztdownload:..", "ztdownload:.", "ztdownload:/etc/x",
             "ztdownload:a/b", "ztdownload:a\\b", "ztdownload:c:x", "ztdownload:a%2fb",
             "ztdownload:%2e%2e", "ztdownload:a%0d%0aDELE x", "http://x/pkg.zip", "pkg.zip"})
        EXPECT_TRUE(PackageRemoteName(QLatin1String(link)).isEmpty()) << link;
}

} // namespace
} // namespace albumen::test
