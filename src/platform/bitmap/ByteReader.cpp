/*
 * Serves reads of a picture's bytes, through its source where one is set and otherwise by copying
 * from memory, where a request past the end is cut short.
 */
#include "platform/bitmap/ByteReader.h"

#include "platform/bitmap/PictureSource.h"

#include <algorithm>
#include <cstring>

namespace albumen::detail {

PictureBytes::PictureBytes(const PictureSource& source) : m_source(&source), m_size(source.size())
{
}

std::int64_t PictureBytes::readAt(std::int64_t offset, void* out, std::int64_t count) const
{
    if (m_source)
        return m_source->readAt(offset, out, count);
    if (offset < 0 || count <= 0 || offset >= m_size)
        return 0;
    count = std::min(count, m_size - offset);
    std::memcpy(out, m_memory + offset, std::size_t(count));
    return count;
}

QByteArray PictureBytes::read(std::int64_t offset, std::int64_t count) const
{
    if (offset < 0 || count <= 0 || offset >= m_size)
        return {};
    QByteArray bytes(qsizetype(std::min(count, m_size - offset)), Qt::Uninitialized);
    // A source may deliver fewer bytes than asked, so the array shrinks to what arrived.
    bytes.resize(qsizetype(readAt(offset, bytes.data(), bytes.size())));
    return bytes;
}

} // namespace albumen::detail
