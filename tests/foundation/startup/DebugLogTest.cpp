/*
 * Checks the log file that rolls over at a size limit, the debug folder built around such a log,
 * the set of files gathered for a crash report, and the caption of a progress window's cancel
 * button. The plain log tests work in a temporary directory. The others run InitEnvironment with
 * the First pass and then the Full pass, after which DebugFolder() names a folder inside the run's
 * temporary folder. DebugLog and the copy helpers write there, and AddCrashAttachments leaves its
 * generated files there too, so the tests read results back from disk. CleanupEnvironment ends
 * that state.
 */
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/settings/UserIni.h"
#include "foundation/startup/Debug.h"
#include "foundation/startup/LogFile.h"
#include "foundation/ui/AppServices.h"
#include "foundation/ui/Progress.h"
#include "platform/crash/CrashReporter.h"

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "EditionFixture.h"

using namespace albumen;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

// Sorted by name and limited to files, so results can be compared with literal lists and
// subfolders do not count.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(LogFile, RolloverHappensOnlyAboveTheLimit)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/debug.log";
    TLogFile log;
    log.SetLogFile(dir.path() + "/debug");
    // A name without an extension gets ".log"; the next test shows that "trace.txt" keeps its own.
    EXPECT_EQ(log.LogFile(), name);
    // The limit is counted in KiB: 2048 * 1024 = 2097152 bytes, the size written below.
    EXPECT_EQ(log.LogFileSize(), 2048);

    // Exactly at the limit: the line is appended to the same file.
    writeFile(name, QByteArray(2097152, 'x'));
    log.Add("at the limit");
    EXPECT_EQ(namesIn(dir.path()), QStringList({"debug.log"}));
    // The 13 added bytes are the 12 characters of "at the limit" and the newline.
    EXPECT_EQ(QFileInfo(name).size(), 2097152 + 13);

    // One byte over: moved aside first, the line starts a new file.
    writeFile(name, QByteArray(2097153, 'x'));
    // The minute of the rollover, which may turn between the two readings.
    const QString before = QDateTime::currentDateTime().toString("yyMMdd-HHmm");
    log.Add("first line");
    const QString after = QDateTime::currentDateTime().toString("yyMMdd-HHmm");
    QStringList names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(readFile(name), "first line\n");
    // Six digits of date and four of time, then an optional counter for names already taken within
    // that minute.
    const QRegularExpression rotated("^debug\\.\\d{6}-\\d{4}(-\\d+)?\\.log$");
    names.removeAll("debug.log");
    EXPECT_TRUE(rotated.match(names.first()).hasMatch()) << names.first().toStdString();
    EXPECT_TRUE(names.first().startsWith("debug." + before + ".")
        || names.first().startsWith("debug." + after + "."))
        << names.first().toStdString();
    EXPECT_EQ(QFileInfo(dir.path() + "/" + names.first()).size(), 2097153);

    // A second rollover in the same minute keeps the earlier rotated log.
    writeFile(name, QByteArray(2097153, 'y'));
    log.Add("second");
    writeFile(name, QByteArray(2097153, 'z'));
    log.Add("third");
    names = namesIn(dir.path());
    // Three rollovers so far leave three rotated files beside the current debug.log.
    EXPECT_EQ(names.size(), 4);
    QByteArray firstBytes;
    int rotatedCount = 0;
    for (const QString& file : names) {
        if (file == "debug.log")
            continue;
        ++rotatedCount;
        EXPECT_TRUE(rotated.match(file).hasMatch()) << file.toStdString();
        // Each oversized file was filled with one letter, so its first byte tells which rollover
        // it came from.
        firstBytes += readFile(dir.path() + "/" + file).left(1);
    }
    EXPECT_EQ(rotatedCount, 3);
    // Name order need not follow rollover order, so the letters are sorted before the comparison.
    // A rotated log that had been overwritten would leave its letter out.
    std::sort(firstBytes.begin(), firstBytes.end());
    EXPECT_EQ(firstBytes, "xyz");
}

