#pragma once

// Why a picture from outside is not shown, in the interface language: a picture whose data
// cannot hold what its header claims, one too large for a preview, one written in too many
// scans. Any other decoding failure keeps the decoder's own text.

#include "platform/bitmap/ImageFileError.h"

#include <QString>

namespace albumen {

QString PictureRefusalText(const ImageFileError& error);

} // namespace albumen
