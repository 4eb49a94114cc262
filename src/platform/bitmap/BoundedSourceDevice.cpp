#include "platform/bitmap/BoundedSourceDevice.h"

#include "platform/bitmap/ImageFileError.h"

#include <algorithm>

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
    // Unbuffered: every byte a reader takes comes through readData and is counted.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 BoundedSourceDevice::size() const
{
    return m_source.size();
}

qint64 BoundedSourceDevice::readData(char* data, qint64 maxSize)
{
    const qint64 allowed = std::min(maxSize, m_limit - m_read);
    if (allowed <= 0)
        return 0;
    try {
        const qint64 got = m_source.readAt(pos(), data, allowed);
        m_read += got;
        return got;
    } catch (const ImageFileError& error) {
        setErrorString(QString::fromUtf8(error.what()));
        return -1;
    }
}

} // namespace albumen
