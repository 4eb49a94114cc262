#pragma once

#include "document/objects/FBLayoutObject.h"
#include "imaging/photo/ZTImageCache.h"
#include "imaging/vector/SVGImage.h"

#include <memory>

namespace albumen {

class TFBBackgroundObject;

// Draws a background's picture. The plain renderer paints white; the object chooses one
// for the kind of picture at every load.
class TFBBackgroundRendererBase {
public:
    explicit TFBBackgroundRendererBase(TFBBackgroundObject* background);
    virtual ~TFBBackgroundRendererBase();
    TFBBackgroundRendererBase(const TFBBackgroundRendererBase&) = delete;
    TFBBackgroundRendererBase& operator=(const TFBBackgroundRendererBase&) = delete;

    virtual void Load(const QString& argument) {}
    // Fills the background's screen rectangle with white.
    virtual void Paint(Bitmap32& buffer);
    virtual void MirrorHorizontal() {}
    virtual void MirrorVertical() {}

protected:
    TFBObjectIni* FKeyStore = nullptr;
    TFBBackgroundObject* FBackground = nullptr;
};

// A JPEG picture of the library, or the user's picture kept in the object's cache file.
class TFBBackgroundRendererBmp : public TFBBackgroundRendererBase {
public:
    explicit TFBBackgroundRendererBmp(TFBBackgroundObject* background);

    void Load(const QString& argument) override;
    void Paint(Bitmap32& buffer) override;
    void MirrorHorizontal() override;
    void MirrorVertical() override;

    const Bitmap32& Picture() const { return FBitmap; }

private:
    // The page's picture made from the book's copy of the person's picture; false when it
    // cannot be.
    bool pagePictureFromFile(const QString& file);

    Bitmap32 FBitmap;
    TZTImageCache FCache;
};

// A vector drawing, kept in the cache file in its compact form after the first load.
class TFBBackgroundRendererVector : public TFBBackgroundRendererBase {
public:
    explicit TFBBackgroundRendererVector(TFBBackgroundObject* background);

    void Load(const QString& argument) override;
    void Paint(Bitmap32& buffer) override;

    const TSVGImage& Document() const { return FDocument; }

private:
    TSVGImage FDocument;
};

// The picture under all other objects of a page (kind "bgd"): a library background, a
// picture of the user's, or a vector drawing; one half of a picture that spans the double
// page when `split` is "1" (left) or "3" (right).
class TFBBackgroundObject : public TFBLayoutObject {
public:
    TFBBackgroundObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);
    ~TFBBackgroundObject() override;

    bool HitTest(int x, int y) override;
    void Paint(Bitmap32& buffer) override;
    bool IsEmpty() const override;
    QString GetStatusText() const override;
    bool LoadFromIni(const QString& argument) override;
    void UpdateWarnings() override;
    void MakeDataLocal() override;
    void AssignFile(const QString& fileName) override;

    bool IsDoublePage() const;
    // Bits 1 left-right, 2 top-bottom.
    void Mirror(int bits);
    // Back to the page template's background.
    void Reset();

    const QString& Data() const { return FData; }
    const QString& Type() const { return FType; }
    int Alignment() const { return FAlignment; }
    bool Split() const { return FSplit; }
    void SetSplit(bool split) { FSplit = split; }
    TFBBackgroundRendererBase* Renderer() const { return FRenderer.get(); }

    // A user's picture ("image", "customimage") rather than a library picture.
    bool IsUserPicture() const;
    // The page's part of the view, which the picture is clipped to.
    QRect PageScreenRect() const;
    // The person's picture is in the book but cannot be shown (damaged, missing, refused):
    // the page says so and the pre-order check lists it.
    bool PictureRefused() const { return FPictureRefused; }
    void SetPictureRefused(bool refused) { FPictureRefused = refused; }

private:
    QString FData;
    int FAlignment = 0;
    std::unique_ptr<TFBBackgroundRendererBase> FRenderer;
    bool FSplit = false;
    bool FPictureRefused = false;
    QString FType;
};

// The native file of a library picture named by a stored name without extension
// ("{lib}\background\sea_de"): the name itself with ".image", else through a "link" file in its
// folder (which names the folder that holds the picture), else the file name cut at its
// last "_" (a language variant falls back to the common picture). Empty when none exists.
QString ResolveLibraryPicture(const QString& name);

// What a picture file holds, by its first bytes: a JPEG, a vector drawing (an XML prolog or
// "<svg"), or anything else.
enum class BackgroundFileKind { Other, Jpeg, Vector };
BackgroundFileKind SniffBackgroundFile(const QString& nativeFileName);

} // namespace albumen
