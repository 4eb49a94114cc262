/*
 * Extends DocumentFixture with a photo folder outside the project, helpers that turn key stores
 * into layers, and a way to paint the view into a bitmap. A test usually writes a photo, places an
 * object on left() or right() and compares the painted pixels with near. A derived SetUp has to
 * call this one first, since the photo folder hangs on the base fixture's temp. TearDown puts back
 * static settings that would otherwise leak into later tests.
 */
#pragma once

// Photos made in code and image objects placed on the fixture's middle double page.

#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBImageObject.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/imageview/PaintStages.h"

#include <QImage>
#include <QPainter>

#include "DocumentFixture.h"

namespace albumen::test {

// Four quadrants of different colours: any turn or mirror of the photo shows in them.
inline const Color32 QuadrantColors[4] = {0xFFE00000u, 0xFF00C000u, 0xFF0000E0u, 0xFFE0E000u};

inline QImage quadrantPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    // With an odd size the right and lower parts take the extra pixel, 5 becoming 2 + 3, so no
    // pixel stays unpainted.
    const int hw = width / 2, hh = height / 2;
    painter.fillRect(0, 0, hw, hh, QColor::fromRgba(QuadrantColors[0]));
    painter.fillRect(hw, 0, width - hw, hh, QColor::fromRgba(QuadrantColors[1]));
    painter.fillRect(0, hh, hw, height - hh, QColor::fromRgba(QuadrantColors[2]));
    painter.fillRect(hw, hh, width - hw, height - hh, QColor::fromRgba(QuadrantColors[3]));
    return image;
}

// Compares the three colour channels and ignores alpha. A difference equal to the tolerance still
// passes, which leaves room for JPEG loss and smoothing.
inline bool near(Color32 a, Color32 b, int tolerance = 40)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class ImageObjectFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        photos = temp.filePath(QStringLiteral("photos"));
        QDir().mkpath(photos);
    }
    void TearDown() override
    {
        TFBEdit::BadResDpi = 150;
        TFBEdit::MinResDpi = 250;
        // The hook is shared by all image objects, so a replacement left in place would act in the
        // next test as well.
        TFBImageObject::CopyFileHook() = defaultCopy;
        DocumentFixture::TearDown();
    }

    TFBSinglePage& left() { return *edit.DoublePages[2]->LeftPage; }
    TFBSinglePage& right() { return *edit.DoublePages[2]->RightPage; }

    // A photo file outside the project folder.
    QString writePhoto(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString file = QDir(photos).filePath(name);
        // A failed write is recorded but does not stop the test; the path is returned all the
        // same.
        EXPECT_TRUE(image.save(file, format, 95));
        return file;
    }

    TFBImageObject* imageObject(TFBSinglePage& page, const QByteArray& position,
        std::uint8_t mode = dmWorkspace, const QString& id = {})
    {
        TFBObjectIni* keyStore = addObject(page, otImage, position, {}, id);
        return layerOf(keyStore, mode);
    }
    TFBImageObject* layerOf(TFBObjectIni* keyStore, std::uint8_t mode = dmWorkspace)
    {
        auto* layer = static_cast<TFBImageObject*>(
            CreateLayoutObject<TFBImageObject>(&edit, mode, &view.Layers(), keyStore));
        if (IsLinkedDisplayMode(mode))
            keyStore->Layer = layer;
        return layer;
    }
    Bitmap32 paint()
    {
        Bitmap32 buffer(view.Width(), view.Height());
        // White is the background that searches for dark pixels depend on.
        buffer.clear(Color32White);
        // Drops the view's other stages, so that the bitmap shows visible layers and nothing else.
        view.Stages().Clear();
        view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        view.Invalidate();
        view.Paint(buffer);
        return buffer;
    }
    // Deletes the page objects' layers (the view also holds the document's own layer).
    void dropLayers()
    {
        LayerCollection& layers = view.Layers();
        // Counting down keeps the indexes still to be visited valid when a deleted layer leaves
        // the collection.
        for (int i = layers.Count() - 1; i >= 0; --i)
            if (auto* layer = dynamic_cast<TFBLayoutObject*>(layers.Items(i)))
                delete layer;
    }
    QString homeFile(const QString& name) const { return QDir(home).filePath(name); }

    QString photos;
    // Taken when the fixture is constructed, before a test body can replace the hook.
    std::function<bool(const QString&, const QString&)> defaultCopy
        = TFBImageObject::CopyFileHook();
};

} // namespace albumen::test
