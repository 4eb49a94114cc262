#pragma once

// The upload of an order or support file to a print service, as the order windows call
// it: the transfer script is asked first, then the file goes up in its transfer window.

#include "ordering/FtpTransferWindow.h"
#include "ordering/FtpUpload.h"

namespace albumen {

class TfrmFtpUpload : public TFtpTransferWindow {
    Q_OBJECT

public:
    TfrmFtpUpload(const TFtpUploadRequest& request, const TTransferTimings& timings = {});

protected:
    std::unique_ptr<TFtpTransferThread> CreateThread() override;

private:
    TFtpUploadRequest m_request;
    TTransferTimings m_timings;
};

// Sends the file to the service of the section (append resumes an interrupted upload).
// Answers error without showing a window when the transfer script does not answer or
// the file is missing; otherwise the status of the transfer once its window has closed.
// The name the file got on the server goes to remoteName; a caption, when given, titles
// the window.
TTransferStatus ExecuteFtpUpload(const QString& localFile, bool append, QString& remoteName,
    const QString& caption, const QString& section, const TTransferTimings& timings = {});

} // namespace albumen
