#include "ordering/FtpTransfer.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace albumen {

namespace {

using transfer::TransferError;

// rename() replaces the target in one step on POSIX systems: readers see either the
// old file or the new one, never a mix or nothing.
void replaceFile(const QString& source, const QString& target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData())
        != 0)
        throw TransferError(TransferError::Kind::Failed,
            QStringLiteral("cannot replace %1: %2")
                .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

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
    m_remoteSize = remoteSize;

    const QString partName = PartFileName(m_localFile);
    // Whatever ends this attempt, no partial file stays behind.
    struct PartRemover {
        QString name;
        ~PartRemover() { QFile::remove(name); }
    } const removePart{partName};
    QFile part(partName);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TransferError(TransferError::Kind::Failed,
            QStringLiteral("cannot write %1: %2").arg(partName, part.errorString()));
    m_ftp->download(m_remoteFile, part);
    if (!part.flush())
        throw TransferError(TransferError::Kind::Failed,
            QStringLiteral("cannot write %1: %2").arg(partName, part.errorString()));
    const qint64 received = part.size();
    part.close();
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
    replaceFile(partName, m_localFile);
    SetStatus(tsDone);
}

void TFtpDownloadThread::FtpWork(transfer::TransferDirection mode, qint64 count)
{
    const qint64 remoteSize = m_remoteSize.load();
    if (mode != transfer::TransferDirection::Reading || count <= 0 || remoteSize <= 0)
        return;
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
