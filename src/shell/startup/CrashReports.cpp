/*
 * Keeps the files of a crash report, packs them into a zip and uploads it by FTP. A report takes
 * one of two ways to SendCrashReport: straight from the running program, or through a folder of
 * its own under the pending root, written by MoveReportToPending and read at a later start by
 * OfferPendingCrashReports. Both depend on the hook's answer, so cakShowDialog must have run
 * before SendCrashReport. Failures of packing and sending are logged and end as false.
 */
#include "shell/startup/CrashReports.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CommonUtilities.h"
#include "ordering/OffGuiThread.h"
#include "platform/transfer/FtpClient.h"
#include "platform/transfer/TransferError.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <unistd.h>

namespace albumen {

namespace {

void logLine(const QString& text)
{
    DebugLog(QStringLiteral("CrashReport\t") + text);
}

QStringList filesOf(const QString& folder)
{
    QStringList files;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        files << entry.absoluteFilePath();
    return files;
}

} // namespace

QString PendingReportsFolder()
{
    // An empty answer turns the pending road off: MoveReportToPending and PendingReports both do
    // nothing for an empty root.
    const QString application = VirtualPathFolder(QStringLiteral("_application"));
    if (application.isEmpty())
        return {};
    return ExpandToNativePath(QStringLiteral("{_application}\\crashreports"));
}

QString MoveReportToPending(const QStringList& files, const QString& pendingRoot)
{
    if (pendingRoot.isEmpty() || files.isEmpty())
        return {};
    // Fixed-width parts from year to millisecond make the name order used by PendingReports the
    // order in time; the process id keeps two programs crashing at the same moment apart.
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString folder = pendingRoot + QLatin1Char('/') + stamp + QLatin1Char('-')
        + QString::number(qint64(::getpid()));
    if (!QDir().mkpath(folder))
        return {};
    int kept = 0;
    for (const QString& file : files) {
        const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        // Neither call overwrites an existing target, so of two files with the same name only the
        // first is kept. The copy helps where the original cannot be removed.
        if (QFile::rename(file, target) || QFile::copy(file, target))
            ++kept;
    }
    // An empty folder would come back at the next start as a report with nothing in it.
    if (kept == 0) {
        QDir(folder).removeRecursively();
        return {};
    }
    return folder;
}

QStringList PendingReports(const QString& pendingRoot)
{
    QStringList reports;
    if (pendingRoot.isEmpty())
        return reports;
    const QFileInfoList entries
        = QDir(pendingRoot)
              .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        reports << entry.absoluteFilePath();
    return reports;
}

TCrashEvent PendingReportEvent(const QString& reportFolder)
{
    TCrashEvent event;
    QFile log(reportFolder + QLatin1Char('/') + QLatin1String(crash::CrashLogFileName));
    // An unreadable log gives an empty event; its address 0 and empty text match no earlier
    // report, so the hook does not take it for a repeat.
    if (!log.open(QIODevice::ReadOnly))
        return event;
    // Only the head of the log: its backtrace may be long.
    const QStringList lines = QString::fromUtf8(log.read(64 * 1024)).split(QLatin1Char('\n'));
    // Cuts off the label, 7 characters for "Class: " and 9 for "Message: ". Stopping at the
    // backtrace keeps its lines from overwriting these values.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Class: ")))
            event.className = line.mid(7).trimmed();
        else if (line.startsWith(QLatin1String("Message: ")))
            event.message = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("Backtrace:")))
            break;
    }
    event.reportText = CrashReportText(event.className, event.message);
    return event;
}

bool PackCrashReport(const QStringList& files, const QString& zipFile)
{
    try {
        zip::ZipArchiveWriter writer(zipFile);
        for (const QString& file : files)
            if (QFileInfo(file).isFile())
                writer.addFile(file, QFileInfo(file).fileName(),
                    zip::compressionForName(QFileInfo(file).fileName()));
        // Closed inside the try, so a failure while finishing the archive also counts as failed
        // packing and the partial file is removed below.
        writer.close();
        return true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("packing failed: ") + QString::fromUtf8(e.what()));
    }
    QFile::remove(zipFile);
    return false;
}

