/*
 * Tests the update check from its reply parser up to the whole start-up window. The UpdateReply
 * tests call the parsing functions alone, while the others run on UpdateFixture, where answers and
 * settings must be in place before the window is built or the check runs. The check is driven
 * directly through RunCheck, after RemoveIdleHandler, or left to the window itself inside exec.
 * Results are read from the recorded messages, the modal result, the files under userdata and the
 * server's request log.
 */
#include "UpdateFixture.h"

#include "SilentListener.h"
#include "shell/update/UpdateEntryPoints.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace albumen::test {
namespace {

// A reply is the version, a semicolon and a file name. With nothing after the semicolon the name
// falls back to update.exe, so "3.1.2;" gives update.exe twice. LocalName keeps what follows the
// last slash or backslash, so "../../x" becomes "x"; a last part of "." or ".." leaves it empty
// without failing the reply. A failed reply leaves the three texts empty.
TEST(UpdateReply, ProgramCheckRepliesAreReadSafely)
{
    struct Case {
        const char* reply;
        bool failed;
        const char* version;
        const char* remote;
        const char* local;
    };
    const Case cases[] = {
        {"3.1.2;", false, "3.1.2", "update.exe", "update.exe"},
        {"3.1.3;setup-3.1.3.bin\r\n", false, "3.1.3", "setup-3.1.3.bin", "setup-3.1.3.bin"},
        {"error", true, "", "", ""},
        {"ERROR;x", true, "", "", ""},
        // The server's name is a path on the server, never one here.
        {"3.1.3;../../x", false, "3.1.3", "../../x", "x"},
        {"3.1.3;..\\..\\x.bin", false, "3.1.3", "..\\..\\x.bin", "x.bin"},
        {"3.1.3;sub/..", false, "3.1.3", "sub/..", ""},
        {"3.1.3;.", false, "3.1.3", ".", ""},
        // A captive portal or an error page is no version.
        {"<html><body>Please log in</body></html>", true, "", "", ""},
        {"", true, "", "", ""},
    };
    for (const Case& c : cases) {
        const TProgramCheckReply reply = ParseProgramCheckReply(QByteArray(c.reply));
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(reply.Failed, c.failed);
        EXPECT_EQ(reply.Version, QString::fromLatin1(c.version));
        EXPECT_EQ(reply.RemoteFile, QString::fromLatin1(c.remote));
        EXPECT_EQ(reply.LocalName, QString::fromLatin1(c.local));
    }
}

TEST(UpdateReply, OnlyARealPriceListIsAccepted)
{
    EXPECT_TRUE(IsAcceptablePriceList(MakePriceList(QStringLiteral("8"))));
    // A line break after the enciphered text does not spoil the list.
    EXPECT_TRUE(IsAcceptablePriceList(MakePriceList(QStringLiteral("8")) + "\r\n"));
    EXPECT_FALSE(IsAcceptablePriceList("<html><body>Sign in to the hotspot</body></html>"));
    // Deciphers with the right key but names no country and no version, so being readable is not
    // enough.
    EXPECT_FALSE(IsAcceptablePriceList(PC1Encrypt("[country]\r\ncount=0\r\n", SettingsKey)));
    EXPECT_FALSE(IsAcceptablePriceList(QByteArray()));
    // One byte above the limit.
    EXPECT_FALSE(IsAcceptablePriceList(QByteArray(kMaximumPriceListSize + 1, 'a')));
}

// The program check as Help > Update runs it, against the stand-in server.
TEST_F(UpdateFixture, ProgramCheckFindsAnUpdateOnlyWhenTheVersionDiffers)
{
    startServer();
    // With the price lists off, a run sends the program check alone, which is why three cases make
    // exactly three requests below.
    setConfig("update", "priceupdate", "0");
    struct Case {
        const char* reply;
        const char* message;
        bool found;
        const char* file;
    };
    const Case cases[] = {
        {"3.1.2;", "MsgNoUpgrade", false, ""},
        {"3.1.3;", "MsgUpgrade", true, "update.exe"},
        {"error", "MsgUpgradeError", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server.setAnswers({{QStringLiteral("check"), Answer(QString::fromLatin1(c.reply))}});
        // The fixture's list keeps growing until it is cleared, and the comparison below expects
        // this case's message alone.
        messages.clear();
        TfrmUpdate window;
        window.RemoveIdleHandler();
        window.RunCheck(TUpdateCheckSource::Command);
        // answerYes is still false, so the question MsgUpgrade gets No: no download starts and the
        // modal result stays 0.
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(window.ProgramUpdateFound(), c.found);
        if (c.found) {
            EXPECT_EQ(window.UpdateFile(), QString::fromLatin1(c.file));
        }
        // A failed check offers the update button again; every way out re-enables.
        EXPECT_EQ(window.btUpdate->isVisibleTo(&window), true);
        EXPECT_TRUE(window.isEnabled());
        EXPECT_TRUE(window.btStart->isEnabled());
        EXPECT_EQ(window.ModalResult(), 0);
    }
    // The log covers the whole life of the server; setting new answers does not empty it.
    const QStringList requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    // The two %s of the check link are filled in order with the application and the installed
    // version.
    EXPECT_EQ(requests.front(), QStringLiteral("/check?app=Albumen&version=3.1.2"));
}

// IsUpdateAvailable has only true and false to answer with, so a failure looks like "no update".
// The row with status 500 carries a reply that would count as an update, which shows that the
// status is looked at too.
TEST_F(UpdateFixture, TheSilentCheckAnswersWithoutAWord)
{
    startServer();
    struct Case {
        const char* reply;
        int status;
        bool available;
    };
    const Case cases[] = {{"3.1.3;", 200, true}, {"3.1.2;", 200, false}, {"error", 200, false},
        {"3.1.3;", 500, false}, {"<html>Sign in</html>", 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server.setAnswers(
            {{QStringLiteral("check"), Answer(QString::fromLatin1(c.reply), c.status)}});
        EXPECT_EQ(IsUpdateAvailable(), c.available);
    }
    // The first value is the time-out in milliseconds; 800 keeps the wait for the listener that
    // never answers short.
    SetUpdateTimings({800, 0});
    SilentListener silent;
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
    EXPECT_FALSE(IsUpdateAvailable());
    // Covers all six calls, the five rows and the time-out.
    EXPECT_TRUE(messages.isEmpty());
}

// The lists in data play the installed ones. A newer list goes to userdata under the same name and
// leaves the installed copy as it was; "NoUpdate" writes nothing. Storing a list ends the window
// with 6, and this run shows no message.
TEST_F(UpdateFixture, OnlyTheChangedPriceListIsWrittenAndTheStartGoesOn)
{
    startServer();
    const QByteArray old12 = MakePriceList(QStringLiteral("1"));
    WriteBytes(path("data/prices12.dat"), old12);
    WriteBytes(path("data/prices13.dat"), MakePriceList(QStringLiteral("1")));
    const QByteArray new12 = MakePriceList(QStringLiteral("2"));
    // The enciphered bytes travel in a JSON string, one Latin-1 character for each byte.
    server.setAnswers({{QStringLiteral("check"), Answer(QStringLiteral("3.1.2;"))},
        {QStringLiteral("12"), Answer(QString::fromLatin1(new12))},
        {QStringLiteral("13"), Answer(QStringLiteral("NoUpdate"))}});

    TfrmUpdate window;
    window.RemoveIdleHandler();
    window.RunCheck(TUpdateCheckSource::Button);

    EXPECT_EQ(window.ModalResult(), 6);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
    EXPECT_EQ(ReadBytes(path("userdata/prices12.dat")), new12);
    EXPECT_FALSE(QFileInfo::exists(path("userdata/prices13.dat")));
    EXPECT_EQ(ReadBytes(path("data/prices12.dat")), old12);

    // The request names the list the user has now by its MD5, as md5sum computes it.
    QProcess md5sum;
    // An outside tool computes the digest, so a mistake in the program's own MD5 cannot confirm
    // itself.
    md5sum.start(QStringLiteral("md5sum"), {path("data/prices12.dat")});
    ASSERT_TRUE(md5sum.waitForFinished(5000));
    // md5sum prints the digest, spaces and the path; the part before the first space is the
    // digest.
    const QString digest = QString::fromLatin1(md5sum.readAllStandardOutput()).section(u' ', 0, 0);
    ASSERT_EQ(digest.size(), 32);
    const QStringList requests = server.requests();
    // The program check comes first, then one request for each product in the order of the
    // productlist setting, "12;13".
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1],
        QStringLiteral("/prices?edition=test&productid=12&pricelistversion=2&version=") + digest);
    EXPECT_TRUE(requests[2].startsWith(QStringLiteral("/prices?edition=test&productid=13&")));
}

// Product 12 has a list in userdata and product 13 has none, so each answer is tried both against
// replacing a file and against creating one. The refusal is not reported as an error: the program
// check succeeded, and its MsgNoUpgrade is the only message.
TEST_F(UpdateFixture, AnswersThatAreNoPriceListLeaveTheListsAlone)
{
    startServer();
    const QByteArray mine = MakePriceList(QStringLiteral("5"));
    WriteBytes(path("userdata/prices12.dat"), mine);
    struct Case {
        const char* name;
        QJsonObject answer;
    };
    // Apart from the HTML page, the rows carry a valid list of another version, so only the status
    // or the cut transfer can be the reason for refusing it.
    const Case cases[] = {
        {"an HTML page", Answer(QStringLiteral("<html><body>Hotspot login</body></html>"))},
        {"HTTP 500", Answer(QString::fromLatin1(MakePriceList(QStringLiteral("6"))), 500)},
        {"a cut body", Answer(QString::fromLatin1(MakePriceList(QStringLiteral("6"))), 200, true)},
        {"a redirect", Answer(QString::fromLatin1(MakePriceList(QStringLiteral("6"))), 302)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        server.setAnswers({{QStringLiteral("check"), Answer(QStringLiteral("3.1.2;"))},
            {QStringLiteral("12"), c.answer}, {QStringLiteral("13"), c.answer}});
        TfrmUpdate window;
        window.RemoveIdleHandler();
        window.RunCheck(TUpdateCheckSource::Command);
        EXPECT_EQ(window.ModalResult(), 0);
        EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNoUpgrade")});
        EXPECT_EQ(ReadBytes(path("userdata/prices12.dat")), mine);
        EXPECT_FALSE(QFileInfo::exists(path("userdata/prices13.dat")));
    }
}

TEST_F(UpdateFixture, NewListsAreStoredBeforeTheProgramUpdateIsOffered)
{
    startServer();
    const QByteArray new13 = MakePriceList(QStringLiteral("9"));
    server.setAnswers({{QStringLiteral("check"), Answer(QStringLiteral("3.2.0;setup.bin"))},
        {QStringLiteral("13"), Answer(QString::fromLatin1(new13))}});
    bool storedWhenAsked = false;
    // The hook runs while RunCheck waits for the answer, so the file is read at the very moment of
    // the question. If the question never came, the flag would stay false and the test would fail.
    onMessage = [&](const QString& key) {
        if (key == QLatin1String("MsgUpgrade"))
            storedWhenAsked = ReadBytes(path("userdata/prices13.dat")) == new13;
    };
    TfrmUpdate window;
    window.RemoveIdleHandler();
    window.RunCheck(TUpdateCheckSource::Command);
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgUpgrade")});
    EXPECT_TRUE(storedWhenAsked);
    // The update was declined, yet the result is 6 because a price list was stored.
    EXPECT_EQ(window.ModalResult(), 6);
}

TEST_F(UpdateFixture, ASilentServerEndsInAnErrorWhileTheWindowKeepsPainting)
{
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
    SetUpdateTimings({1500, 30});
    // The timer lives in the thread that calls RunCheck, so it can tick only if the check keeps
    // the event loop turning. About 30 ticks fit into 1.5 s; asking for more than 5 leaves room
    // for a busy machine.
    int ticks = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    painter.start(50);
    TfrmUpdate window;
    window.RemoveIdleHandler();
    QElapsedTimer clock;
    clock.start();
    window.RunCheck(TUpdateCheckSource::Button);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgUpgradeError")});
    // 100 ms below the time-out, so a timer firing a little early passes while a check that gives
    // up at once does not.
    EXPECT_GE(elapsed, 1400);
    EXPECT_LT(elapsed, 15000); // a time-out of 1.5 s, not the 30 s of the default
    // The event loop ran all along: about one tick per 50 ms where the machine is idle, and
    // never a single late one (a held loop fires a timer once when it is free again).
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(window.btUpdate->isVisibleTo(&window));
    EXPECT_TRUE(window.btStart->isEnabled());
}

// The constructor alone decides here, as neither window is shown. With the automatic check on but
// no connection, both buttons are offered at once; with a connection the update button is hidden
// and Start waits for the check. isVisibleTo tells whether a button would appear if its window
// were shown, where isVisible would be false for both.
TEST_F(UpdateFixture, OfflineTheWelcomeWindowOffersTheUpdateButton)
{
    setConfig("update", "autoupdate", "1");
    online = false;
    TfrmUpdate offline;
    EXPECT_TRUE(offline.btUpdate->isVisibleTo(&offline));
    EXPECT_TRUE(offline.btStart->isEnabled());
    // The fixture's online test reads this member at each call, so the next window sees the
    // change.
    online = true;
    TfrmUpdate connected;
    EXPECT_FALSE(connected.btUpdate->isVisibleTo(&connected));
    EXPECT_FALSE(connected.btStart->isEnabled());
}

TEST_F(UpdateFixture, TheAutomaticCheckRunsOnceAndKeepsStartDisabledUntilItEnds)
{
    startServer();
    setConfig("update", "autoupdate", "1");
    SetUpdateTimings({3000, 300});
    server.setAnswers({{QStringLiteral("check"), Answer(QStringLiteral("3.1.2;"))}});
    TfrmUpdate window;
    QList<bool> startEnabledWhileRunning;
    bool sawCheck = false;
    QTimer probe;
    // Looks at the window every 20 ms from inside exec. While the check runs it notes the state of
    // Start; the first time it finds the check over, it clicks Start, which ends exec with 1.
    // sawCheck keeps that to one click.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (window.CheckRunning())
            startEnabledWhileRunning << window.btStart->isEnabled();
        else if (window.CheckStarted() && !sawCheck) {
            sawCheck = true;
            EXPECT_TRUE(window.btStart->isEnabled());
            window.btStart->click();
        }
    });
    probe.start(20);
    // A way out if the check never ends: exec then returns 99 and the test fails instead of
    // hanging.
    QTimer::singleShot(10000, &window, [&] { window.done(99); });
    const int result = window.exec();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(window.CheckStarted());
    // Without at least one sample the next expectation would pass without having tested anything.
    EXPECT_FALSE(startEnabledWhileRunning.isEmpty());
    EXPECT_FALSE(startEnabledWhileRunning.contains(true));
    // Nothing found and the edition checks by itself: no message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
    // One program check and one request for each of the two products; a second automatic run would
    // add to these.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(UpdateFixture, EscInTheWelcomeWindowEndsTheProgram)
{
    TfrmUpdate window;
    // A timer of 0 ms fires once exec has started its event loop, so the key reaches a window that
    // is already running modally.
    QTimer::singleShot(0, &window, [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &esc);
    });
    // Both Esc and closing the window answer 2, which a caller can tell from the 1 of the Start
    // button.
    EXPECT_EQ(window.exec(), 2);
    TfrmUpdate closed;
    QTimer::singleShot(0, &closed, [&] { closed.close(); });
    EXPECT_EQ(closed.exec(), 2);
}

