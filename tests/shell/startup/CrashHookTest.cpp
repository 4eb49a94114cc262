/*
 * Checks what the crash hook decides about an exception and how a report is packed and delivered.
 * The hook's dialogs are replaced by callbacks that write a journal, so a test feeds it events in
 * the order show, send, sent and compares the journal and the hook's state. Further tests take
 * real throw sites as events, look up the texts in the built edition, and send packed files to a
 * loopback FTP server or to a sender function put in its place. Tests that need the built edition
 * or the loopback servers begin with a macro that requires them.
 */
#include "shell/startup/CrashHook.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/crash/CrashReporter.h"
#include "shell/startup/CrashReports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "BuiltEdition.h"
#include "LoopbackServers.h"

namespace albumen::test {

// The dBASE layer's edit error as the hook knows it, by its class name.
struct EDBEditError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace {

// Every dialog of the hook, answered by the test and written into a journal.
struct RecordedDialogs {
    QStringList journal;
    // Returned by askSend as the button pressed; a report goes out only when this is mrOk and the
    // box is ticked too.
    int answer = mrOk;
    // Written back to the hook through the mask. The journal notes the mask before that, so
    // "ticked=1" in an expected entry is the hook's preset and not the user's choice.
    int ticked = 1;
    bool updateAvailable = false;
    int updateQuestions = 0;

