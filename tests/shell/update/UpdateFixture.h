/*
 * UpdateFixture builds a complete installation in a temporary folder and directs the program's
 * process-wide state to it: virtual paths, program file, timings and hooks. startServer runs
 * UpdateServer and passes its address to pointAt, which writes the links through setConfig into
 * the enciphered configuration. From then on a test steers the program with setAnswers, answerYes,
 * online and onMessage, and reads back messages, requests and files. TearDown undoes the
 * process-wide settings, so the next test starts from the defaults.
 */
#pragma once

// The update check against a stand-in update server on loopback: an edition configuration
// written (enciphered) from a table, installed settings with version 3.1.2, the edition's and
// the user's data folders, and every message box answered by the test and recorded.

#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/MessageDialogs.h"
#include "shell/update/TfrmUpdate.h"
#include "shell/update/UpdateCheck.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "update/EditionConfig.h"

namespace albumen::test {

// A missing file and an empty one both give an empty array; use QFileInfo::exists where the
// difference matters.
inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folders on the way and replaces an existing file. A failed assertion leaves only
// this helper, not the test that called it.
inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An enciphered price list as the order wizard reads it.
inline QByteArray MakePriceList(const QString& version)
{
    // Only the version varies, so lists of two versions can be told apart by their bytes. The one
    // country matters, as a list without any is refused.
    return PC1Encrypt("[common]\r\nversion=" + version.toLatin1()
            + "\r\n[country]\r\ncount=1\r\n0=Germany;49\r\n",
        SettingsKey);
}

// The stand-in update server (update_server.py).
class UpdateServer {
public:
    UpdateServer() = default;
    ~UpdateServer() { stop(); }

    // Empty when the server can be run, otherwise the text for the skip message.
    static QString unavailableReason()
    {
        return QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
            ? QString()
            : QStringLiteral("/usr/bin/python3 is not installed");
    }

    // Returns an empty string on success and a description of the failure otherwise. The port is
    // known only after it succeeds, so base must not be used earlier.
    QString start()
    {
        // Makes sure the answers file exists before the process is given its path.
        setAnswers({});
        m_process.start(QStringLiteral("/usr/bin/python3"),
            {sourceDir() + QStringLiteral("/tests/shell/update/update_server.py"),
                QStringLiteral("--answers"), answersFile(), QStringLiteral("--log"), logFile()});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("the update server did not start");
        QByteArray line;
        // The line may arrive in pieces, so output is collected until the line break; each wait
        // lasts at most 10 s.
        while (!line.contains('\n')) {
            if (!m_process.waitForReadyRead(10000))
                return QStringLiteral("the update server did not report its port: ")
                    + QString::fromUtf8(m_process.readAllStandardError());
            line += m_process.readAllStandardOutput();
        }
        // Skips the first five characters and reads the rest as the port. Text that is no number
        // gives 0, which counts as a failure.
        m_port = line.trimmed().mid(5).toInt();
        return m_port > 0 ? QString() : QStringLiteral("no port: ") + QString::fromLatin1(line);
    }

    // Closes the server's input and gives it 3 s to end before killing it. Calling it again does
    // nothing, so TearDown and the destructor can both do so.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    // "check" or a product id -> {"status", "body", "cut"}.
    void setAnswers(const QJsonObject& answers)
    {
        // Opening for writing empties the file, so a call replaces all earlier answers instead of
        // adding to them. Tests do this between cases while the server runs.
        QFile file(answersFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(answers).toJson());
    }

