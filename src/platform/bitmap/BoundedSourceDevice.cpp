/*
 * Serves reads from a picture source through Qt's device interface, up to a byte budget that
 * open() starts afresh. Small requests are copied out of one cached block, large ones go straight
 * to the source, and a source error becomes a failed read.
 */
#include "platform/bitmap/BoundedSourceDevice.h"

#include "platform/bitmap/ImageFileError.h"

#include <algorithm>
#include <cstring>

namespace albumen {

BoundedSourceDevice::BoundedSourceDevice(const PictureSource& source, qint64 byteLimit)
    : m_source(source),
      m_limit(std::max<qint64>(byteLimit, 0))
{
}

bool BoundedSourceDevice::open(OpenMode mode)
{
    if (mode & WriteOnly)
        return false;
    m_read = 0;
    m_block.clear();
    // Unbuffered: every byte a reader takes comes through readData and is counted.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 BoundedSourceDevice::size() const
{
    return m_source.size();
}

qint64 BoundedSourceDevice::readData(char* data, qint64 maxSize)
{
    // The budget counts bytes handed out, not positions: with a limit of 100 and 90 already read,
    // a request for 50 gets 10, even after seeking back.
    const qint64 allowed = std::min(maxSize, m_limit - m_read);
    if (allowed <= 0)
        return 0;
    constexpr qint64 BlockBytes = 16 * 1024;
    qint64 done = 0;
    try {
        // All that was asked for, as a reader of a file expects: a short read is its end.
        while (done < allowed) {
            // QIODevice advances pos() only after readData returns, so the bytes already copied in
            // this call are added here.
            const qint64 at = pos() + done;
            if (at >= m_blockAt && at < m_blockAt + m_block.size()) {
                const qint64 count = std::min(allowed - done, m_blockAt + m_block.size() - at);
                std::memcpy(
                    data + done, m_block.constData() + (at - m_blockAt), std::size_t(count));
                done += count;
            } else if (allowed - done >= BlockBytes) {
                done += m_source.readAt(at, data + done, allowed - done);
                break;
            } else {
                m_block = m_source.read(at, BlockBytes);
                m_blockAt = at;
                if (m_block.isEmpty())
                    break;
            }
        }
        m_read += done;
        return done;
    } catch (const ImageFileError& error) {
        // The exception stops here, since callers of a QIODevice expect -1 and an error string.
        setErrorString(QString::fromUtf8(error.what()));
        return -1;
    }
}

} // namespace albumen
