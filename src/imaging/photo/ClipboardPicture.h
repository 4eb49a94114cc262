#pragma once

#include "platform/bitmap/Bitmap32.h"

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

} // namespace albumen
