#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QImage>

class QMimeData;

namespace albumen {

// The picture on the clipboard (or in a drop), decoded from the bytes its owner offers
// through the same decoder and rules as a picture file: a few bytes of another program's
// GIF or WebP can claim gigabytes, and Qt's own conversion to a QImage would decode them
// without asking. A picture this program put there itself is taken as it stands.
// Empty when no picture is offered; ImageFileError (a refusal with its reason) when the
// offered one cannot be decoded. The whole picture is wanted: a paste becomes a photo.
Bitmap32 DecodeClipboardPicture(const QMimeData* mime);

// The picture on the system clipboard, as DecodeClipboardPicture reads it.
Bitmap32 DecodeClipboardPicture();

// What the clipboard offers, taken on the GUI thread (the clipboard lives there) so that it
// can be decoded on another: a large or crafted picture takes seconds to decode, which the
// windows must not freeze for.
struct ClipboardPictureOffer {
    QByteArray bytes; // the owner's file bytes
    QImage own; // a picture this program put there itself
    bool empty() const { return bytes.isEmpty() && own.isNull(); }
};
ClipboardPictureOffer TakeClipboardPictureOffer(const QMimeData* mime);
ClipboardPictureOffer TakeClipboardPictureOffer();
// Decodes an offer as DecodeClipboardPicture does; on any thread.
Bitmap32 DecodeClipboardPictureOffer(const ClipboardPictureOffer& offer);

} // namespace albumen