    // One entry for each logged line, oldest first, counted from the start of the server.
    QStringList requests() const
    {
        return QString::fromUtf8(ReadBytes(logFile())).split(u'\n', Qt::SkipEmptyParts);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QString answersFile() const { return m_dir.filePath(QStringLiteral("answers.json")); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Bytes that are not text, such as an enciphered list, go in through fromLatin1.
inline QJsonObject Answer(const QString& body, int status = 200, bool cut = false)
{
    QJsonObject entry{{QStringLiteral("body"), body}, {QStringLiteral("status"), status}};
    if (cut)
        entry.insert(QStringLiteral("cut"), true);
    return entry;
}

// Records what the program hands to the desktop to open, instead of opening it.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open has to remain a slot with this spelling.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList files;
public slots:
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

class UpdateFixture : public ::testing::Test {
protected:
    // The order matters: the edition folder must exist before the language file is copied into it,
    // and the program file is set before the first setConfig, which writes the configuration
    // beside it.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ClearVirtualPaths();
        TLanguageFileIndex::ClearCache();
        const QString edition = path("edition");
        QDir().mkpath(edition + QStringLiteral("/data"));
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            edition + QStringLiteral("/albumen.lng"));
        SetProgramFile(edition + QStringLiteral("/albumen"));
        WriteBytes(edition + QStringLiteral("/albumen.ini"),
            "[common]\r\nversion=3.1.2\r\nlanguage=English\r\n");
        RegisterVirtualPath(QStringLiteral("ini"), edition + QStringLiteral("/albumen.ini"));
        // The installed data and the user's data are separate folders, so a test can tell which of
        // the two was written.
        RegisterVirtualPath(QStringLiteral("data"), path("data"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_data"), path("userdata"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_ini"), path("user.ini"));
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("English"));
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("application"), QStringLiteral("Albumen"));
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("version"), QStringLiteral("3.1.2"));
        setConfig("settings", "title", "Albumen Test");
        setConfig("settings", "languages", "English;German");
        setConfig("settings", "productlist", "12;13");
        setConfig("settings", "pricelistversion", "2");
        setConfig("update", "priceupdate", "1");
        // Off by default, so a window starts no check by itself unless a test turns this on.
        setConfig("update", "autoupdate", "0");
        SetUpdateTimings({3000, 30});
        SetUpdateOnlineTest([this] { return online; });
        SetUpdateDownloadFolder(path("downloads"));
        // Records the key first, then runs onMessage, then answers. A box with a Yes button gets
        // Yes or No by answerYes, any other gets OK.
        SetUpdateMessageHook([this](const QString& key, const QString&, int, int buttons) {
            messages << key;
            if (onMessage)
                onMessage(key);
            if (buttons & mbYes)
                return answerYes ? int(mrYes) : int(mrNo);
            return int(mrOk);
        });
    }

    void TearDown() override
    {
        server.stop();
        // The message hook and the online test hold a pointer to this fixture, so they have to go
        // before it is destroyed.
        SetUpdateMessageHook({});
        SetUpdateOnlineTest({});
        SetUpdateDownloadFolder({});
        SetUpdateDownloadTimings({});
        SetUpdateTimings({});
        ClearVirtualPaths();
        SetProgramFile({});
        ResetConfiguration();
    }

    // Starts the stand-in server and points the edition's links at it.
    void startServer()
    {
        if (!UpdateServer::unavailableReason().isEmpty())
            GTEST_SKIP() << UpdateServer::unavailableReason().toStdString();
        const QString error = server.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        pointAt(server.base());
    }

    // The program fills the two %s of the check link itself and appends product, list version and
    // digest to the price link, which is why that one already ends in a parameter.
    void pointAt(const QString& base)
    {
        setConfig("update", "checklink", base + QStringLiteral("/check?app=%s&version=%s"));
        setConfig("update", "priceupdate_checklink", base + QStringLiteral("/prices?edition=test"));
    }

    void setConfig(const char* section, const char* key, const QString& value)
    {
        editionConfig.Set(section, key, value);
    }

    QString path(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    QTemporaryDir temp;
    // Built from temp, so it has to be declared after it.
    EditionConfig editionConfig{temp.filePath(QStringLiteral("edition"))};
    UpdateServer server;
    QStringList messages;
    std::function<void(const QString& key)> onMessage;
    bool answerYes = false;
    bool online = true;
};

} // namespace albumen::test
