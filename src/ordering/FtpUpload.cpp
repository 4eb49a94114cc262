#include "ordering/FtpUpload.h"

#include "foundation/crypto/Md5.h"
#include "ordering/OffGuiThread.h"
#include "ordering/TransferLog.h"
#include "platform/transfer/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace albumen {

QString MakeRemoteName(qint64 size, const QDateTime& modified)
{
    // A missing file has no time: day 0 of the calendar the stored times count from.
    const QDateTime time
        = modified.isValid() ? modified : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const QString text = QString::number(size) + time.toString(QStringLiteral("ddMMyyHHmmss"));
    return StrMD5Hex(text.toLatin1());
}

QString MakeRemoteName(const QString& localFile)
{
    const QFileInfo info(localFile);
    if (!info.isFile())
        return MakeRemoteName(-1, QDateTime());
    return MakeRemoteName(info.size(), info.lastModified());
}

transfer::HttpSettings TransferScriptHttpSettings(const TTransferTimings& timings)
{
    transfer::HttpSettings settings;
    settings.timeoutMs = timings.HttpTimeoutMs;
    settings.accept = "text/html, */*";
    settings.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    return settings;
}

QString ConfirmationUrl(const TFtpUploadRequest& request, qint64 size)
{
    const QString url = request.Service.TransferLink + request.RemoteName
        + QStringLiteral("&ztosize=") + QString::number(size) + QStringLiteral("&ztochecksum=")
        + request.Checksum;
    return QUrl(url, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}

bool PrepareUpload(TFtpUploadRequest& request, const QString& localFile, bool append,
    const TFtpServiceSettings& service, const TTransferTimings& timings)
{
    request.Service = service;
    try {
        const QString link
            = QUrl(service.TransferLink, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
        const bool reachable = RunWithoutFreezing([&] {
            // The transfer script answers "error" to a request without parameters:
            // that tells it is there and working.
            transfer::HttpClient http(TransferScriptHttpSettings(timings));
            for (int probe = 0; probe < timings.ProbeAttempts; ++probe) {
                if (QString::fromUtf8(http.get(link)).trimmed() == QLatin1String("error"))
                    return true;
                QThread::msleep(static_cast<unsigned long>(std::max(0, timings.ProbePauseMs)));
            }
            return false;
        });
        if (!reachable) {
            TransferLog(
                QStringLiteral("PrepareUpload: the transfer script %1 does not answer").arg(link));
            return false;
        }
        if (!QFileInfo(localFile).isFile()) {
            TransferLog(QStringLiteral("PrepareUpload: file not found: %1").arg(localFile));
            return false;
        }
        request.LocalFile = localFile;
        request.Append = append;
        request.RemoteName = MakeRemoteName(localFile);
        request.Checksum.clear();
        return true;
    } catch (const std::exception& error) {
        TransferLog(QStringLiteral("PrepareUpload: %1").arg(QString::fromLocal8Bit(error.what())));
        return false;
    }
}

bool PrepareUpload(TFtpUploadRequest& request, const QString& localFile, bool append,
    const QString& section, const TTransferTimings& timings)
{
    return PrepareUpload(request, localFile, append, ReadFtpService(section), timings);
}

TFtpUploadThread::TFtpUploadThread(const TFtpUploadRequest& request, TFtpUploadSync* sync,
    const TTransferTimings& timings, QObject* parent)
    : TFtpTransferThread(request.Service, sync, timings, parent),
      m_request(request)
{
    m_ftp->setProgressHandler(
        [this](transfer::TransferDirection mode, qint64 count) { FtpWork(mode, count); });
}

TFtpUploadThread::~TFtpUploadThread()
{
    StopAndWait();
}

void TFtpUploadThread::Attempt(int attempt)
{
    ConnectAttempt(attempt);
    const QString& name = m_request.RemoteName;
    const qint64 serverSize = m_ftp->size(name);

    QFile file(m_request.LocalFile);
    if (!file.open(QIODevice::ReadOnly))
        throw transfer::TransferError(transfer::TransferError::Kind::Failed,
            QStringLiteral("cannot read %1: %2").arg(m_request.LocalFile, file.errorString()));
    const qint64 fileSize = file.size();
    m_fileSize = fileSize;

    // Resume where the server's copy ends. A copy larger than ours is not a part of
    // this file: it is replaced. Without the append flag the whole file replaces it.
    transfer::UploadMode mode = transfer::UploadMode::Append;
    qint64 offset = std::max<qint64>(0, serverSize);
    if (!m_request.Append) {
        mode = transfer::UploadMode::Replace;
        offset = 0;
    } else if (offset > fileSize) {
        Log(QStringLiteral("Execute"), attempt,
            QStringLiteral(
                "the server's copy (%1 bytes) is larger than the file (%2 bytes); starting over")
                .arg(serverSize)
                .arg(fileSize));
        mode = transfer::UploadMode::Replace;
        offset = 0;
    }
    m_offset = offset;
    if (!file.seek(offset))
        throw transfer::TransferError(transfer::TransferError::Kind::Failed,
            QStringLiteral("cannot seek in %1").arg(m_request.LocalFile));
    const bool nothingLeft
        = mode == transfer::UploadMode::Append && serverSize >= 0 && offset == fileSize;
    if (!nothingLeft) {
        m_ftp->upload(file, name, mode);
        // A data connection cut near the end can go unnoticed: the last bytes sat in socket
        // buffers and the server still answers "complete". Its own figure tells; a shorter
        // copy fails this attempt, and the next one resumes where that copy ends.
        // A server that will not tell the size gives no such proof: the attempt fails, so
        // that no order counts as sent while the print service may hold half of it.
        const qint64 stored = m_ftp->size(name);
        if (stored < 0)
            throw transfer::TransferError(transfer::TransferError::Kind::Failed,
                QStringLiteral("the server does not tell the size of the %1 bytes sent")
                    .arg(fileSize));
        if (stored != fileSize)
            throw transfer::TransferError(transfer::TransferError::Kind::Failed,
                QStringLiteral("the server holds %1 of the %2 bytes sent")
                    .arg(stored)
                    .arg(fileSize));
    }

    if (Status() == tsRunning && ConfirmTransfer())
        SetStatus(tsDone);
}

bool TFtpUploadThread::ConfirmTransfer()
{
    const QString url = ConfirmationUrl(m_request, m_fileSize.load());
    transfer::HttpSettings settings = TransferScriptHttpSettings(m_timings);
    // A script that redirects to its answer page is followed (http and https, five hops at
    // most); only the final page's own success counts, never the body of a redirect.
    settings.followRedirects = true;
    transfer::HttpClient http(settings);
    http.setCancellation(m_cancellation);
    try {
        for (int request = 0; request < m_timings.ConfirmAttempts; ++request) {
            const QString answer = QString::fromUtf8(http.get(url)).trimmed();
            const long status = http.lastStatus();
            if (status >= 200 && status < 300 && answer == QLatin1String("ok"))
                return true;
            if (request + 1 < m_timings.ConfirmAttempts && !Pause(m_timings.ConfirmPauseMs))
                return false;
        }
        TransferLog(QStringLiteral("TFtpUploadThread.ConfirmTransfer: not confirmed: %1").arg(url));
    } catch (const std::exception& error) {
        TransferLog(QStringLiteral("TFtpUploadThread.ConfirmTransfer: %1")
                        .arg(QString::fromLocal8Bit(error.what())));
    }
    return false;
}

void TFtpUploadThread::FtpWork(transfer::TransferDirection mode, qint64 count)
{
    const qint64 fileSize = m_fileSize.load();
    if (mode != transfer::TransferDirection::Writing || count <= 0 || fileSize <= 0)
        return;
    const qint64 offset = m_offset.load();
    const double percent
        = static_cast<double>(count + offset) / static_cast<double>(fileSize) * 100.0;
    const double remaining = static_cast<double>(m_startTick.elapsed())
        * static_cast<double>(fileSize - offset - count) / static_cast<double>(count) / 1000.0;
    Report(percent, remaining);
}

} // namespace albumen
