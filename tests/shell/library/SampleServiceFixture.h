#pragma once

// The main window on the sample edition with the sample print service on loopback: its
// configuration (ports moved to the test's servers), the download page and the packages
// packed by our own writer from data/service/library.

#include "../main/ShellFixture.h"
#include "PackageSupport.h"

#include "shell/library/LibraryDownload.h"

namespace albumen::test {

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
        writeConfiguration(plain);
        if (HasFatalFailure())
            return;
        TTransferTimings timings;
        timings.DownloadSettleMs = 0;
        SetLibraryDownloadTimings(timings);
        if (realMessages)
            return;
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
    bool realMessages = false; // the message dialogs are shown, not answered by the test
};

// Where the link to `href` is drawn in the browser's view, or a null point.
} // namespace albumen::test