    // The callbacks hold a pointer to this object, so it has to stay in place for as long as the
    // hook may call them.
    TCrashHookDialogs dialogs()
    {
        TCrashHookDialogs d;
        // Each text is its own key plus a placeholder, which shows both the message chosen and
        // whether the hook filled it in: "MsgCEUpdateCheck(Albumen)" is filled,
        // "MsgOutOfMemory(%s)" is left as it was.
        d.text = [](const QString& key) { return key + QStringLiteral("(%s)"); };
        d.title = [] { return QStringLiteral("Albumen"); };
        d.showError = [this](const QString& text) { journal << QStringLiteral("error ") + text; };
        d.askSend = [this](const QString& text, const QString& box, int& mask) {
            journal << QStringLiteral("ask ") + text + QStringLiteral(" [") + box
                    + QStringLiteral("] ticked=") + QString::number(mask);
            mask = ticked;
            return answer;
        };
        d.showWait = [this](const QString& caption, const QString& text) {
            journal << QStringLiteral("wait ") + caption + QLatin1Char(' ') + text;
        };
        d.closeWait = [this] { journal << QStringLiteral("wait closed"); };
        d.isUpdateAvailable = [this] {
            ++updateQuestions;
            // The update server may keep us waiting: never on the GUI thread.
            EXPECT_NE(QThread::currentThread(), QCoreApplication::instance()->thread());
            return updateAvailable;
        };
        d.showInformation
            = [this](const QString& text) { journal << QStringLiteral("information ") + text; };
        return d;
    }
};

TCrashEvent eventOf(const char* className, const char* message, quintptr address)
{
    TCrashEvent event;
    event.className = QString::fromLatin1(className);
    event.message = QString::fromLatin1(message);
    event.address = address;
    // Built by CrashReportText from class and message, as in "std::runtime_error: b"; the "same
    // text" row below relies on that form to match its previous text.
    event.reportText = CrashReportText(event.className, event.message);
    return event;
}

// Runs kind 0, then kind 4, and kind 5 when 4 said send.
void runKinds(TCrashHook& hook, const TCrashEvent& event)
{
    // Starts as true so that the check after the first call proves the hook cleared it. It then
    // enters the second call as false, so the last call runs only if the hook itself sets it.
    bool execute = true;
    hook.OnExceptionNotify(event, cakShowDialog, execute);
    EXPECT_FALSE(execute) << "the reporter never shows its own dialog";
    hook.OnExceptionNotify(event, cakSend, execute);
    if (execute)
        hook.OnExceptionNotify(event, cakSent, execute);
}

// Each row sets the state before, raises one event with cakShowDialog and lists the journal, count
// and send flag expected afterwards.
TEST(CrashHook, DialogChoiceCountAndPreviousValues)
{
    const QString ask = QStringLiteral("ask MsgCESendLog(%s) [TxtCESendLog(%s)] ticked=1");
    const QString repeated = QStringLiteral("error MsgCEUpdateCheck(Albumen)");
    // The rows mark the borders between asking and only telling. A count going from 3 to 4 still
    // asks, while 4 to 5 tells of a repetition, as does a matching address or a matching report
    // text at a count of 2. Address 0 is an unknown place: two zeros in a row do not match, so
    // that row still asks. Out of memory is recognised by class or by message and has its own
    // text.
    const struct {
        const char* name;
        TCrashHookState before;
        TCrashEvent event;
        int answer;
        int ticked;
        QStringList journal;
        // Count after the event. The edit error leaves it at 2; every other row is one higher than
        // before.
        int count;
        // True only in the rows that ask and get both mrOk and a ticked box; closing the dialog
        // with the box ticked still sends nothing.
        bool send;
    } cases[] = {
        {"edit error", {2, false, 0x10, "x"}, eventOf("albumen::test::EDBEditError", "bad", 0x99),
            mrOk, 1, {}, 2, false},
        {"bad_alloc", {}, eventOf("std::bad_alloc", "std::bad_alloc", 0x20), mrOk, 1,
            {"error MsgOutOfMemory(%s)"}, 1, false},
        {"bitmap allocation", {}, eventOf("std::bad_alloc", "std::bad_alloc", 0), mrOk, 1,
            {"error MsgOutOfMemory(%s)"}, 1, false},
        {"DIB handle", {}, eventOf("EOSError", "Can't allocate the DIB handle", 0x21), mrOk, 1,
            {"error MsgOutOfMemory(%s)"}, 1, false},
        {"fifth", {4, false, 0x10, "a"}, eventOf("std::runtime_error", "b", 0x30), mrOk, 1,
            {repeated}, 5, false},
        {"same address", {1, false, 0x30, "a"}, eventOf("std::runtime_error", "b", 0x30), mrOk, 1,
            {repeated}, 2, false},
        {"same text", {1, false, 0x10, "std::runtime_error: b"},
            eventOf("std::runtime_error", "b", 0x30), mrOk, 1, {repeated}, 2, false},
        {"unknown place twice", {1, false, 0, "c"}, eventOf("std::runtime_error", "b", 0), mrOk, 1,
            {ask}, 2, true},
        {"ticked", {3, false, 0x10, "a"}, eventOf("std::runtime_error", "b", 0x30), mrOk, 1, {ask},
            4, true},
        {"unticked", {}, eventOf("std::runtime_error", "b", 0x30), mrOk, 0, {ask}, 1, false},
        {"closed", {}, eventOf("std::runtime_error", "b", 0x30), mrCancel, 1, {ask}, 1, false},
    };
    for (const auto& c : cases) {
        RecordedDialogs dialogs;
        dialogs.answer = c.answer;
        dialogs.ticked = c.ticked;
        TCrashHook hook;
        hook.Dialogs = dialogs.dialogs();
        hook.State = c.before;
        bool execute = true;
        hook.OnExceptionNotify(c.event, cakShowDialog, execute);
        EXPECT_FALSE(execute) << c.name;
        EXPECT_EQ(dialogs.journal, c.journal) << c.name;
        EXPECT_EQ(hook.State.ExceptionCount, c.count) << c.name;
        EXPECT_EQ(hook.State.SendReport, c.send) << c.name;
        // An edit error must not overwrite the previous address and text, or the next real fault
        // would be compared with the wrong one. The other rows replace both, even when the user
        // declines.
        const bool passedOver = QByteArray(c.name) == "edit error";
        EXPECT_EQ(
            hook.State.PreviousAddress, passedOver ? c.before.PreviousAddress : c.event.address)
            << c.name;
        EXPECT_EQ(hook.State.PreviousReportText,
            passedOver ? c.before.PreviousReportText : c.event.reportText)
            << c.name;
    }
}

TEST(CrashHook, EveryTextIsInTheSampleEditionsLanguages)
{
    ALBUMEN_REQUIRE_BUILT_EDITION();
    const QString file = editionDir + QStringLiteral("/albumen.lng");
    for (const char* language : {"English", "German", "Hebrew"})
        for (const char* key : {"MsgOutOfMemory", "MsgCEUpdateCheck", "MsgCESendLog",
                 "TxtCESendLog", "TxtCETransfer", "TxtCETransfer2", "MsgCEUpdateFound"}) {
            const QString text = LoadLngTextW(
                file, QLatin1String(language), QStringLiteral("ztdialog"), QLatin1String(key));
            // A failed lookup may show as an empty text or as one starting with "$ERROR", so both
            // count as missing.
            EXPECT_FALSE(text.isEmpty() || text.startsWith(QStringLiteral("$ERROR")))
                << language << " " << key;
            // The hook puts the program's title into these two, so a translation without the
            // placeholder would lose it.
            if (QByteArray(key) == "MsgCEUpdateCheck" || QByteArray(key) == "MsgCEUpdateFound") {
                EXPECT_TRUE(text.contains(QStringLiteral("%s"))) << language << " " << key;
            }
        }
    // The loop above would also pass if each language returned the same text; a German word proves
    // that the language is really used.
    EXPECT_TRUE(LoadLngTextW(
        file, QStringLiteral("German"), QStringLiteral("ztdialog"), QStringLiteral("TxtCESendLog"))
                    .contains(QStringLiteral("Fehlerbericht")));
}

TEST(CrashHook, SendingAndTheUpdateQuestionFollowOnlyASentReport)
{
    RecordedDialogs dialogs;
    dialogs.updateAvailable = true;
    TCrashHook hook;
    hook.Dialogs = dialogs.dialogs();
    runKinds(hook, eventOf("std::runtime_error", "one", 0x40));
    // The wait message has to be closed before the update is announced, so the order of the
    // entries matters here, not just their presence.
    EXPECT_EQ(dialogs.journal,
        (QStringList{"ask MsgCESendLog(%s) [TxtCESendLog(%s)] ticked=1",
            "wait TxtCETransfer(%s) TxtCETransfer2(%s)", "wait closed",
            "information MsgCEUpdateFound(Albumen)"}));

    dialogs.journal.clear();
    dialogs.ticked = 0;
    runKinds(hook, eventOf("std::runtime_error", "two", 0x50));
    EXPECT_EQ(dialogs.journal.size(), 1) << "unticked: no wait message, nothing sent";
    // Still 1 from the first run: the unticked report never reached cakSent, where the update
    // question is asked.
    EXPECT_EQ(dialogs.updateQuestions, 1);

    // A dialog that fails still leaves the previous values and the reporter quiet.
    hook.Dialogs.askSend = [](const QString&, const QString&, int&) -> int {
        throw std::runtime_error("no dialog");
    };
    bool execute = true;
    // This is the hook's third event, at a new address and with a new text, so it goes to askSend
    // and meets the exception. The hook lets it through, yet execute is already false and 0x60 is
    // already stored.
    EXPECT_THROW(hook.OnExceptionNotify(eventOf("X", "three", 0x60), cakShowDialog, execute),
        std::runtime_error);
    EXPECT_FALSE(execute);
    EXPECT_EQ(hook.State.PreviousAddress, quintptr(0x60));
}

// This function and the next throw the same type from different places, so their records must
// differ in address.
void throwHere()
{
    throw std::runtime_error("here");
}

void throwThere()
{
    throw std::runtime_error("there");
}

crash::CrashRecord recordOf(void (*thrower)())
{
    try {
        thrower();
    } catch (...) {
        // The record has to be made inside the handler, since std::current_exception() is null
        // outside it. The empty record below is returned only if the thrower did not throw.
        return crash::CrashReporter::RecordFor(
            std::current_exception(), crash::CrashKind::Exception);
    }
    return {};
}

TEST(CrashHook, TheThrowSiteTellsTwoFaultsApart)
{
    const crash::CrashRecord here1 = recordOf(throwHere);
    const crash::CrashRecord here2 = recordOf(throwHere);
    const crash::CrashRecord there = recordOf(throwThere);
    EXPECT_NE(here1.address, quintptr(0));
    EXPECT_EQ(here1.address, here2.address);
    EXPECT_NE(here1.address, there.address);

    // The same place twice: the second is a repetition, another place is asked about.
    RecordedDialogs dialogs;
    // Unticked, each run ends after the first dialog, so three events leave exactly three journal
    // entries.
    dialogs.ticked = 0;
    TCrashHook hook;
    hook.Dialogs = dialogs.dialogs();
    TCrashEvent first = CrashEventFor(here1);
    TCrashEvent second = CrashEventFor(here2);
    // The events get different texts so that only the address can make the second one a
    // repetition.
    second.reportText = QStringLiteral("another text");
    TCrashEvent third = CrashEventFor(there);
    third.reportText = QStringLiteral("a third text");
    runKinds(hook, first);
    runKinds(hook, second);
    runKinds(hook, third);
    ASSERT_EQ(dialogs.journal.size(), 3);
    EXPECT_TRUE(dialogs.journal[0].startsWith(QStringLiteral("ask")));
    EXPECT_TRUE(dialogs.journal[1].startsWith(QStringLiteral("error MsgCEUpdateCheck")));
    EXPECT_TRUE(dialogs.journal[2].startsWith(QStringLiteral("ask")));
}

// Files of a report in a folder of the test.
QStringList writeReportFiles(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList files;
    const char* const names[] = {"debug.log", "eurekalog.elf", "ini.log"};
    for (const char* name : names) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        // Each file begins with its own name, so no two are alike; debug.log comes to 22 + 3000 =
        // 3022 bytes.
        file.write(QByteArray("contents of ") + name + '\n' + QByteArray(3000, 'x'));
        files << file.fileName();
    }
    return files;
}

TEST(CrashReports, ThePackedReportReachesAnFtpServerByteForByte)
{
    ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
    LoopbackServers servers;
    ASSERT_EQ(servers.start(), QString());
    const QStringList files = writeReportFiles(servers.scratch() + QStringLiteral("/debug"));
    const QString zipFile = servers.scratch() + QStringLiteral("/report.zip");
    ASSERT_TRUE(PackCrashReport(files, zipFile));

    QProcess unzip;
    // The archive is read by the separate unzip program, so a packing error is not hidden by
    // reading it back with the same code. If the program cannot start, waitForFinished returns
    // false and the test stops here.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zipFile});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* name : {"debug.log", "eurekalog.elf", "ini.log"})
        EXPECT_TRUE(listing.contains(QLatin1String(name))) << listing.toStdString();

    TFtpServiceSettings service;
    service.Server = QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort());
    service.User = QString::fromLatin1(LoopbackServers::kUser);
    service.Password = QString::fromLatin1(LoopbackServers::kPassword);
    ASSERT_TRUE(UploadCrashReport(zipFile, service));
    QProcess cmp;
    // The upload keeps the local file name, so the server's copy is looked for as report.zip in
    // its root.
    cmp.start(QStringLiteral("cmp"), {zipFile, servers.root() + QStringLiteral("/report.zip")});
    ASSERT_TRUE(cmp.waitForFinished(10000));
    EXPECT_EQ(cmp.exitCode(), 0) << "the server's copy is byte-identical";

