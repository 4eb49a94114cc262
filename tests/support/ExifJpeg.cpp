/*
 * Builds JPEG bytes by splicing hand-made segments into a finished JPEG straight after its
 * two-byte start marker, leaving the rest untouched. Because both public functions insert at that
 * same point, a leading block added to a picture that already has its orientation lands before the
 * EXIF segment.
 */
#include "ExifJpeg.h"

#include "ProfiledJpeg.h"

#include <QBuffer>

#include <algorithm>

namespace albumen::test {

QByteArray JpegWithExifOrientation(const QImage& image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    // Big-endian TIFF: IFD0 at 8 with one SHORT entry, its value in the entry.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    auto u16 = [&](int v) { tiff.append(char(v >> 8)).append(char(v & 0xFF)); };
    u16(1);
    // Tag, type SHORT, a 32-bit count of 1, then the value at the front of its four-byte field:
    // orientation 6 is stored as 00 06 00 00.
    u16(0x0112), u16(3), u16(0), u16(1), u16(orientation), u16(0);
    u16(0), u16(0); // no next directory
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    // The length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

namespace {

QByteArray app1(const QByteArray& payload)
{
    const int length = int(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

QByteArray bigEndian32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF)
        + char(v & 0xFF);
}

// A main XMP packet that points to extended XMP holding the rest of `bytes`.
QByteArray xmpSegments(int bytes)
{
    // The main packet and each extension segment must carry this same id, which ties them
    // together.
    const QByteArray guid = "0123456789ABCDEF0123456789ABCDEF";
    QByteArray packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                        "<rdf:Description rdf:about='' "
                        "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='"
        + guid + "'/></rdf:RDF></x:xmpmeta>";
    const QByteArray end = "<?xpacket end='w'?>";
    const QByteArray mainHead("http://ns.adobe.com/xap/1.0/\0", 29);
    // Spaces fill the packet to exactly 60000 bytes, which leaves room for its head within one
    // segment.
    packet += QByteArray(60000 - packet.size() - end.size(), ' ') + end;
    QByteArray segments = app1(mainHead + packet);
    const QByteArray open = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>", close = "</x:xmpmeta>";
    // At least an empty element remains, so the extension the main packet announces exists even
    // for a small `bytes`.
    const int rest = std::max(bytes - int(packet.size()), int(open.size() + close.size()));
    const QByteArray extended = open + QByteArray(rest - open.size() - close.size(), ' ') + close;
    const QByteArray extensionHead("http://ns.adobe.com/xmp/extension/\0", 35);
    constexpr int chunk = 65000;
    // Each piece states the full length and its own offset: for 200000 bytes the remaining 140000
    // go out at offsets 0, 65000 and 130000.
    for (qsizetype offset = 0; offset < extended.size(); offset += chunk)
        segments += app1(extensionHead + guid + bigEndian32(quint32(extended.size()))
            + bigEndian32(quint32(offset)) + extended.mid(offset, chunk));
    return segments;
}

} // namespace

QByteArray JpegWithLeadingBlock(const QByteArray& jpeg, LeadingBlock block, int bytes)
{
    switch (block) {
    case LeadingBlock::ColourProfile:
        return JpegWithLargeColourProfile(jpeg, bytes);
    case LeadingBlock::Xmp:
        return jpeg.left(2) + xmpSegments(bytes) + jpeg.mid(2);
    default:
        return jpeg;
    }
}

} // namespace albumen::test