TEST(LogFile, WritesUtf8AndRespectsActiveAndClear)
{
    QTemporaryDir dir;
    TLogFile log;
    log.SetLogFile(dir.path() + "/trace.txt");
    EXPECT_EQ(log.LogFile(), dir.path() + "/trace.txt");
    log.Add(QString::fromUtf8("Load: \tFerien in Zürich – 東京.bri"));
    log.SetActive(false);
    log.Add("not written");
    // An inactive log ignores Clear as well as Add, so the first line must still be there.
    log.Clear();
    EXPECT_EQ(readFile(log.LogFile()),
        QString::fromUtf8("Load: \tFerien in Zürich – 東京.bri\n").toUtf8());
    log.SetActive(true);
    // Once active again, Clear empties the file but leaves it in place.
    log.Clear();
    EXPECT_TRUE(QFileInfo::exists(log.LogFile()));
    EXPECT_EQ(QFileInfo(log.LogFile()).size(), 0);

    // A log with no file name writes nowhere.
    TLogFile unnamed;
    // Nothing is asserted here: the test passes if both calls return normally.
    unnamed.Add("nothing");
    unnamed.Clear();
}

class DebugLogTest : public albumen::test::EditionFixture {};

TEST_F(DebugLogTest, LinesCopiesAndClearing)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    // The debug log of another copy (in the folder all copies shared before) is its own.
    const QString shared
        = UserTempRoot() + "/AlbumenStart-" + QString::number(::getpid()) + "/debug/";
    // Planted between the two passes, so the file already exists when the Full pass sets up this
    // run's debug folder.
    writeFile(shared + "debug.log", "another copy's");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    // This run's log lies in its own temporary folder.
    const QString folder = ExpandToNativePath("{wtmp}") + "/debug/";
    // cleanPath drops the trailing slash, so one is put back: DebugFolder() ends in a slash, and
    // file names are appended to it directly.
    ASSERT_EQ(DebugFolder(), QDir::cleanPath(folder) + "/");
    EXPECT_EQ(readFile(shared + "debug.log"), "another copy's");
    // cleanPath matters here: with the trailing slash kept, absolutePath() would give the debug
    // folder itself instead of its parent, and the parent would stay behind.
    DeleteFolderTree(QFileInfo(QDir::cleanPath(shared)).absolutePath());

    QObject named;
    named.setObjectName("imgPhoto");
    DebugLog("New");
    DebugLogComponent("Click", &named);
    DebugLogComponent("Click", nullptr);
    // Types 14 and 40 have no name, so their lines show an empty one before the slash, while 39 is
    // logged by name.
    DebugLogUndoSave(14, 5);
    DebugLogUndoSave(39, 2);
    DebugLogUndoSave(40, 1);
    // QRect takes inclusive corners, while the text shows exclusive ones: 29 and 59 come out as 30
    // and 60.
    DebugLog("Rect " + RectToStr(QRect(QPoint(10, 20), QPoint(29, 59))));
    EXPECT_EQ(readFile(DebugFolder() + "debug.log"),
        "New\n"
        "Click = imgPhoto\n"
        "Click = unknoww\n"
        "UndoRedo\t+Save( / 5)\n"
        "UndoRedo\t+Save(UNDOTYPE_AUTOFILL / 2)\n"
        "UndoRedo\t+Save( / 1)\n"
        "Rect (10, 20, 30, 60)\n");
    EXPECT_EQ(UndoTypeName(0), "UNDOTYPE_UNKNOWN");
    EXPECT_EQ(UndoTypeName(15), "UNDOTYPE_IMAGE_ASSIGN");
    // A number below the table gives an empty name.
    EXPECT_EQ(UndoTypeName(-1), "");

    const QString source = root + "/photo.flt";
    writeFile(source, "settings");
    // Repeated copies of one source are kept side by side, numbered .0, .1 and .2; DebugCopyFile
    // below uses the given name as it is and replaces.
    for (int i = 0; i < 3; ++i)
        DebugSaveFileCopy(source, "undo_");
    DebugCopyFile(source, "image.flt");
    DebugCopyFile(source, "image.flt"); // replaces the older copy
    // A missing source leaves no file behind and raises no error, which the exact listing below
    // confirms.
    DebugCopyFile(root + "/missing.jpg", "image.jpg");
    DebugSaveFileCopy(root + "/missing.jpg", "x_");
    EXPECT_EQ(namesIn(DebugFolder()),
        QStringList({"debug.log", "image.flt", "undo_photo.flt.0", "undo_photo.flt.1",
            "undo_photo.flt.2"}));

    // Clearing removes the saved copies along with the log, and the next logged line creates
    // debug.log anew.
    DebugLogClear();
    EXPECT_TRUE(namesIn(DebugFolder()).isEmpty());
    DebugLog("after clearing");
    EXPECT_EQ(readFile(DebugFolder() + "debug.log"), "after clearing\n");

    // The environment's end takes the log away with the temporary folder.
    CleanupEnvironment();
    EXPECT_TRUE(DebugFolder().isEmpty());
    // With no debug folder left, the call must simply return.
    DebugLog("nowhere");
}