    // A server that keeps less than it was sent has not confirmed the report.
    ASSERT_EQ(servers.start({QStringLiteral("--drop-tail"), QStringLiteral("100")}), QString());
    // The port is read again because the restarted server need not have the same one.
    service.Server = QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort());
    EXPECT_FALSE(UploadCrashReport(zipFile, service));

    // No server: a failure, soon.
    service.Server = QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(UploadCrashReport(zipFile, service));
    // The limit is in milliseconds: the connect timeout plus ten seconds of slack for a slow
    // machine.
    EXPECT_LT(timer.elapsed(), kCrashReportConnectTimeout + 10000);
}

TEST(CrashReports, InProcessRoadPacksTheAttachmentsAndAsksAboutAnUpdateAfterASentReport)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QStringList files = writeReportFiles(temp.filePath(QStringLiteral("debug")));
    RecordedDialogs dialogs;
    dialogs.updateAvailable = true;
    TCrashHook hook;
    hook.Dialogs = dialogs.dialogs();
    QStringList sentEntries;
    bool answer = true;
    // The sender is set outside the hook and refers to locals of this test, so it has to be
    // removed before they go out of scope. It lists the archive during the call, and its return
    // value stands for the server's confirmation.
    SetCrashReportSender([&](const QString& zipFile) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zipFile});
        unzip.waitForFinished(10000);
        sentEntries = QString::fromUtf8(unzip.readAllStandardOutput())
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return answer;
    });
    const TCrashEvent event = eventOf("std::runtime_error", "one", 0x40);
    bool execute = true;
    // Has to come before SendCrashReport, because this call records in the hook's state that the
    // user agreed to send.
    hook.OnExceptionNotify(event, cakShowDialog, execute);
    EXPECT_TRUE(SendCrashReport(hook, event, files, TCrashReportRoad::InProcess));
    EXPECT_EQ(sentEntries, (QStringList{"debug.log", "eurekalog.elf", "ini.log"}));
    EXPECT_EQ(dialogs.journal.last(), QStringLiteral("information MsgCEUpdateFound(Albumen)"));

    // Not confirmed: the wait message goes, no update question.
    answer = false;
    dialogs.journal.clear();
    // A new address and text are needed: a repeat of the first event would be reported as a
    // repetition and not offered for sending.
    const TCrashEvent other = eventOf("std::runtime_error", "two", 0x50);
    hook.OnExceptionNotify(other, cakShowDialog, execute);
    EXPECT_FALSE(SendCrashReport(hook, other, files, TCrashReportRoad::InProcess));
    EXPECT_EQ(dialogs.journal.last(), QStringLiteral("wait closed"));
    // The one question comes from the confirmed report; the refused one added none.
    EXPECT_EQ(dialogs.updateQuestions, 1);
    SetCrashReportSender({});
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << "the in-process road leaves the debug folder alone";
}

} // namespace
} // namespace albumen::test