TEST_F(UpdateFixture, TheWelcomeTextTakesItsHeadingFromTheAngleBrackets)
{
    struct Case {
        const char* text;
        const char* heading;
        const char* body;
        int moved; // pixels labInfo moved up
    };
    // The row with a heading has to stay first: it records the normal position of labInfo in top,
    // and the other rows are measured against it. Without a heading, missing or empty, labInfo
    // sits 13 pixels higher.
    const Case cases[] = {
        {"<Willkommen \u00e4>Text \u00fc\r\nmore", "Willkommen \u00e4", "Text \u00fc\r\nmore", 0},
        {"No heading here", "", "No heading here", 13},
        {"<>Only the body", "", "Only the body", 13},
    };
    int top = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // The file is written as UTF-16 with its byte order mark FF FE, two bytes for each unit of
        // the string. It must exist before the window is built, because the labels are checked
        // straight after construction.
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        WriteBytes(path("data/lang/English/welcome.txt"), bytes);
        TfrmUpdate window;
        EXPECT_EQ(window.labInfo2->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(window.labInfo->text(), QString::fromUtf8(c.body));
        if (c.moved == 0) {
            top = window.labInfo->y();
        } else {
            EXPECT_EQ(window.labInfo->y(), top - c.moved);
        }
    }
}

TEST_F(UpdateFixture, TheStartUpWindowStoresItsStartupChoiceAndAnswersItsResult)
{
    QTimer starter;
    // ExecuteStartupUpdate makes its own window and returns only when that is closed, so the timer
    // looks for the active modal window and clicks Start in it. It stops first so that no second
    // click follows.
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (auto* window = qobject_cast<TfrmUpdate*>(QApplication::activeModalWidget())) {
            starter.stop();
            window->btStart->click();
        }
    });
    starter.start(20);
    EXPECT_EQ(ExecuteStartupUpdate(), 1);
    // The choice is written to the user's settings as "1" by the time the call returns.
    EXPECT_EQ(ReadUserIniString(QStringLiteral("settings"), QStringLiteral("updateassistant")),
        QStringLiteral("1"));
}

} // namespace
} // namespace albumen::test
