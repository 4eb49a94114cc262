#include "platform/bitmap/JpegSegments.h"

#include "platform/bitmap/ImageFileError.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace albumen {

namespace {

bool hasNoLength(std::uint8_t marker)
{
    return marker == 0x01 || marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7);
}

// The next marker code, passing over what libjpeg passes over between segments: bytes that
// are no FF, fill bytes (FF FF ...) and a stuffed zero (FF 00). libjpeg passes over any
// number of them; a header walk gives up after JpegMostStrayBytes, so a start marker followed
// by a gigabyte of zeros costs a few kilobytes of reading, not the whole file. False at the
// end or past that bound.
bool nextMarker(QIODevice& device, std::uint8_t& marker)
{
    char byte = 0;
    qint64 stray = 0;
    const auto next = [&] { return ++stray <= JpegMostStrayBytes + 2 && device.getChar(&byte); };
    for (;;) {
        do {
            if (!next())
                return false;
        } while (std::uint8_t(byte) != 0xFF);
        do {
            if (!next())
                return false;
        } while (std::uint8_t(byte) == 0xFF);
        if (byte != 0) {
            marker = std::uint8_t(byte);
            return true;
        }
    }
}

// Puts the device at `target`, whatever the visitor read before it.
bool moveTo(QIODevice& device, qint64 target)
{
    if (device.pos() == target)
        return true;
    if (!device.isSequential())
        return device.seek(target);
    const qint64 ahead = target - device.pos();
    return ahead > 0 && device.skip(ahead) == ahead;
}

} // namespace

bool walkJpegSegments(
    QIODevice& device, const std::function<JpegWalkStep(const JpegSegment&, QIODevice&)>& visit)
{
    if (device.read(2) != QByteArrayLiteral("\xFF\xD8"))
        return false;
    // Asked once: a file's size is a call into the kernel, and a header may hold a hundred
    // thousand segments.
    const qint64 deviceSize = device.isSequential() ? 0 : device.size();
    std::uint8_t marker = 0;
    while (nextMarker(device, marker)) {
        JpegSegment segment;
        segment.marker = marker;
        if (hasNoLength(marker)) {
            if (visit(segment, device) == JpegWalkStep::Stop)
                return true;
            // A second start or the end: what follows is no header of this picture.
            if (marker == 0xD8 || marker == 0xD9)
                return true;
            continue;
        }
        const QByteArray length = device.read(2);
        if (length.size() < 2)
            return true;
        segment.size = ((std::uint8_t(length[0]) << 8) | std::uint8_t(length[1])) - 2;
        if (segment.size < 0)
            return true; // libjpeg refuses such a segment too
        const qint64 start = device.pos();
        segment.available = device.isSequential()
            ? segment.size
            : std::clamp<qint64>(deviceSize - start, 0, segment.size);
        if (visit(segment, device) == JpegWalkStep::Stop || marker == 0xDA)
            return true;
        if (segment.available < segment.size || !moveTo(device, start + segment.available))
            return true;
    }
    return true;
}

