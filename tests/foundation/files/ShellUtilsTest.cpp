/*
 * Checks the functions that hand documents, web addresses and programs to the desktop, both when
 * something starts and when nothing can. The failure tests build a NothingToStart desktop and
 * gather the resulting message through CaughtCannotOpen, or read it off the real message box. The
 * success tests catch addresses inside the process or run a small shell script that writes what it
 * received to a file. Environment, program file, language cache, report handler and URL handlers
 * belong to the whole process, so the guard classes undo their changes in their destructors and
 * must live as long as the calls they cover.
 */
#include "foundation/files/ShellUtils.h"
#include "foundation/files/FileUtils.h"

#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/ReadingDirection.h"

#include "FileTestHelpers.h"
#include "StateWait.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <functional>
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
    // Qt finds this slot by the name "open" given in UrlHandlers, so a new name has to be changed
    // in both places, and the single QUrl parameter has to stay.
    void open(const QUrl& url) { urls.append(url); }
};

// Sends three URL schemes to the catcher while this object lives. The catcher is not owned, so it
// is declared first and outlives the handlers.
class UrlHandlers {
public:
    explicit UrlHandlers(UrlCatcher* catcher)
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), catcher, "open");
    }
    ~UrlHandlers()
    {
        // The list has to match the constructor's: a scheme missing here would stay routed to the
        // catcher after this object has ended.
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
};

void writeScript(const QString& name, const QByteArray& body)
{
    writeFile(name, "#!/bin/sh\n" + body);
    // A newly written file is not executable, and the script is started by its own path. The bit
    // is added to the existing permissions, so reading and writing stay possible.
    QFile::setPermissions(name, QFile::permissions(name) | QFileDevice::ExeOwner);
}

// For programs started without waiting for their end: looks every 10 ms until the file is there or
// kStateWaitMs has passed.
bool waitForFile(const QString& name)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(name) && timer.elapsed() < test::kStateWaitMs)
        QThread::msleep(10);
    // Looks once more, so a file that appeared during the last sleep still counts.
    return QFileInfo::exists(name);
}

// The edition's language file with the user's language set, as the program finds it; and
// nowhere a web browser or a file manager to be started, as on a desktop without one.
class NothingToStart {
public:
    explicit NothingToStart(const char* language)
        : m_path(qgetenv("PATH")),
          m_browser(qgetenv("BROWSER"))
    {
        // No file of this name is created; the program file only needs to point into the folder
        // where the language file and the settings are put.
        SetProgramFile(m_dir.filePath(QStringLiteral("albumen")));
        QFile::copy(albumen::test::sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            m_dir.filePath(QStringLiteral("albumen.lng")));
        writeFile(m_dir.filePath(QStringLiteral("albumen.ini")),
            QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        // Comes after both files are written, so the next lookup reads this language and not texts
        // kept from an earlier one.
        TLanguageFileIndex::ClearCache();
        // The folder is never created, so a search along PATH finds no program at all.
        qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("no-programs"))));
        // This variable can name a browser by its full path, which the changed PATH would not
        // stop.
        qunsetenv("BROWSER");
    }
    ~NothingToStart()
    {
        qputenv("PATH", m_path);
        // An unset variable was read as empty. It stays unset then, because putting it back would
        // leave it set with no content.
        if (!m_browser.isEmpty())
            qputenv("BROWSER", m_browser);
        // The texts kept so far came from the temporary folder, which is deleted with m_dir right
        // after this destructor body.
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_browser;
};

// Collects the messages in place of the message box. The handler holds this object's address, so
// the destructor has to take it out before texts is gone.
class CaughtCannotOpen {
public:
    CaughtCannotOpen()
    {
        SetCannotOpenReport([this](const QString& text) { texts << text; });
    }
    ~CaughtCannotOpen() { SetCannotOpenReport({}); }
    QStringList texts;
};

} // namespace

