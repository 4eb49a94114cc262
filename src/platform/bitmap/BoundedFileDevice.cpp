#include "platform/bitmap/BoundedFileDevice.h"

#include <algorithm>

namespace albumen {

BoundedFileDevice::BoundedFileDevice(const QString& fileName, qint64 byteLimit)
    : m_file(fileName),
      m_limit(std::max<qint64>(byteLimit, 0))
{
}

bool BoundedFileDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly))
        return false;
    m_read = 0;
    // Unbuffered: every byte a reader takes comes through readData and is counted, and a
    // seek moves the file itself.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void BoundedFileDevice::close()
{
    QIODevice::close();
    m_file.close();
}

qint64 BoundedFileDevice::size() const
{
    return m_file.size();
}

bool BoundedFileDevice::seek(qint64 position)
{
    return QIODevice::seek(position) && m_file.seek(position);
}

qint64 BoundedFileDevice::readData(char* data, qint64 maxSize)
{
    const qint64 allowed = std::min(maxSize, m_limit - m_read);
    if (allowed <= 0)
        return 0;
    const qint64 got = m_file.read(data, allowed);
    if (got > 0)
        m_read += got;
    return got;
}

} // namespace albumen
