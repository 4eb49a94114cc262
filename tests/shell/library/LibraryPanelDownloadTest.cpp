// The library panel and the template manager open the download page; a package taken from
// it lands in the panel's box. The panel's page counts as a success once a package was
// installed, the manager's only when it is closed with its button.

#include "../main/ShellFixture.h"
#include "PackageSupport.h"

#include "controls/templates/TemplateBox.h"
#include "shell/library/LibraryDownload.h"
#include "shell/library/TemplateManager.h"
#include "shell/panels/FmLibrary.h"

#include <QAction>
#include <QComboBox>
#include <QSignalSpy>
#include <QTabWidget>

namespace albumen::test {
namespace {

class PanelDownload : public ShellWindowTest {
protected:
    void SetUp() override
    {
        ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
        ShellWindowTest::SetUp();
    }

    void prepareSettings() override
    {
        const QString error = servers.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QByteArray plain
            = QStringLiteral("[settings]\r\nlicenseid=albumen-test\r\n"
                             "[library]\r\nthumbtitle=0\r\ntoolbar=1\r\ndownload=1\r\n"
                             "[libdownload]\r\nurl=http://127.0.0.1:%1/libdownload/"
                             "index.html?product=%s&format=%d&group=%s\r\n"
                             "[ftp_library]\r\nserver=127.0.0.1:%2\r\nuser=%3\r\npassword=%4\r\n")
                  .arg(servers.httpPort())
                  .arg(servers.ftpPort())
                  .arg(QLatin1String(LoopbackServers::kUser),
                      QLatin1String(LoopbackServers::kPassword))
                  .toLatin1();
        writeConfiguration(plain);
        if (HasFatalFailure())
            return;
        // A package of a new category "N" on the service.
        const QString templates = servers.scratch() + QStringLiteral("/templates");
        WriteTemplate(templates, QStringLiteral("bg_n1"), QStringLiteral("N"));
        QString failure;
        ASSERT_TRUE(WriteTemplatePackage(templates, servers.root() + QStringLiteral("/nature.zip"),
            QStringLiteral("Nature"), QStringLiteral("00"), QStringLiteral("{_lib}\\background"),
            QStringLiteral("albumen-test"), &failure))
            << failure.toStdString();
        TTransferTimings timings;
        timings.DownloadSettleMs = 0;
        SetLibraryDownloadTimings(timings);
        SetLibraryMessageHook([this](const QString& key, const QString& text, int, int) {
            messages << key;
            texts << text;
            return key == QLatin1String("MsgDownload") ? int(mrYes) : int(mrOk);
        });
        // The page is closed with the window's close box right after the link was followed.
        SetLibraryBrowser([this](const QString&, const QString&, const QString& url, bool,
                              const std::function<bool(const QString&)>& event, int, int) {
            pages << url;
            return event(QStringLiteral("ztdownload:nature.zip"));
        });
    }

    void TearDown() override
    {
        SetLibraryBrowser({});
        SetLibraryMessageHook({});
        SetLibraryDownloadTimings({});
        ShellWindowTest::TearDown();
        ResetConfiguration();
    }

    LoopbackServers servers;
    QStringList messages, texts, pages;
};

TEST_F(PanelDownload, ThePanelsPageReloadsItsBoxAndTheManagersDoesNotCountAsTaken)
{
    newBook();
    TFBEdit* edit = window->Document();
    auto* panel = window->findChild<TfmLibrary*>(QStringLiteral("Lib"));
    ASSERT_NE(panel, nullptr);
    edit->Navigate(1, false);
    panel->UpdateTabs();
    ASSERT_EQ(panel->ActiveTab(), 1);
    EXPECT_TRUE(panel->tbManage->isVisible());
    EXPECT_TRUE(panel->tbDownload->isVisible());
    ASSERT_TRUE(panel->tbDownload->isEnabled());
    QComboBox* combo = panel->Tab(1).Combo;
    EXPECT_EQ(combo->findData(QStringLiteral("N")), -1);
    // The chooser is filled anew once per package taken, not again when the page closes.
    QSignalSpy refills(combo->model(), &QAbstractItemModel::rowsRemoved);

    panel->tbDownload->trigger();
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(pages,
        QStringList{QStringLiteral(
            "http://127.0.0.1:%1/libdownload/index.html?product=00&format=%2&group=background")
                        .arg(servers.httpPort())
                        .arg(edit->Format)});
    EXPECT_EQ(
        messages, (QStringList{QStringLiteral("MsgDownload"), QStringLiteral("MsgDownloadOK")}));
    EXPECT_TRUE(texts.value(1).contains(QLatin1String(" N."))) << texts.value(1).toStdString();
    EXPECT_NE(combo->findData(QStringLiteral("N")), -1);
    EXPECT_TRUE(QFileInfo::exists(ExpandToNativePath(QStringLiteral("{_background}\\bg_n1.data"))));

    // The manager's copy installs too, but its page does not count as taken.
    TfrmTemplateManager manager(*edit);
    manager.LoadGroups(1);
    EXPECT_TRUE(manager.tbItemDownload->isVisible());
    messages.clear();
    EXPECT_FALSE(manager.DownloadTemplates());
    EXPECT_EQ(
        messages, (QStringList{QStringLiteral("MsgDownload"), QStringLiteral("MsgDownloadOK")}));
}

// The page opened on the cover offers a package of backgrounds: its category is in the
// backgrounds' chooser at once, without a new start, and the message names it.
TEST_F(PanelDownload, APackageOfAnotherGroupIsInItsChooserAtOnce)
{
    newBook();
    TFBEdit* edit = window->Document();
    auto* panel = window->findChild<TfmLibrary*>(QStringLiteral("Lib"));
    ASSERT_NE(panel, nullptr);
    edit->Navigate(0, false);
    panel->UpdateTabs();
    ASSERT_EQ(panel->ActiveTab(), 0);
    QComboBox* backgrounds = panel->Tab(1).Combo;
    ASSERT_EQ(backgrounds->findData(QStringLiteral("N")), -1);

    panel->tbDownload->trigger();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].endsWith(QLatin1String("group=cover"))) << pages[0].toStdString();
    EXPECT_EQ(
        messages, (QStringList{QStringLiteral("MsgDownload"), QStringLiteral("MsgDownloadOK")}));
    EXPECT_TRUE(texts.value(1).contains(QLatin1String(" N."))) << texts.value(1).toStdString();
    EXPECT_NE(backgrounds->findData(QStringLiteral("N")), -1);
    edit->Navigate(1, false);
    panel->UpdateTabs();
    ASSERT_EQ(panel->ActiveTab(), 1);
    EXPECT_NE(backgrounds->findData(QStringLiteral("N")), -1);
}

} // namespace
} // namespace albumen::test