// Whatever asks for another program (Help > the program on the web, the price list, a
// folder shown in the file manager, a document opened) and gets none started tells the
// person so, in the interface language, naming what could not be shown.
TEST(Shell, WhatCannotBeOpenedIsToldInEachLanguage)
{
    const QString address = QStringLiteral("https://www.example.invalid/albumen?lng=hebrew");
    const struct {
        const char* language;
        const char* web;
        const char* file;
    } languages[] = {
        {"english", "No web browser could be started to show %1.",
            "No program could be started to open %1."},
        {"german", "Es konnte kein Webbrowser gestartet werden, um %1 anzuzeigen.",
            "Es konnte kein Programm gestartet werden, um %1 zu \u00f6ffnen."},
        {"hebrew", "לא ניתן היה להפעיל דפדפן אינטרנט כדי להציג את %1.",
            "לא ניתן היה להפעיל תוכנה כדי לפתוח את %1."},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        // Built anew for each language and destroyed at the end of the round, which restores the
        // environment before the next one saves it.
        const NothingToStart desktop(l.language);
        const QString photo = desktop.folder() + QStringLiteral("/photo 1.jpg");
        writeFile(photo, "x");
        const QString web = QString::fromUtf8(l.web);
        const QString file = QString::fromUtf8(l.file);
        // Each row pairs a way of opening with the full message expected. The functions capture
        // this round's variables by reference and may not be kept beyond it.
        const struct {
            const char* way;
            std::function<bool()> open;
            QString told;
        } ways[] = {
            {"web address", [&] { return OpenURL(address); }, web.arg(ShownLeftToRight(address))},
            {"document", [&] { return OpenURL(photo); }, file.arg(ShownLeftToRight(photo))},
            {"folder shown",
                [&] {
                    return ShellRun(
                        QStringLiteral("explore"), desktop.folder(), QString(), QString());
                },
                file.arg(ShownLeftToRight(desktop.folder()))},
            {"document by the shell", [&] { return ShellRunEx(photo); },
                file.arg(ShownLeftToRight(photo))},
        };
        for (const auto& w : ways) {
            SCOPED_TRACE(w.way);
            CaughtCannotOpen caught;
            EXPECT_FALSE(w.open());
            // Comparing the whole list also proves that the message came exactly once.
            EXPECT_EQ(caught.texts, QStringList{w.told});
        }
        // nothing asked for, nothing to tell
        CaughtCannotOpen caught;
        EXPECT_FALSE(OpenURL(QString()));
        EXPECT_TRUE(caught.texts.isEmpty());
    }
}

// Untouched, the words come as the program's error message box, in the language's
// direction.
TEST(Shell, WhatCannotBeOpenedIsShownInAMessageBox)
{
    const NothingToStart desktop("hebrew");
    QString shown;
    bool rightToLeft = false;
    QTimer poll;
    // OpenURL does not return while the modal box is open, so the box can only be examined from a
    // timer that fires in the box's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // A tick may come before the box is up; the timer repeats, so the next one tries again.
        if (box == nullptr)
            return;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("Message")))
            shown = label->text();
        rightToLeft = box->layoutDirection() == Qt::RightToLeft;
        // Ends the modal loop. Without it OpenURL would never return and the test would hang.
        box->close();
    });
    poll.start(20);
    const QString address = QStringLiteral("https://www.example.invalid/prices");
    EXPECT_FALSE(OpenURL(address));
    // The expected text is made while the Hebrew desktop is still in place, so both sides use the
    // same language.
    EXPECT_EQ(shown, CannotOpenText(address));
    EXPECT_TRUE(shown.contains(ShownLeftToRight(address))) << shown.toStdString();
    EXPECT_TRUE(rightToLeft);
}

// Every start of another program goes through the functions above, so none of them can
// fail without a word: no other source file hands anything to the desktop itself.
TEST(Shell, OnlyTheShellFunctionsStartOtherPrograms)
{
    const QRegularExpression start(
        QStringLiteral(R"(QDesktopServices::openUrl|startDetached|xdg-open|sensible-browser)"));
    QStringList found;
    // The search covers the whole text of each file, so a mere mention in a comment counts as a
    // find too.
    QDirIterator it(albumen::test::sourceDir() + QStringLiteral("/src"),
        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (name.endsWith(QLatin1String("/foundation/files/ShellUtils.cpp")))
            continue;
        const QString text = QString::fromUtf8(readFile(name));
        // Cuts off the source folder and the slash after it: with "/x" as source folder,
        // "/x/src/a.cpp" is listed as "src/a.cpp".
        if (start.match(text).hasMatch())
            found << name.mid(albumen::test::sourceDir().size() + 1);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
}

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
    // Four calls but three URLs, since the empty address must reach no handler. The assertion also
    // guards the indexing below.
    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(photo));
    EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("https://example.invalid/help?page=2"));
    // Without a scheme the text would parse as a path and the host would be empty, so this shows
    // that OpenURL completed the address.
    EXPECT_EQ(catcher.urls[2].host(), QStringLiteral("www.example.invalid"));
}

