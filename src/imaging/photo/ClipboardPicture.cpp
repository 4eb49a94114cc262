#include "imaging/photo/ClipboardPicture.h"

#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/ImageFileError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>

namespace albumen {

namespace {

// The kinds we read, best first: a lossless copy is worth more than a JPEG of it.
const char* const OfferedPictureTypes[] = {"image/png", "image/bmp", "image/x-bmp",
    "image/x-ms-bmp", "image/tiff", "image/gif", "image/jpeg", "image/jpg"};

// A plain QMimeData was made in this process (QClipboard::setImage, a drag we started);
// another program's offer arrives as the platform's own kind of QMimeData, which decodes
// a QImage from the owner's bytes with no rule at all.
bool madeHere(const QMimeData* mime)
{
    return mime->metaObject() == &QMimeData::staticMetaObject;
}

} // namespace

ClipboardPictureOffer TakeClipboardPictureOffer(const QMimeData* mime)
{
    ClipboardPictureOffer offer;
    if (!mime)
        return offer;
    const QStringList formats = mime->formats();
    QString offered;
    for (const char* type : OfferedPictureTypes)
        if (formats.contains(QLatin1String(type))) {
            offered = QLatin1String(type);
            break;
        }
    // A kind we do not read (WebP, AVIF) still goes to the decoder, which says why it is not
    // taken, instead of seeming to paste nothing.
    if (offered.isEmpty())
        for (const QString& format : formats)
            if (format.startsWith(QLatin1String("image/"))) {
                offered = format;
                break;
            }
    if (!offered.isEmpty())
        offer.bytes = mime->data(offered);
    if (offer.bytes.isEmpty() && madeHere(mime) && mime->hasImage())
        // Our own copy of a photo: decoded by us already, within our rules.
        offer.own = qvariant_cast<QImage>(mime->imageData());
    return offer;
}

ClipboardPictureOffer TakeClipboardPictureOffer()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return TakeClipboardPictureOffer(clipboard ? clipboard->mimeData() : nullptr);
}

Bitmap32 DecodeClipboardPictureOffer(const ClipboardPictureOffer& offer)
{
    if (!offer.bytes.isEmpty())
        return decodeImage(offer.bytes, ImageKind::Unknown);
    if (!offer.own.isNull())
        return Bitmap32(offer.own);
    return {};
}

Bitmap32 DecodeClipboardPicture(const QMimeData* mime)
{
    return DecodeClipboardPictureOffer(TakeClipboardPictureOffer(mime));
}

Bitmap32 DecodeClipboardPicture()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return DecodeClipboardPicture(clipboard ? clipboard->mimeData() : nullptr);
}

} // namespace albumen
