/*
 * Decides what happens when an exception, a terminate or a fatal signal is reported.
 * HandleCrashRecord is the way in: a dying process only has its report files moved, any other
 * record becomes a TCrashEvent and goes to the process-wide TCrashHook for the question, then to
 * SendCrashReport, which calls the same hook again before and after sending. The answer travels
 * between these calls in State.SendReport, so the question has to come first. State also keeps the
 * last exception's address and text, by which a repeat is recognised.
 */
#include "shell/startup/CrashHook.h"

#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "ordering/OffGuiThread.h"
#include "shell/startup/CrashReports.h"
#include "shell/update/UpdateEntryPoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

namespace albumen {

namespace {

// Holds the replacement set by SetCrashReportSender. An empty function means none was set, and
// CrashReportSender then falls back to the upload.
TCrashReportSender& sender()
{
    static TCrashReportSender instance;
    return instance;
}

QString withTitle(const QString& pattern, const QString& title)
{
    // If Format throws on a translated pattern, the bare pattern is shown, so a bad translation
    // cannot take the message away.
    try {
        return Format(pattern, title);
    } catch (const std::exception&) {
        return pattern;
    }
}

// The last part of a qualified class name ("albumen::dbf::EDBEditError" -> "EDBEditError").
QString plainClassName(const QString& className)
{
    const qsizetype at = className.lastIndexOf(QLatin1String("::"));
    return at < 0 ? className : className.mid(at + 2);
}

} // namespace

// ---------------------------------------------------------------- events

QString CrashReportText(const QString& className, const QString& message)
{
    return className + QStringLiteral(": ") + message;
}

TCrashEvent CrashEventFor(const crash::CrashRecord& record)
{
    TCrashEvent event;
    event.className = record.className;
    event.message = record.message;
    event.address = record.address;
    event.reportText = CrashReportText(record.className, record.message);
    return event;
}

bool IsDatabaseEditError(const TCrashEvent& event)
{
    return plainClassName(event.className) == QLatin1String("EDBEditError");
}

bool IsOutOfMemory(const TCrashEvent& event)
{
    // Only the last name part counts, so std::bad_alloc matches here as bad_alloc. The DIB failure
    // is known by its exact message, whatever class carried it.
    const QString name = plainClassName(event.className);
    return name == QLatin1String("bad_alloc") || name == QLatin1String("bad_array_new_length")
        || name == QLatin1String("EOutOfMemory")
        || event.message == QLatin1String("Can't allocate the DIB handle");
}

// ---------------------------------------------------------------- dialogs

TCrashHookDialogs DefaultCrashHookDialogs()
{
    TCrashHookDialogs dialogs;
    dialogs.text = [](const QString& key) { return LanguageText(QStringLiteral("ztdialog"), key); };
    dialogs.title = [] { return ReadConfigValue(QStringLiteral("title")); };
    dialogs.showError = [](const QString& text) { MessageDlgW(text, mtError, mbOK); };
    dialogs.askSend = [](const QString& text, const QString& checkBox, int& mask) {
        return MessageDlgChecks(text, mtError, mbOK, mask, checkBox);
    };
    dialogs.showWait
        = [](const QString& caption, const QString& text) { ShowWaitMessage(caption, text); };
    dialogs.closeWait = [] { FreeProgressWindow(); };
    dialogs.isUpdateAvailable = IsUpdateAvailable;
    dialogs.showInformation = [](const QString& text) { MessageDlgW(text, mtInformation, mbOK); };
    return dialogs;
}

// ---------------------------------------------------------------- the hook

void TCrashHook::OnExceptionNotify(const TCrashEvent& event, int kind, bool& execute)
{
    switch (kind) {
    case cakShowDialog:
        if (IsDatabaseEditError(event)) {
            execute = false;
            return;
        }
        showDialog(event, execute);
        break;
    case cakSend:
        // Repeats the answer showDialog stored. The wait message opened here stays up until sent()
        // or SendCrashReport closes it.
        execute = State.SendReport;
        if (execute && Dialogs.showWait)
            Dialogs.showWait(Dialogs.text(QStringLiteral("TxtCETransfer")),
                Dialogs.text(QStringLiteral("TxtCETransfer2")));
        break;
    case cakSent:
        sent();
        break;
    default:
        break;
    }
}

void TCrashHook::showDialog(const TCrashEvent& event, bool& execute)
{
    // Counted before the test below: the first four exceptions since the state was reset may bring
    // the question, the fifth (5 > 4) and later ones get only a plain message. Out-of-memory
    // errors count too.
    ++State.ExceptionCount;
    // Cleared before any dialog runs, so one that throws, or a branch that asks nothing, leaves no
    // earlier yes behind for cakSend.
    State.SendReport = false;
    // On every way out, also when a dialog fails: the values of this exception are kept and
    // the reporter never shows a dialog of its own.
    struct Finally {
        TCrashHook& hook;
        const TCrashEvent& event;
        bool& execute;
        ~Finally()
        {
            // Stored only on leaving, since the comparisons below still need the values of the
            // exception before.
            hook.State.PreviousAddress = event.address;
            hook.State.PreviousReportText = event.reportText;
            execute = false;
        }
    } finally{*this, event, execute};

    // An unknown place (0) or an empty text repeats nothing.
    const bool sameAddress = event.address != 0 && event.address == State.PreviousAddress;
    // The text also catches a repeat whose address is unknown, such as a report read back from the
    // pending folder.
    const bool sameText
        = !event.reportText.isEmpty() && event.reportText == State.PreviousReportText;
    if (IsOutOfMemory(event)) {
        Dialogs.showError(Dialogs.text(QStringLiteral("MsgOutOfMemory")));
    } else if (State.ExceptionCount > 4 || sameAddress || sameText) {
        Dialogs.showError(
            withTitle(Dialogs.text(QStringLiteral("MsgCEUpdateCheck")), Dialogs.title()));
    } else {
        // Bit 0 goes in set and is read back after the dialog. OK with mask 1 sends; OK with mask
        // 0, or any other result, does not.
        int mask = 1;
        const int result = Dialogs.askSend(Dialogs.text(QStringLiteral("MsgCESendLog")),
            Dialogs.text(QStringLiteral("TxtCESendLog")), mask);
        State.SendReport = result == mrOk && (mask & 1) != 0;
    }
}

void TCrashHook::sent()
{
    if (Dialogs.closeWait)
        Dialogs.closeWait();
    if (!Dialogs.isUpdateAvailable)
        return;
    // The update server may be slow or away: the question runs beside the GUI thread, with
    // the update check's own time-out.
    const auto ask = Dialogs.isUpdateAvailable;
    bool available = false;
    try {
        available = RunWithoutFreezing([&ask] { return ask(); });
    } catch (...) {
        available = false;
    }
    if (available)
        Dialogs.showInformation(
            withTitle(Dialogs.text(QStringLiteral("MsgCEUpdateFound")), Dialogs.title()));
}

TCrashHook& CrashHook()
{
    static TCrashHook hook;
    return hook;
}

// ---------------------------------------------------------------- roads

void SetCrashReportSender(TCrashReportSender value)
{
    sender() = std::move(value);
}

TCrashReportSender CrashReportSender()
{
    if (sender())
        return sender();
    // The lambda picks the one-argument overload, which reads the configured service; the
    // overloaded name alone could not become a std::function.
    return [](const QString& zipFile) { return UploadCrashReport(zipFile); };
}

void HandleCrashRecord(const crash::CrashRecord& record, const QStringList& attachments)
{
    if (record.kind == crash::CrashKind::Terminate || record.kind == crash::CrashKind::Signal) {
        // Renames and copies only: the process is dying.
        MoveReportToPending(attachments, PendingReportsFolder());
        return;
    }
    // Without a window system there is nobody to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    TCrashHook& hook = CrashHook();
    // The question has to run before SendCrashReport, which sends only if State.SendReport is
    // true. The value left in execute is not used here.
    const TCrashEvent event = CrashEventFor(record);
    bool execute = true;
    hook.OnExceptionNotify(event, cakShowDialog, execute);
    SendCrashReport(hook, event, attachments, TCrashReportRoad::InProcess);
}

void InstallCrashHook()
{
    // The counter and the previous values start afresh before the handler can be called. Dialogs
    // is left alone, so replaced ones survive.
    CrashHook().State = TCrashHookState();
    crash::CrashReporter::SetExceptionNotifyHandler(HandleCrashRecord);
}

void UninstallCrashHook()
{
    crash::CrashReporter::SetExceptionNotifyHandler({});
    CrashHook().State.PreviousReportText.clear();
}

} // namespace albumen
