/*
 * Keeps decoded pictures in one static table and draws them by name. Registration decodes a file,
 * converts it and then replaces or appends an entry; a lookup searches the table first and falls
 * back to a compiled-in picture, which it registers through the same path. The drawing functions
 * taking a name resolve it on each call, so a reloaded picture shows at the next paint. Pointers
 * handed out point into the table and last until an entry is appended or the table is cleared.
 */
#include "controls/NamedImages.h"

#include "controls/ControlResources.h"
#include "foundation/startup/Debug.h"
#include "imaging/photo/ImageFileFormats.h"

#include <QFileInfo>
#include <QPainter>

#include <vector>

namespace albumen {
namespace {

struct NamedImage {
    QString name; // lower case
    QString fileName;
    QImage picture;
};

std::vector<NamedImage>& table()
{
    static std::vector<NamedImage> images;
    return images;
}

// Compares without regard to case, entry by entry. The pointer refers to a vector element, so it
// must not be held across a push_back or clear.
NamedImage* find(const QString& name)
{
    for (NamedImage& entry : table()) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool AddNamedImage(const QString& name, const QString& fileName)
{
    // Resource paths starting with ":/" pass this test too, which lets GetNamedImage register its
    // built-in pictures here.
    if (!QFileInfo(fileName).isFile())
        return false;
    QImage picture;
    // Decoding comes before any change to the table, so a failed reload leaves the earlier picture
    // in place.
    try {
        picture = DecodeImageFile(fileName, ImageKind::Unknown).toImage();
    } catch (const std::exception& e) {
        // A damaged picture must not stop the main window from being built: it counts
        // as missing.
        DebugLog(
            QStringLiteral("picture %1 unreadable: %2").arg(fileName, QString::fromUtf8(e.what())));
        return false;
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Overwriting the entry in place keeps its address, so pointers already handed out see the new
    // picture.
    if (NamedImage* entry = find(name)) {
        entry->fileName = fileName;
        entry->picture = picture;
        return true;
    }
    table().push_back({name.toLower(), fileName, picture});
    return true;
}

const QImage* GetNamedImage(const QString& name)
{
    if (const NamedImage* entry = find(name))
        return &entry->picture;
    // The program's own named pictures (the photo lists' "ZT_TICK") are compiled in among
    // the picture strips; the first lookup registers one, so a picture of the installation
    // registered under that name keeps the upper hand.
    InitControlResources();
    // Resource paths are case-sensitive, hence the upper-casing: "zt_tick" becomes
    // ":/bitmaps/ZT_TICK.png". A miss is not remembered, so an unknown name is tried again on each
    // lookup.
    const QString builtIn = QStringLiteral(":/bitmaps/") + name.toUpper() + QStringLiteral(".png");
    if (!name.isEmpty() && AddNamedImage(name, builtIn))
        return &find(name)->picture;
    return nullptr;
}

int NamedImageCount()
{
    return static_cast<int>(table().size());
}

void ClearNamedImages()
{
    table().clear();
}

// With x = 100 and a width of 33, niaRight gives 67 and niaHorizontalCentre gives 84, since 33 / 2
// is cut to 16.
QPoint NamedImagePosition(int x, int y, int width, int height, int flags)
{
    if (!(flags & niaLeft)) {
        if (flags & niaRight)
            x -= width;
        else if (flags & niaHorizontalCentre)
            x -= width / 2;
    }
    if (!(flags & niaTop)) {
        if (flags & niaBottom)
            y -= height;
        else if (flags & niaVerticalCentre)
            y -= height / 2;
    }
    return {x, y};
}

void DrawImageOnDC(QPainter& painter, const QImage& picture, int x, int y, bool blend)
{
    // Saved and restored so that the caller's composition mode survives.
    painter.save();
    if (blend) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(x, y, picture);
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // RGB32 carries no alpha, so the whole rectangle is replaced, whatever was beneath.
        painter.drawImage(x, y, picture.convertToFormat(QImage::Format_RGB32));
    }
    painter.restore();
}

void StretchImageOnDC(
    QPainter& painter, const QImage& picture, int x, int y, int width, int height, bool blend)
{
    painter.save();
    const QRect target(x, y, width, height);
    if (blend) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(target, picture);
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(target, picture.convertToFormat(QImage::Format_RGB32));
    }
    painter.restore();
}

void DrawNamedImage(const QString& name, QPainter& painter, int x, int y, int flags, bool blend)
{
    const QImage* picture = GetNamedImage(name);
    if (!picture)
        return;
    const QPoint at = NamedImagePosition(x, y, picture->width(), picture->height(), flags);
    DrawImageOnDC(painter, *picture, at.x(), at.y(), blend);
}

void StretchNamedImage(
    const QString& name, QPainter& painter, int x, int y, int width, int height, bool blend)
{
    if (const QImage* picture = GetNamedImage(name))
        StretchImageOnDC(painter, *picture, x, y, width, height, blend);
}

} // namespace albumen
