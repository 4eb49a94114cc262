/*
 * Runs FTP commands as libcurl requests over one session that is kept between calls. Each command
 * turns a folder and a name into a URL through prepare, which also sets the login, time-outs and
 * proxy, then adds its own options, sets or clears the session's progress handler and blocks in
 * perform. The current folder is kept on this side as a string and goes into each URL in full, so
 * a command does not depend on the folder the server connection was left in. Local files are read
 * and written by callbacks that note a local failure in a small struct, which upload and download
 * check when perform raises.
 */
#include "platform/transfer/FtpClient.h"

#include <QUrl>

namespace albumen::transfer {

namespace {

// Names reach the server inside FTP commands: a line break would start a command of
// its own, so such names are refused outright.
void checkRemoteName(const QString& name)
{
    for (const QChar c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            throw TransferError(TransferError::Kind::InvalidName,
                QStringLiteral("invalid remote name \"%1\"").arg(name.simplified()));
    }
}

// Encodes each segment on its own so that the slashes between folders stay separators, while a
// '#', '?' or space inside a name becomes part of the name. "/photos/a b" gives "%2Fphotos/a%20b",
// and "photos/a b" gives "photos/a%20b", which starts from the login folder.
QString encodedPath(const QString& path)
{
    QString result;
    QString rest = path;
    if (rest.startsWith(QLatin1Char('/'))) {
        result = QStringLiteral("%2F"); // an absolute folder, not one below the login folder
        rest.remove(0, 1);
    }
    const QStringList segments = rest.split(QLatin1Char('/'));
    for (int i = 0; i < segments.size(); ++i) {
        if (i > 0)
            result += QLatin1Char('/');
        result += QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
    }
    return result;
}

// None only ends the switch without a return of its own; prepare does not ask for a code when the
// type is None.
long proxyTypeCode(ProxyType type)
{
    switch (type) {
    case ProxyType::HttpTunnel:
        return CURLPROXY_HTTP;
    case ProxyType::Socks4:
        return CURLPROXY_SOCKS4;
    case ProxyType::Socks4a:
        return CURLPROXY_SOCKS4A;
    case ProxyType::Socks5:
        return CURLPROXY_SOCKS5;
    case ProxyType::Socks5Hostname:
        return CURLPROXY_SOCKS5_HOSTNAME;
    case ProxyType::None:
        break;
    }
    return CURLPROXY_HTTP;
}

// Lives on the stack of upload while perform runs. The flag carries the reason out of the
// callback, which can hand libcurl no more than a number.
struct UploadSource {
    QIODevice* device;
    bool failed = false;
};

// libcurl takes a return of 0 as the end of the upload, so a read error needs the abort code:
// otherwise a file cut short by the error would count as sent in full.
size_t readFromDevice(char* buffer, size_t size, size_t count, void* userData)
{
    auto* source = static_cast<UploadSource*>(userData);
    const qint64 read = source->device->read(buffer, static_cast<qint64>(size * count));
    if (read < 0) {
        source->failed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(read);
}

struct DownloadTarget {
    QIODevice* device;
    bool failed = false;
};

// A short write counts as a failure too. Returning a number other than the block's length makes
// libcurl end the request with a write error.
size_t writeToDevice(char* data, size_t size, size_t count, void* userData)
{
    auto* target = static_cast<DownloadTarget*>(userData);
    const qint64 length = static_cast<qint64>(size * count);
    if (target->device->write(data, length) != length) {
        target->failed = true;
        return 0;
    }
    return static_cast<size_t>(length);
}

} // namespace

FtpClient::FtpClient(FtpSettings settings) : m_settings(std::move(settings))
{
}

void FtpClient::setCancellation(std::shared_ptr<TransferCancellation> cancellation)
{
    m_session.setCancellation(std::move(cancellation));
}

QString FtpClient::urlFor(const QString& remotePath) const
{
    QString host = m_settings.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal
    return QStringLiteral("ftp://%1:%2/%3")
        .arg(host)
        .arg(m_settings.port)
        .arg(encodedPath(remotePath));
}

QString FtpClient::describe(const QString& action, const QString& name) const
{
    QString text = QStringLiteral("FTP %1 %2:%3").arg(action, m_settings.host).arg(m_settings.port);
    if (!name.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(name);
    return text;
}

// The session resets its handle for each request, so everything set here has to be set again each
// time; an option added by one command does not reach the next. The checks come first, so a bad
// name or an empty host raises before any handle is touched.
CURL* FtpClient::prepare(const QString& remotePath)
{
    checkRemoteName(remotePath);
    if (m_settings.host.isEmpty())
        throw TransferError(TransferError::Kind::Failed, QStringLiteral("FTP: no server given"));
    CURL* curl = m_session.prepare();
    const QByteArray url = urlFor(remotePath).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData()); // libcurl copies every string option
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_settings.userName.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.password.toUtf8().constData());
    curl_easy_setopt(
        curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connectTimeoutMs));
    // A server that stops answering, or a data connection that stops moving, ends the
    // request after the read time-out.
    const long readSeconds = wholeSecondsAtLeastOne(m_settings.readTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, readSeconds);
    // Less than 1 byte per second over readSeconds counts as stalled, so a slow transfer that
    // keeps moving is not cut off, however long it takes. The seconds are rounded up: 1500 ms
    // becomes 2.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, readSeconds);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 1L);
    // A string here selects active mode, and "-" lets libcurl choose the local address; null keeps
    // the transfer passive.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, m_settings.mode == FtpMode::Active ? "-" : nullptr);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    const ProxySettings& proxy = m_settings.proxy;
    // Needs both a type and a host; otherwise the empty proxy set by the session stays and the
    // connection is direct.
    if (proxy.type != ProxyType::None && !proxy.host.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.host.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, proxyTypeCode(proxy.type));
        if (!proxy.userName.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.userName.toUtf8().constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
        }
        // Without the tunnel, libcurl would send an HTTP proxy a GET or PUT for the ftp address
        // instead of speaking FTP through it.
        if (proxy.type == ProxyType::HttpTunnel)
            curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    return curl;
}