QString NewCrashReportFile(const QString& folder)
{
    return folder + QStringLiteral("/crashreport-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-"))
        + NewUniqueId().left(8) + QStringLiteral(".zip");
}

bool UploadCrashReport(const QString& zipFile, const TFtpServiceSettings& service)
{
    if (service.Server.isEmpty()) {
        logLine(QStringLiteral("no crash report service is configured"));
        return false;
    }
    try {
        QFile source(zipFile);
        if (!source.open(QIODevice::ReadOnly)) {
            logLine(QStringLiteral("cannot read ") + zipFile);
            return false;
        }
        const QString remoteName = QFileInfo(zipFile).fileName();
        transfer::FtpClient client(
            MakeFtpSettings(service, kCrashReportConnectTimeout, kCrashReportReadTimeout));
        client.connect();
        if (!service.RemoteDir.isEmpty())
            client.changeDirectory(service.RemoteDir);
        client.upload(source, remoteName, transfer::UploadMode::Replace);
        // Asked after the upload, as proof that the whole file arrived: 4096 bytes held of 5000
        // gives false, though no call failed.
        const qint64 received = client.size(remoteName);
        client.disconnect();
        if (received != source.size()) {
            logLine(
                QStringLiteral("the server holds %1 of %2 bytes").arg(received).arg(source.size()));
            return false;
        }
        logLine(QStringLiteral("sent ") + remoteName);
        return true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("sending failed: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

bool UploadCrashReport(const QString& zipFile)
{
    return UploadCrashReport(zipFile, ReadFtpService(QStringLiteral("crashreport")));
}

bool SendCrashReport(
    TCrashHook& hook, const TCrashEvent& event, const QStringList& files, TCrashReportRoad road)
{
    bool execute = false;
    hook.OnExceptionNotify(event, cakSend, execute);
    if (!execute)
        return false;
    // Both outlive the try block, so the cleanup below still knows after an exception which
    // archive to remove.
    bool confirmed = false;
    QString zipFile;
    try {
        QString folder = VirtualPathFolder(QStringLiteral("wtmp")).isEmpty()
            ? UserTempRoot()
            : ExpandToNativePath(QStringLiteral("{wtmp}"));
        // Thrown to reach the shared ending: the failure is logged and the wait message that
        // cakSend opened is closed.
        if (folder.isEmpty())
            throw std::runtime_error("no private temporary folder");
        zipFile = NewCrashReportFile(folder);
        if (PackCrashReport(files, zipFile)) {
            const TCrashReportSender send = CrashReportSender();
            confirmed = RunWithoutFreezing([&send, &zipFile] { return send(zipFile); });
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("sending failed: ") + QString::fromUtf8(e.what()));
    }
    // Only the archive goes, sent or not; the report's own files are left to the caller.
    if (!zipFile.isEmpty())
        QFile::remove(zipFile);
    // The cakSent step closes the wait message itself before asking for an update. After a failure
    // or on the pending road that step is not run, so the message is closed here.
    if (confirmed && road == TCrashReportRoad::InProcess) {
        hook.OnExceptionNotify(event, cakSent, execute);
    } else if (hook.Dialogs.closeWait) {
        hook.Dialogs.closeWait();
    }
    return confirmed;
}

void OfferPendingCrashReports(TCrashHook& hook, const QString& pendingRoot)
{
    for (const QString& folder : PendingReports(pendingRoot)) {
        const TCrashEvent event = PendingReportEvent(folder);
        // Each report has its own try, so one that fails does not keep the later ones from being
        // offered.
        try {
            bool execute = true;
            hook.OnExceptionNotify(event, cakShowDialog, execute);
            SendCrashReport(hook, event, filesOf(folder), TCrashReportRoad::Pending);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("pending report: ") + QString::fromUtf8(e.what()));
        }
        // Offered once: sent or not, it goes.
        QDir(folder).removeRecursively();
    }
}

void OfferPendingCrashReports()
{
    OfferPendingCrashReports(CrashHook(), PendingReportsFolder());
}

} // namespace albumen
