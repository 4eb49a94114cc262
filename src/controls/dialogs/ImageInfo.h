#pragma once

// What the image dialog's pane shows of a picture file, without any window.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace albumen {

// Fills the first "{width}", "{height}" and "{filesize}" of `info` (exact case): the
// picture's size from its header (-1 each when it is no picture) and the file size in
// bytes. False, with `info` emptied, for a name holding "*" or "?" or a file that cannot
// be found; a file whose extension has no reader empties `info` and still answers true.
bool ReadImageInfo(const QString& file, QString& info);

// The preview of a picture for a frame of `area`: the picture fitted into the area less
// 2 pixels on a checkerboard of 4-pixel squares (light grey first), drawn blended. Null
// when the picture cannot be loaded; then `refusal`, when given, says why in the interface
// language, as the photo browser says it (empty for a file of no picture kind, a missing
// one, or a frame too small for any picture).
QImage DrawImagePreview(const QString& file, QSize area, QString* refusal = nullptr);
// Where the preview goes in the frame: centred in the area, one pixel in.
QPoint ImagePreviewPosition(QSize area, QSize preview);

} // namespace albumen
