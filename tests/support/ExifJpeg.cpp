#include "ExifJpeg.h"

#include <QBuffer>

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
    u16(0x0112), u16(3), u16(0), u16(1), u16(orientation), u16(0);
    u16(0), u16(0); // no next directory
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace albumen::test
