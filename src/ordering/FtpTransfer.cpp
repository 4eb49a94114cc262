/*
 * Downloads one file over FTP on a worker thread and replaces the local file only after the whole
 * of it has come in. The base class calls Attempt, which connects, asks for the size, receives
 * into a temporary file, compares the byte counts and commits. During the download the client
 * calls FtpWork, which turns the byte count and the size stored by Attempt into percent and time
 * left. Failures leave Attempt as exceptions, which Execute catches.
 */
#include "ordering/FtpTransfer.h"

#include "platform/files/SafeFileWriter.h"

namespace albumen {

using transfer::TransferError;

QString PartFileName(const QString& localFile)
{
    return localFile + QStringLiteral(".part");
}

TFtpDownloadThread::TFtpDownloadThread(const TFtpServiceSettings& service,
    const QString& remoteFile, const QString& localFile, TFtpDownloadSync* sync,
    const TTransferTimings& timings, QObject* parent)
    : TFtpTransferThread(service, sync, timings, parent),
      m_folder(service.RemoteDir),
      m_remoteFile(remoteFile),
      m_localFile(localFile)
{
    m_ftp->setProgressHandler(
        [this](transfer::TransferDirection mode, qint64 count) { FtpWork(mode, count); });
}

TFtpDownloadThread::~TFtpDownloadThread()
{
    StopAndWait();
}

void TFtpDownloadThread::Attempt(int attempt)
{
    ConnectAttempt(attempt);
    if (!m_folder.isEmpty())
        m_ftp->changeDirectory(m_folder);
    const qint64 remoteSize = m_ftp->size(m_remoteFile);
    // Stored before the download starts, because FtpWork reports nothing until the size is above
    // zero.
    m_remoteSize = remoteSize;

    // The download goes into a temporary file beside the target; whatever ends this attempt
    // before the commit, the temporary file goes and the old target stays.
    SafeFileWriter part(m_localFile);
    if (!part.open())
        throw TransferError(TransferError::Kind::Failed,
            QStringLiteral("cannot write %1: %2").arg(m_localFile, part.errorString()));
    m_ftp->download(m_remoteFile, part.device());
    const qint64 received = part.device().size();
    // A negative size is taken as not known and leaves the check out; an empty file of size 0 is
    // still checked.
    if (remoteSize >= 0 && received != remoteSize)
        throw TransferError(TransferError::Kind::Failed,
            QStringLiteral("incomplete download of %1: %2 of %3 bytes")
                .arg(m_remoteFile)
                .arg(received)
                .arg(remoteSize));

    // The full bar stays in view a moment; a cancel in that moment still keeps the
    // old target.
    if (Status() != tsRunning || !Pause(m_timings.DownloadSettleMs))
        return;
    if (!part.commit())
        throw TransferError(TransferError::Kind::Failed,
            QStringLiteral("cannot write %1: %2").arg(m_localFile, part.errorString()));
    // Set only after the commit: Execute makes no further attempt once the status is done.
    SetStatus(tsDone);
}

void TFtpDownloadThread::FtpWork(transfer::TransferDirection mode, qint64 count)
{
    const qint64 remoteSize = m_remoteSize.load();
    if (mode != transfer::TransferDirection::Reading || count <= 0 || remoteSize <= 0)
        return;
    // With 250 of 1000 bytes after 2000 ms this gives 25 percent and 2000 * 750 / 250 / 1000 = 6
    // seconds left, assuming the average speed since the attempt began.
    const double percent = static_cast<double>(count) / static_cast<double>(remoteSize) * 100.0;
    const double remaining = static_cast<double>(m_startTick.elapsed())
        * static_cast<double>(remoteSize - count) / static_cast<double>(count) / 1000.0;
    Report(percent, remaining);
}

std::unique_ptr<TFtpDownloadThread> PrepareTransfer(const QString& section,
    const QString& remoteFile, const QString& localFile, TFtpDownloadSync* sync,
    const TTransferTimings& timings)
{
    return std::make_unique<TFtpDownloadThread>(
        ReadFtpService(section), remoteFile, localFile, sync, timings);
}

} // namespace albumen
