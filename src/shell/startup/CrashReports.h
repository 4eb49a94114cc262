#pragma once

// Crash reports as files: the pending-reports folder a fatal error leaves its report in,
// the one ZIP a report is sent as, and the upload to the edition's "crashreport" service.

#include "ordering/FtpSettings.h"
#include "shell/startup/CrashHook.h"

#include <QString>
#include <QStringList>

namespace albumen {

// `{_application}\crashreports`, expanded; empty while that folder is not registered.
QString PendingReportsFolder();

// Moves the files (copies where a rename cannot) into a new subfolder of `pendingRoot`;
// answers the subfolder, or an empty text when nothing could be kept.
QString MoveReportToPending(const QStringList& files, const QString& pendingRoot);

// The reports waiting in the folder, oldest first.
QStringList PendingReports(const QString& pendingRoot);

// What the hook is told of a pending report, from the crash log in its folder.
TCrashEvent PendingReportEvent(const QString& reportFolder);

// One ZIP of the files, each stored under its file name. False, with nothing left behind,
// when it cannot be written.
bool PackCrashReport(const QStringList& files, const QString& zipFile);

// A new name for a packed report in the folder.
QString NewCrashReportFile(const QString& folder);

// Time-outs of the crash report's upload: short, a dying program's user is waiting.
constexpr int kCrashReportConnectTimeout = 5000;
constexpr int kCrashReportReadTimeout = 10000;

// Sends the file to the service by FTP under its own name; true when the server then
// reports the same size. Failures are logged, never raised. Blocking: call it beside the
// GUI thread.
bool UploadCrashReport(const QString& zipFile, const TFtpServiceSettings& service);
// The edition's "crashreport" service.
bool UploadCrashReport(const QString& zipFile);

enum class TCrashReportRoad {
    InProcess, // the update question may follow a sent report
    Pending, // the next start: no update question
};

// After kind 0: kind 4 decides; when it sends, the files are packed and sent beside the GUI
// thread under the wait message, and a confirmed upload on the in-process road gets kind 5.
// True when a report was sent and confirmed.
bool SendCrashReport(
    TCrashHook& hook, const TCrashEvent& event, const QStringList& files, TCrashReportRoad road);

// Each pending report is offered once, with the hook's texts and rules (kind 0), then sent
// or dropped; its folder goes in both cases.
void OfferPendingCrashReports(TCrashHook& hook, const QString& pendingRoot);
void OfferPendingCrashReports();

} // namespace albumen
