#pragma once

// The program's hook into the crash reporter: it replaces the reporter's questions with
// translated ones (language section "ztdialog"), decides whether a report is sent, and
// offers a program update after a sent one.
//
// The reporter reaches it on three roads. An exception that reached the event loop runs
// the whole hook in the process: the question (kind 0), the sending under a wait message
// (kind 4) and, after a confirmed upload, the update question (kind 5). A terminate or a
// fatal signal leaves a dying process that can show nothing and reach no network: the hook
// only moves the report's files into the pending-reports folder, and the next start asks
// the question for them (CrashReports.h).

#include "platform/crash/CrashReporter.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace albumen {

enum TCrashActionKind : int {
    cakShowDialog = 0, // the reporter is about to show its exception dialog
    cakSend = 4, // the reporter is about to send the report
    cakSent = 5, // the report has been sent
};

// What the hook is told of one exception.
struct TCrashEvent {
    QString className;
    QString message;
    quintptr address = 0; // the throw site; 0 unknown
    QString reportText;
};
TCrashEvent CrashEventFor(const crash::CrashRecord& record);
// The report text two reports are compared by: what failed and where, without the time.
QString CrashReportText(const QString& className, const QString& message);

// The dBASE layer's edit error, passed over silently.
bool IsDatabaseEditError(const TCrashEvent& event);
// std::bad_alloc (also the bitmap layer's failed allocation) or the DIB text.
bool IsOutOfMemory(const TCrashEvent& event);

// How the hook talks to the user; the defaults are the translated dialogs.
struct TCrashHookDialogs {
    std::function<QString(const QString& key)> text; // section "ztdialog"
    std::function<QString()> title; // the application title
    std::function<void(const QString& text)> showError; // error dialog with OK
    // "MsgCESendLog": error dialog with OK and one check box; answers the modal result and
    // the ticked boxes in `mask` (bit 0 the first).
    std::function<int(const QString& text, const QString& checkBox, int& mask)> askSend;
    std::function<void(const QString& caption, const QString& text)> showWait;
    std::function<void()> closeWait;
    // Asks the update server (IsUpdateAvailable); empty asks nothing.
    std::function<bool()> isUpdateAvailable;
    std::function<void(const QString& text)> showInformation;
};
TCrashHookDialogs DefaultCrashHookDialogs();

// The hook's state, one set per process.
struct TCrashHookState {
    int ExceptionCount = 0;
    bool SendReport = false;
    quintptr PreviousAddress = 0;
    QString PreviousReportText;
};

class TCrashHook {
public:
    TCrashHookState State;
    TCrashHookDialogs Dialogs = DefaultCrashHookDialogs();

    void OnExceptionNotify(const TCrashEvent& event, int kind, bool& execute);

private:
    void showDialog(const TCrashEvent& event, bool& execute);
    void sent();
};

// The process's hook.
TCrashHook& CrashHook();

// Sends a packed report; true when the service confirmed it. Tests replace it.
using TCrashReportSender = std::function<bool(const QString& zipFile)>;
void SetCrashReportSender(TCrashReportSender sender);
TCrashReportSender CrashReportSender();

// The notify handler of the crash reporter: the in-process road runs the kinds 0, 4 and 5
// (packing and sending in between); a terminate or fatal signal moves the report to the
// pending folder.
void HandleCrashRecord(const crash::CrashRecord& record, const QStringList& attachments);

// Installs HandleCrashRecord as the crash reporter's notify handler (the hook's set-up at
// the start of the program) and resets the state.
void InstallCrashHook();
void UninstallCrashHook();

} // namespace albumen
