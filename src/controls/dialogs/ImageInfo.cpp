/*
 * Fills an information text with a picture's dimensions and file size, and renders a small preview
 * of the picture for a frame. The functions share no state: a caller gives the frame's area to
 * DrawImagePreview, then the same area and the size of the returned image to ImagePreviewPosition.
 * Standard exceptions from the loaders end here as an emptied text or a null image.
 */
#include "controls/dialogs/ImageInfo.h"

#include "foundation/files/FileUtils.h"
#include "foundation/ui/PictureRefusalText.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/Bitmap32.h"

#include <QFileInfo>

namespace albumen {
namespace {

void replaceFirst(QString& text, const QString& token, const QString& value)
{
    const qsizetype at = text.indexOf(token);
    if (at >= 0)
        text.replace(at, token.size(), value);
}

} // namespace

bool ReadImageInfo(const QString& file, QString& info)
{
    const QString name = QFileInfo(file).fileName();
    if (name.contains(u'*') || name.contains(u'?') || !QFileInfo::exists(file)) {
        info.clear();
        return false;
    }
    try {
        // Read before anything is filled in, since this call decides whether the text survives: an
        // exception empties it. The values put in are plain numbers, so none can bring in a token
        // that a later call would replace.
        const QSize size = GetImageDimensions(file);
        replaceFirst(info, QStringLiteral("{width}"), QString::number(size.width()));
        replaceFirst(info, QStringLiteral("{height}"), QString::number(size.height()));
        replaceFirst(info, QStringLiteral("{filesize}"), QString::number(FileSizeOf(file)));
    } catch (const std::exception&) {
        info.clear();
    }
    return true;
}

QImage DrawImagePreview(const QString& file, QSize area, QString* refusal)
{
    // Cleared first, so that on return it holds a text only if an ImageFileError was caught.
    if (refusal)
        refusal->clear();
    try {
        const QSize box(area.width() - 2, area.height() - 2);
        if (box.width() <= 0 || box.height() <= 0)
            return QImage();
        Bitmap32 picture;
        // Decoded only as large as the frame needs.
        LoadBitmap32FromFile(picture, file, box);
        if (picture.empty())
            return QImage();
        picture.setDrawMode(DrawMode::Blend);
        const QSize size = ScaleToFit(picture.width(), picture.height(), box.width(), box.height());
        if (size.width() <= 0 || size.height() <= 0)
            return QImage();
        Bitmap32 preview(size.width(), size.height());
        FillCheckerboard(preview, Color32(0xFFFFFFFF), Color32(0xFFCCCCCC), 3);
        picture.drawTo(preview, preview.boundsRect());
        return preview.toImage();
    } catch (const EInvalidGraphic&) {
        // An extension no reader takes: the information line says nothing either.
        return QImage();
    } catch (const ImageFileError& error) {
        if (refusal)
            *refusal = PictureRefusalText(error);
        return QImage();
    } catch (const std::exception&) {
        // A failure of the moment (memory) says nothing about the file.
        return QImage();
    }
}

QPoint ImagePreviewPosition(QSize area, QSize preview)
{
    // An area of 100 x 80 with a preview of 98 x 49 gives (2 / 2 + 1, 31 / 2 + 1) = (2, 16).
    return QPoint(
        (area.width() - preview.width()) / 2 + 1, (area.height() - preview.height()) / 2 + 1);
}

} // namespace albumen