TEST(Shell, ProgramsStartWithParametersFolderAndEnvironment)
{
    QTemporaryDir dir;
    // The script takes the output file, a text and an optional exit code, which is 0 when left
    // out. It writes its working folder on the first line and the text on the second.
    const QString tool = dir.filePath(QStringLiteral("bin/tool.sh"));
    // the file takes its name whole, so that a test seeing it can read it
    writeScript(
        tool, "{ pwd; echo \"$2\"; } > \"$1.part\" && mv \"$1.part\" \"$1\"\nexit ${3:-0}\n");
    const QString out = dir.filePath(QStringLiteral("out.txt"));

    // Waits, runs in the program's own folder, and reports the exit code.
    EXPECT_TRUE(ShellExecAndWait(tool, QStringLiteral("\"%1\" \"two words\"").arg(out)));
    EXPECT_EQ(readFile(out),
        (dir.filePath(QStringLiteral("bin")) + QStringLiteral("\ntwo words\n")).toUtf8());
    // The third parameter makes the script end with code 3: it runs, but a code other than zero
    // counts as failure.
    EXPECT_FALSE(ShellExecAndWait(tool, QStringLiteral("\"%1\" x 3").arg(out)));
    EXPECT_FALSE(ShellExecAndWait(dir.filePath(QStringLiteral("missing"))));

    // Environment variables in the file name are expanded.
    qputenv("ALBUMEN_TEST_TOOLS", QFile::encodeName(dir.filePath(QStringLiteral("bin"))));
    const QString started = dir.filePath(QStringLiteral("started.txt"));
    EXPECT_TRUE(ShellRunEx(
        QStringLiteral("${ALBUMEN_TEST_TOOLS}/tool.sh"), QStringLiteral("\"%1\" ok").arg(started)));
    // ShellRunEx does not report the program's end, so the output has to be waited for.
    ASSERT_TRUE(waitForFile(started));
    EXPECT_TRUE(readFile(started).endsWith("ok\n"));

    const QString inFolder = dir.filePath(QStringLiteral("folder.txt"));
    EXPECT_TRUE(ShellRun(QStringLiteral("open"), QStringLiteral("$ALBUMEN_TEST_TOOLS/tool.sh"),
        QStringLiteral("\"%1\" f").arg(inFolder), dir.path()));
    ASSERT_TRUE(waitForFile(inFolder));
    // Here a folder is passed, and the script runs in it instead of in its own bin folder.
    EXPECT_TRUE(readFile(inFolder).startsWith(dir.path().toUtf8() + "\n"));
    qunsetenv("ALBUMEN_TEST_TOOLS");
}

TEST(Shell, SpecialFoldersAndCompactPaths)
{
    EXPECT_FALSE(GetSpecialFolder(SpecialFolderPersonal).isEmpty());
    EXPECT_FALSE(GetSpecialFolder(SpecialFolderCommonAppData).isEmpty());
    EXPECT_FALSE(GetSpecialFolder(SpecialFolderMyPictures).isEmpty());
    EXPECT_TRUE(GetSpecialFolder(12345).isEmpty());

    // Braces are needed: with parentheses this line would declare a function. Text widths depend
    // on the machine's font, so the limit below is measured, not fixed.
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
    // At 40 pixels only the width is promised; even the file name may be cut.
    EXPECT_LE(metrics.horizontalAdvance(CompactPathToCanvas(path, metrics, 40)), 40);
}

TEST(Shell, NamedMutexIsHeldForTheProcess)
{
    // The process id keeps test runs at the same time apart. The slash in the name turns into an
    // underscore in the lock file's name.
    const QString name = QStringLiteral("Albumen test/%1").arg(::getpid());
    ASSERT_TRUE(CreateNamedMutex(name));
    const QString lockFile
        = UserTempRoot() + QStringLiteral("/Albumen test_%1.lock").arg(::getpid());
    // Opened without O_CREAT, so it succeeds only if the mutex made the file. A flock belongs to
    // the open file, so this second descriptor competes with the first even inside one process.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0); // held by us
    // A shared lock would be refused if the mutex held an exclusive one, so this and the line
    // above together show that it holds a shared lock.
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0); // others may hold it alongside
    ::close(fd);
    QFile::remove(lockFile);
}

#include "ShellUtilsTest.moc"
