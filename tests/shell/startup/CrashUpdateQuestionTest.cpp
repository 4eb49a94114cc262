/*
 * Runs the hook's last step, after a report was sent, with the real update check behind it. The
 * dialogs are replaced by callbacks that collect what is shown, and a loopback server gives the
 * replies. Only a newer version may add a message after the wait dialog closes; an equal version,
 * an error reply or an absent server adds nothing.
 */
#include "shell/startup/CrashHook.h"

#include <QThread>

#include "LoopbackServers.h"
#include "update/UpdateFixture.h"

namespace albumen::test {
namespace {

// After a sent report the hook asks the real update check, against the stand-in update
// server on loopback, and tells of a newer version in the edition's own words.
TEST_F(UpdateFixture, ASentCrashReportTellsOfANewerVersion)
{
    startServer();
    setConfig("update", "priceupdate", "0");
    // The request names version 3.1.2, so a reply of 3.1.3 is newer and is told, while 3.1.2 is
    // not.
    const struct {
        const char* reply;
        bool told;
    } cases[] = {{"3.1.3;update.exe", true}, {"3.1.2;", false}, {"error", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server.setAnswers({{QStringLiteral("check"), Answer(QString::fromLatin1(c.reply))}});
        QStringList shown;
        TCrashHook hook;
        hook.Dialogs.showWait = [](const QString&, const QString&) {};
        hook.Dialogs.closeWait = [&shown] { shown << QStringLiteral("wait closed"); };
        hook.Dialogs.showInformation = [&shown](const QString& text) { shown << text; };
        // Set by hand because cakShowDialog, which normally records the user's consent, is not run
        // here.
        hook.State.SendReport = true;
        bool execute = true;
        hook.OnExceptionNotify(TCrashEvent(), cakSent, execute);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), QStringLiteral("wait closed"));
        if (c.told) {
            ASSERT_EQ(shown.size(), 2);
            EXPECT_TRUE(shown[1].startsWith(QStringLiteral("A newer version of Albumen Test")))
                << shown[1].toStdString();
        } else {
            EXPECT_EQ(shown.size(), 1);
        }
    }
    // One request for each of the three replies, so no case is answered from an earlier result.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().front(), QStringLiteral("/check?app=Albumen&version=3.1.2"));
}

TEST_F(UpdateFixture, WithoutAnUpdateServerASentReportEndsQuietly)
{
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort()));
    QStringList shown;
    TCrashHook hook;
    hook.Dialogs.closeWait = [] {};
    hook.Dialogs.showInformation = [&shown](const QString& text) { shown << text; };
    bool execute = true;
    hook.OnExceptionNotify(TCrashEvent(), cakSent, execute);
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace
} // namespace albumen::test