TEST_F(DebugLogTest, CrashAttachmentsWithoutAnOpenBook)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    // The user's settings hold a proxy password that must not travel with a report.
    WriteUserIniValue("settings", "ftp_proxy_host", "proxy.example");
    WriteUserIniValue(
        "settings", "ftp_proxy_password", QString::fromLatin1(PC1Encrypt("secret", SettingsKey)));
    writeFile(ExpandToNativePath("{wtmp}/undo/undo.data"), "[common]\r\nversion=1\r\n");
    DebugLog("Load: \tbook.bri");

    crash::CrashRecord record;
    record.kind = crash::CrashKind::Exception;
    record.className = "std::runtime_error";
    record.message = "boom";
    record.threadName = "main";
    // The list starts with an entry that must be gone afterwards: AddCrashAttachments replaces the
    // contents instead of appending.
    QStringList attachments{"stale entry"};
    AddCrashAttachments(record, attachments);

    QStringList names;
    for (const QString& path : attachments)
        names.append(QFileInfo(path).fileName());
    // The offscreen screen can be read or not; the rest is always there, in order.
    names.removeAll("screenshot.png");
    // The undo data written above as undo.data is attached under the name undo.dat.
    EXPECT_EQ(
        names, QStringList({"filelist.log", "debug.log", "eurekalog.elf", "ini.log", "undo.dat"}));
    const QByteArray ini = readFile(DebugFolder() + "ini.log");
    EXPECT_TRUE(ini.contains("ftp_proxy_host=proxy.example"));
    EXPECT_FALSE(ini.contains("ftp_proxy_password"));
    // The password is still in the user's settings, so its absence from ini.log comes from
    // filtering the copy, not from a failed write.
    EXPECT_TRUE(readFile(UserIniFileName()).contains("ftp_proxy_password"));
    const QByteArray log = readFile(DebugFolder() + "eurekalog.elf");
    EXPECT_TRUE(log.contains("Class: std::runtime_error"));
    EXPECT_TRUE(log.contains("Message: boom"));
    // No book folder is registered in this test, so the file list is empty but still attached.
    EXPECT_EQ(readFile(DebugFolder() + "filelist.log"), "");
}

TEST_F(DebugLogTest, CrashAttachmentsOfAnOpenBook)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    const QString home = root + "/work/book";
    writeFile(home + "/project.dat", "[common]\r\n");
    writeFile(home + "/pages/1.bmp", "BM");
    // The file list is taken from the folder registered as "home", here one with a file at its top
    // and one in a subfolder.
    RegisterVirtualPath("home", home);

    TAppServices services;
    services.HasMainWindow = [] { return true; };
    services.DumpLayers = [](const QString& file) { writeFile(file, "layer list"); };
    // This step throws on purpose; its output must be missing while the layer list and the later
    // ini.log are still attached.
    services.DumpProjectDescription
        = [](const QString&) { throw std::runtime_error("no book after all"); };
    InstallAppServices(services);
    QStringList attachments;
    AddCrashAttachments(crash::CrashRecord(), attachments);
    // The installed services outlast this call, so empty ones are put back before the checks, and
    // later tests do not meet the throwing step.
    InstallAppServices(TAppServices());

    QStringList names;
    for (const QString& path : attachments)
        names.append(QFileInfo(path).fileName());
    names.removeAll("screenshot.png");
    // A step that fails leaves the others.
    EXPECT_EQ(names, QStringList({"filelist.log", "eurekalog.elf", "layers.log", "ini.log"}));
    EXPECT_EQ(readFile(DebugFolder() + "filelist.log"),
        (home + "/project.dat\n" + home + "/pages/1.bmp\n").toUtf8());
}

class ProgressLanguage : public albumen::test::EditionFixture {};

TEST_F(ProgressLanguage, CancelSpeaksTheUsersLanguage)
{
    // The language has to be in the default settings before the passes run, since the window below
    // is given no language of its own.
    writeDefaultSettings("[common]\r\nversion=2\r\nlanguage=German\r\n");
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    TProgressWindow window("Speichern", "Bitte warten", QImage(), TCancelButton::Shown);
    // The title and message are passed in already in German; the button's caption is not, so it
    // shows that the language setting took effect.
    EXPECT_EQ(window.btCancel->text(), "Abbrechen");
}