static QString joined(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void FtpClient::connect()
{
    CURL* curl = prepare(QString());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // The session keeps its handler from one request to the next; left in place, that of an
    // earlier upload or download would report this request's bytes.
    m_session.setProgressHandler({});
    m_session.perform(describe(QStringLiteral("connect"), QString()));
    m_connected = true;
}

void FtpClient::disconnect() noexcept
{
    m_session.close();
    m_connected = false;
    m_directory.clear(); // a new login starts in the login folder again
}

// The trailing slash makes the whole path a folder, so the server has to enter each part of it,
// and without a body nothing is listed. With "a" as the current folder, "b" asks for "a/b/" and
// stores "a/b". The new folder is stored only after perform succeeds, so a refusal leaves the old
// one in force.
void FtpClient::changeDirectory(const QString& folder)
{
    const QString target = joined(m_directory, folder);
    CURL* curl = prepare(target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/'));
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    m_session.setProgressHandler({});
    m_session.perform(describe(QStringLiteral("change folder"), folder));
    m_directory = target;
}

qint64 FtpClient::size(const QString& remoteName)
{
    CURL* curl = prepare(joined(m_directory, remoteName));
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_FILETIME, 0L);
    m_session.setProgressHandler({});
    try {
        m_session.perform(describe(QStringLiteral("size"), remoteName));
    } catch (const TransferError& error) {
        // Only a missing file becomes -1; a lost connection, a refused login or a cancel still
        // raises, so -1 cannot hide them.
        if (error.kind() == TransferError::Kind::NotFound)
            return -1;
        throw;
    }
    // Stays -1 where libcurl learned no length. An empty file gives 0, which callers must keep
    // apart from -1.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length < 0 ? -1 : static_cast<qint64>(length);
}

void FtpClient::upload(QIODevice& source, const QString& remoteName, UploadMode mode)
{
    CURL* curl = prepare(joined(m_directory, remoteName));
    UploadSource reader{&source};
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_APPEND, mode == UploadMode::Append ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readFromDevice);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // Counts only what is left to send: a file of 1000 bytes at position 400 announces 600. A
    // sequential device cannot tell its size, so none is announced and the upload ends when a read
    // returns 0.
    if (!source.isSequential())
        curl_easy_setopt(
            curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size() - source.pos()));
    // The session also calls this while connecting, before a byte has moved; those zero reports
    // are not passed on. An exception from the handler stops the transfer, as the session catches
    // it and aborts.
    m_session.setProgressHandler([this](qint64, qint64 uploaded) {
        if (m_progress && uploaded > 0)
            m_progress(TransferDirection::Writing, uploaded);
    });
    try {
        m_session.perform(describe(QStringLiteral("upload"), remoteName));
    } catch (const TransferError& error) {
        // The abort from the read callback has the same result code as a cancel, so the session
        // raises it as Cancelled. The flag turns it back into Failed, or a disk error would look
        // like the user's own stop.
        if (reader.failed)
            throw TransferError(TransferError::Kind::Failed,
                error.message() + QStringLiteral(" (the local file could not be read)"));
        throw;
    }
}

void FtpClient::download(const QString& remoteName, QIODevice& target)
{
    CURL* curl = prepare(joined(m_directory, remoteName));
    DownloadTarget writer{&target};
    // libcurl would stop reading at the size the server's SIZE answer gave; a short answer
    // then cuts the file there without a word. Reading to the end of the data connection
    // lets the caller compare what arrived with what was announced.
    curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    // Large blocks: one write to the file per half megabyte instead of per 16 KB.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToDevice);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &writer);
    // Counts start at zero for each request, so they are the bytes of this file and not of the
    // whole session.
    m_session.setProgressHandler([this](qint64 downloaded, qint64) {
        if (m_progress && downloaded > 0)
            m_progress(TransferDirection::Reading, downloaded);
    });
    try {
        m_session.perform(describe(QStringLiteral("download"), remoteName));
    } catch (const TransferError& error) {
        // A remote failure passes unchanged. In both cases the blocks already written stay in the
        // target; nothing here removes them.
        if (writer.failed)
            throw TransferError(TransferError::Kind::Failed,
                error.message() + QStringLiteral(" (the local file could not be written)"));
        throw;
    }
}

} // namespace albumen::transfer