bool isJpegStartOfFrame(std::uint8_t marker)
{
    // C0..CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // conditioning).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

QSize readJpegFrameSize(QIODevice& device)
{
    QSize size;
    walkJpegSegments(device, [&](const JpegSegment& segment, QIODevice& in) {
        if (!isJpegStartOfFrame(segment.marker))
            return JpegWalkStep::Next;
        // precision, then height and width, big-endian
        const QByteArray frame = in.read(std::min<qint64>(segment.available, 5));
        if (frame.size() == 5) {
            const auto byte = [&](int i) { return int(std::uint8_t(frame[i])); };
            const int height = byte(1) << 8 | byte(2);
            const int width = byte(3) << 8 | byte(4);
            if (width > 0 && height > 0)
                size = QSize(width, height);
        }
        return JpegWalkStep::Stop;
    });
    return size;
}

namespace {

// A file's bytes as the scan measure walks them: a block at a time, so that a long scan is
// searched for its markers a block at once.
class ByteWindow {
public:
    ByteWindow(const JpegByteReader& read, std::int64_t size) : m_read(read), m_size(size) {}

    std::uint8_t at(std::int64_t offset)
    {
        if (offset < m_start || offset >= m_start + m_length)
            load(offset);
        return m_bytes[std::size_t(offset - m_start)];
    }

    // The bytes the window holds from `offset` on, at least one.
    std::int64_t span(std::int64_t offset, const std::uint8_t*& bytes)
    {
        if (offset < m_start || offset >= m_start + m_length)
            load(offset);
        bytes = m_bytes.data() + (offset - m_start);
        return m_start + m_length - offset;
    }

private:
    static constexpr std::int64_t BlockBytes = 64 * 1024;

    void load(std::int64_t offset)
    {
        m_bytes.resize(std::size_t(BlockBytes));
        const std::int64_t wanted = std::min(BlockBytes, m_size - offset);
        m_start = offset;
        m_length = m_read(offset, m_bytes.data(), wanted);
        if (m_length < wanted || m_length <= 0)
            throw ImageFileError("JPEG file: it became shorter while it was read");
    }

    const JpegByteReader& m_read;
    std::int64_t m_size;
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_start = 0;
    std::int64_t m_length = 0;
};

} // namespace

JpegScanData jpegScanData(const JpegByteReader& read, std::int64_t size, std::int64_t mostDataBytes)
{
    ByteWindow b(read, size);
    const qint64 n = size;
    JpegScanData result;
    if (n < 2 || b.at(0) != 0xFF || b.at(1) != 0xD8)
        return result;
    qint64& total = result.bytes;
    qint64 at = 2;
    while (at < n) {
        // Between segments: stray bytes and fill bytes up to the next marker, within the bound.
        const qint64 limit = std::min(n, at + JpegMostStrayBytes + 2);
        while (at < limit
            && (b.at(at) != 0xFF || (at + 1 < n && (b.at(at + 1) == 0xFF || b.at(at + 1) == 0))))
            ++at;
        if (at + 1 >= limit)
            return result;
        const std::uint8_t marker = b.at(at + 1);
        at += 2;
        if (marker == 0xD9 || marker == 0xD8)
            return result;
        if (hasNoLength(marker))
            continue;
        if (at + 2 > n)
            return result;
        const qint64 length = (qint64(b.at(at)) << 8) | b.at(at + 1);
        if (length < 2)
            return result;
        if (marker == 0xDA && at + length <= n && length >= 3) {
            const int count = b.at(at + 2);
            if (count >= 1 && count <= 4 && length >= 6 + 2 * count) {
                JpegScanData::Scan scan;
                scan.count = count;
                for (int c = 0; c < count; ++c)
                    scan.components[c] = b.at(at + 3 + 2 * c);
                const int ss = b.at(at + 3 + 2 * count), se = b.at(at + 4 + 2 * count);
                scan.band = std::clamp(se - ss + 1, 1, 64);
                result.headers.push_back(scan);
            }
        }
        at += length;
        if (marker != 0xDA)
            continue;
        ++result.scans;
        // The entropy-coded data runs to the first marker that is no stuffed zero and no
        // restart marker; restart markers are not counted.
        while (at < n) {
            if (total >= mostDataBytes)
                return result;
            const std::uint8_t* bytes = nullptr;
            const qint64 held = b.span(at, bytes);
            const void* ff = std::memchr(bytes, 0xFF, std::size_t(held));
            const qint64 end = ff ? at + (static_cast<const std::uint8_t*>(ff) - bytes) : at + held;
            total += end - at;
            at = end;
            if (!ff)
                continue;
            if (at + 1 >= n) {
                total += n - at;
                return result;
            }
            const std::uint8_t code = b.at(at + 1);
            if (code == 0) {
                total += 1; // FF 00 is one byte of data
                at += 2;
            } else if (code >= 0xD0 && code <= 0xD7) {
                at += 2;
            } else if (code == 0xFF) {
                ++at; // fill byte before a marker
            } else {
                break;
            }
        }
    }
    return result;
}

JpegScanData jpegScanData(const QByteArray& data)
{
    return jpegScanData(
        [&](std::int64_t offset, void* out, std::int64_t count) {
            count = std::clamp<std::int64_t>(data.size() - offset, 0, count);
            std::memcpy(out, data.constData() + offset, std::size_t(count));
            return count;
        },
        data.size(), std::numeric_limits<std::int64_t>::max());
}

QByteArray readJpegHeaderSegments(QIODevice& device)
{
    QByteArray out("\xFF\xD8", 2);
    const bool jpeg = walkJpegSegments(device, [&](const JpegSegment& segment, QIODevice& in) {
        const std::uint8_t code = segment.marker;
        if (segment.size < 0) {
            // libjpeg takes the markers without a length from here
            out.append('\xFF').append(char(code));
            return JpegWalkStep::Next;
        }
        // APP0 (JFIF) and APP14 (Adobe) decide the colour space, APP1 "Exif" holds the date
        // taken and the orientation; every other application segment and the comments are
        // metadata we pass over.
        const bool application = code >= 0xE0 && code <= 0xEF;
        if (code == 0xFE || (application && code != 0xE0 && code != 0xE1 && code != 0xEE))
            return JpegWalkStep::Next;
        QByteArray payload;
        if (code == 0xE1) {
            payload = in.read(std::min<qint64>(segment.available, 6));
            if (!payload.startsWith(QByteArrayLiteral("Exif\0")))
                return JpegWalkStep::Next; // XMP and other APP1 blocks
            payload.append(in.read(segment.available - payload.size()));
        } else {
            payload = in.read(segment.available);
        }
        const qint64 length = segment.size + 2;
        out.append('\xFF').append(char(code)).append(char(length >> 8)).append(char(length & 0xFF));
        out.append(payload);
        return JpegWalkStep::Next;
    });
    return jpeg ? out : QByteArray();
}

} // namespace albumen
