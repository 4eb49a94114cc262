/*
 * Carries one upload from preparation to its final status while the caller waits. The request is
 * filled under an hourglass, then handed to a window that creates the sending thread from its own
 * copy, and the window's status becomes the result.
 */
#include "ordering/FtpUploadWindow.h"

#include <QApplication>
#include <QCoreApplication>

namespace albumen {

TfrmFtpUpload::TfrmFtpUpload(const TFtpUploadRequest& request, const TTransferTimings& timings)
    : TFtpTransferWindow(QStringLiteral("frmFtpUpload"), QStringLiteral(":/ordering/PB_FTPUPLOAD")),
      m_request(request),
      m_timings(timings)
{
}

std::unique_ptr<TFtpTransferThread> TfrmFtpUpload::CreateThread()
{
    return std::make_unique<TFtpUploadThread>(m_request, Sync(), m_timings);
}

namespace {

// The hourglass while the transfer script is asked; taken back however that ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TTransferStatus ExecuteFtpUpload(const QString& localFile, bool append, QString& remoteName,
    const QString& caption, const QString& section, const TTransferTimings& timings)
{
    TFtpUploadRequest request;
    {
        // The inner block takes the hourglass back before the window opens, and on the early
        // return too.
        WaitCursor wait;
        if (!PrepareUpload(request, localFile, append, section, timings))
            return tsError;
    }
    // Set once preparation has succeeded; a failed one leaves the caller's string as it was.
    remoteName = request.RemoteName;
    TTransferStatus status = tsError;
    {
        TfrmFtpUpload window(request, timings);
        if (!caption.isEmpty())
            window.setWindowTitle(caption);
        window.exec();
        status = window.Status();
    }
    QCoreApplication::processEvents();
    return status;
}

} // namespace albumen
