// A picture pasted from the clipboard is decoded from the bytes its owner offers, through the
// same decoder and rules as a picture file, never by Qt's own conversion of those bytes.

#include "imaging/photo/ClipboardPicture.h"
#include "platform/bitmap/PictureClaims.h"

#include "HostilePictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Another program's offer, as the platform hands it over: its own kind of QMimeData, whose
// QImage Qt would decode from the owner's bytes.
class ForeignOffer : public QMimeData {
    Q_OBJECT
public:
    QStringList formats() const override { return offered.keys(); }
    bool hasFormat(const QString& type) const override { return offered.contains(type); }
    QMap<QString, QVariant> offered;

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        return offered.value(type);
    }
};

TEST(ClipboardPicture, TheOwnersBytesGoThroughTheDecodersRules)
{
    const QImage red = filled(40, 30, Qt::red);
    // The best kind offered is taken, by its content.
    {
        ForeignOffer offer;
        offer.offered[QStringLiteral("image/jpeg")] = encoded(filled(8, 8, Qt::blue), "jpeg");
        offer.offered[QStringLiteral("image/png")] = encoded(red, "png");
        const Bitmap32 picture = DecodeClipboardPicture(&offer);
        ASSERT_EQ(QSize(picture.width(), picture.height()), QSize(40, 30));
        EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFFu, 0xFF0000u);
    }
    // Refused as a file of those bytes would be, with the reason.
    const struct {
        const char* type;
        QByteArray bytes;
        PictureRefusalReason reason;
    } refused[] = {
        {"image/gif", hostile::gifScreenAroundOnePixel(16384, 16383),
            PictureRefusalReason::Unbacked},
        {"image/webp", QByteArray("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + QByteArray(24, '\0'),
            PictureRefusalReason::NoPicture},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.type);
        ForeignOffer offer;
        offer.offered[QLatin1String(r.type)] = r.bytes;
        // what Qt would make of it, offered beside: never taken
        offer.offered[QStringLiteral("application/x-qt-image")] = red;
        try {
            DecodeClipboardPicture(&offer);
            ADD_FAILURE() << "decoded";
        } catch (const PictureRefused& refusal) {
            EXPECT_EQ(refusal.reason(), r.reason) << refusal.what();
        }
    }
    // Another program's QImage alone is not taken; our own copy is.
    ForeignOffer foreign;
    foreign.offered[QStringLiteral("application/x-qt-image")] = red;
    EXPECT_TRUE(DecodeClipboardPicture(&foreign).empty());
    QMimeData own;
    own.setImageData(red);
    EXPECT_EQ(DecodeClipboardPicture(&own).width(), 40);
    QMimeData text;
    text.setText(QStringLiteral("no picture"));
    EXPECT_TRUE(DecodeClipboardPicture(&text).empty());
    EXPECT_TRUE(DecodeClipboardPicture(nullptr).empty());
}

} // namespace
} // namespace albumen::test

#include "ClipboardPictureTest.moc"
