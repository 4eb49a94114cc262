#include "foundation/files/ShellUtils.h"
#include "foundation/files/FileUtils.h"

#include "FileTestHelpers.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace albumen;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

// Catches what would go to the user's browser or file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class UrlHandlers {
public:
    explicit UrlHandlers(UrlCatcher* catcher)
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), catcher, "open");
    }
    ~UrlHandlers()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
};

void writeScript(const QString& name, const QByteArray& body)
{
    writeFile(name, "#!/bin/sh\n" + body);
    QFile::setPermissions(name, QFile::permissions(name) | QFileDevice::ExeOwner);
}

bool waitForFile(const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(name) && timer.elapsed() < 10000)
        QThread::msleep(10);
    QThread::msleep(50);
    return QFileInfo::exists(name);
}

} // namespace

TEST(Shell, OpenUrlHandsFilesAndAddressesToTheDesktop)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo 1.jpg"));
    writeFile(photo, "x");
    UrlCatcher catcher;
    {
        UrlHandlers handlers(&catcher);
        EXPECT_TRUE(OpenURL(photo));
        EXPECT_TRUE(OpenURL(QStringLiteral("https://example.invalid/help?page=2")));
        EXPECT_TRUE(OpenURL(QStringLiteral("www.example.invalid")));
        EXPECT_FALSE(OpenURL(QString()));
    }
    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(photo));
    EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("https://example.invalid/help?page=2"));
    EXPECT_EQ(catcher.urls[2].host(), QStringLiteral("www.example.invalid"));
}

TEST(Shell, ProgramsStartWithParametersFolderAndEnvironment)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("bin/tool.sh"));
    writeScript(tool, "pwd > \"$1\"\necho \"$2\" >> \"$1\"\nexit ${3:-0}\n");
    const QString out = dir.filePath(QStringLiteral("out.txt"));

    // Waits, runs in the program's own folder, and reports the exit code.
    EXPECT_TRUE(ShellExecAndWait(tool, QStringLiteral("\"%1\" \"two words\"").arg(out)));
    EXPECT_EQ(readFile(out),
        (dir.filePath(QStringLiteral("bin")) + QStringLiteral("\ntwo words\n")).toUtf8());
    EXPECT_FALSE(ShellExecAndWait(tool, QStringLiteral("\"%1\" x 3").arg(out)));
    EXPECT_FALSE(ShellExecAndWait(dir.filePath(QStringLiteral("missing"))));

    // Environment variables in the file name are expanded.
    qputenv("ALBUMEN_TEST_TOOLS", QFile::encodeName(dir.filePath(QStringLiteral("bin"))));
    const QString started = dir.filePath(QStringLiteral("started.txt"));
    EXPECT_TRUE(ShellRunEx(
        QStringLiteral("${ALBUMEN_TEST_TOOLS}/tool.sh"), QStringLiteral("\"%1\" ok").arg(started)));
    ASSERT_TRUE(waitForFile(started));
    EXPECT_TRUE(readFile(started).endsWith("ok\n"));

    const QString inFolder = dir.filePath(QStringLiteral("folder.txt"));
    EXPECT_TRUE(ShellRun(QStringLiteral("open"), QStringLiteral("$ALBUMEN_TEST_TOOLS/tool.sh"),
        QStringLiteral("\"%1\" f").arg(inFolder), dir.path()));
    ASSERT_TRUE(waitForFile(inFolder));
    EXPECT_TRUE(readFile(inFolder).startsWith(dir.path().toUtf8() + "\n"));
    qunsetenv("ALBUMEN_TEST_TOOLS");
}

TEST(Shell, SpecialFoldersAndCompactPaths)
{
    EXPECT_FALSE(GetSpecialFolder(SpecialFolderPersonal).isEmpty());
    EXPECT_FALSE(GetSpecialFolder(SpecialFolderCommonAppData).isEmpty());
    EXPECT_FALSE(GetSpecialFolder(SpecialFolderMyPictures).isEmpty());
    EXPECT_TRUE(GetSpecialFolder(12345).isEmpty());

    const QFontMetrics metrics{QFont()};
    const QString path
        = QStringLiteral("/home/anna/Pictures/Holidays 2026/Lake Garda/IMG_0001.jpg");
    EXPECT_EQ(CompactPathToCanvas(path, metrics, 100000), path);
    const int width
        = metrics.horizontalAdvance(QStringLiteral("/home/\u2026/Lake Garda/IMG_0001.jpg")) + 2;
    const QString compact = CompactPathToCanvas(path, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(compact), width);
    EXPECT_TRUE(compact.startsWith(QStringLiteral("/home/\u2026/"))) << compact.toStdString();
    EXPECT_TRUE(compact.endsWith(QStringLiteral("IMG_0001.jpg"))) << compact.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(CompactPathToCanvas(path, metrics, 40)), 40);
}

TEST(Shell, NamedMutexIsHeldForTheProcess)
{
    const QString name = QStringLiteral("Albumen test/%1").arg(::getpid());
    ASSERT_TRUE(CreateNamedMutex(name));
    const QString lockFile
        = UserTempRoot() + QStringLiteral("/Albumen test_%1.lock").arg(::getpid());
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0); // held by us
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0); // others may hold it alongside
    ::close(fd);
    QFile::remove(lockFile);
}

#include "ShellUtilsTest.moc"
