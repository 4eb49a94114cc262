#pragma once

#include "document/objects/FBLayoutObject.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/ZTImageCache.h"

#include <QRect>
#include <QRectF>

#include <cstdint>
#include <exception>
#include <functional>

namespace albumen {

// How a photo lies in its frame: the drawn size, the crop rectangle it came from and the
// part of the oriented photo that shows.
struct TImageDrawGeometry {
    float DrawWidthMM = 0;
    float DrawHeightMM = 0;
    std::uint32_t DrawWidthPixels = 0; // at 72 pixels per inch, rounded
    std::uint32_t DrawHeightPixels = 0;
    TRect CropRect;
    TRect SourceRect; // in oriented photo pixels
};

// Flags of TFBImageObject::Rebuild.
namespace RebuildFlag {
constexpr std::uint16_t ReloadRaw = 1;
constexpr std::uint16_t NeverReload = 2;
constexpr std::uint16_t ScreenPicture = 4;
constexpr std::uint16_t AdjustedPicture = 8;
constexpr std::uint16_t Effect = 16;
constexpr std::uint16_t SaveCache = 32;
constexpr std::uint16_t KeepCacheKey = 128;
} // namespace RebuildFlag

// A photo frame on a page (kind "img"). The photo is copied into the project folder as
// "<id>.image" and never changed; adjustments live in its settings ("<id>.flt") and a
// pixel edit of the image editor goes to "<id>.imagex". The screen-size picture and its
// adjusted copy are kept in the cache file "<id>.cac", so turning pages never decodes the
// full photo again.
class TFBImageObject : public TFBLayoutObject {
public:
    TFBImageObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);
    ~TFBImageObject() override;

    void Paint(Bitmap32& buffer) override;
    // What a frame without a picture to show says: a photo asked for, or, where the book has
    // a photo for it that cannot be shown, that it cannot.
    QString PlaceholderCaption() const;
    QString GetHint() const override;
    bool LoadFromIni(const QString& argument) override;
    void SaveToIni() override;
    void UpdateWarnings() override;
    void MakeDataLocal() override;
    // "file|option": copies the file in as the object's photo; option "fit" shows it whole.
    void AssignFile(const QString& text) override;
    void CopyContent() override;
    void PasteContent() override;
    void RefreshCache() override;
    void ReleaseFiles() override;

    TImageDrawGeometry GetDrawGeometry() const;
    void Rebuild(std::uint16_t flags);
    // Back to an empty frame: files deleted, default settings; with reload the keys are read
    // again.
    void Clear(bool reload);
    // Saves the picture as a temporary JPEG and assigns it; false when it could not be saved.
    bool PasteBitmap(const Bitmap32& bitmap);

    void SetAutoCorrection(int value);
    void SetBrightness(int value); // -100..100
    void SetSharpness(int value); // 0..10
    void SetFitWhole(bool fit);
    void SetMaskFrame(const TMaskFrameData& data);
    // Bits 1 left-right, 2 top-bottom.
    void Mirror(int bits);
    // 1 a quarter turn counter-clockwise, 2 a half turn, 3 a quarter turn clockwise.
    void Rotate(int kind);
    // Exchanges the photos (with their files) of this object and another.
    void SwapImages(TFBImageObject& other);
    // The image editor's result. Raises ImageFileError when the changed photo could not be
    // written (the editor reports a failed save); the undo step is closed in every case.
    void ApplyEdit(const Bitmap32& bitmap, const TFBImageProperties& settings, bool withUndo);

    // Loads the full-size photo (".imagex" before ".image") and copies it into the target
    // when one is given; false when it cannot be loaded.
    // `failure`, when given, receives why the photo could not be decoded (an ImageFileError
    // for a file refused or damaged).
    bool LoadRawBitmap(Bitmap32* target, std::exception_ptr* failure = nullptr);

    const TFBImageProperties& Settings() const { return FSettings; }
    TFBImageProperties& Settings() { return FSettings; }
    TZTImageCache& Cache() { return FCache; }
    const Bitmap32& DrawPicture() const;
    bool HasRawBitmap() const { return !FRawBitmap.empty(); }
    // The denominator the raw photo was last decoded at (1 full size; 2, 4, 8 DCT-scaled).
    int RawScale() const { return FRawScale; }

    // The sizes of the screen picture for a source part of sw x sh pixels in a box of
    // bw x bh pixels (exposed for tests).
    static QSize CachedSize(
        double sourceWidth, double sourceHeight, double boxWidth, double boxHeight, bool fitWhole);

    // Tests inject a failing copy here (source, target native paths); the default copies.
    static std::function<bool(const QString& source, const QString& target)>& CopyFileHook();

private:
    void storeSettings();
    QString fileName(const QString& extension) const;
    void createCachedBitmap();
    void prepareDrawBitmap(const QRect& source);
    bool loadRaw(bool forScreen, std::exception_ptr* failure = nullptr);
    struct ScreenPart {
        QRect source; // in the stored photo's pixels
        QSize wanted; // the screen picture's size
    };
    ScreenPart screenPart(QSize full) const;
    void freeRaw();
    QSize screenBoxSize() const;

    TZTImageCache FCache;
    TImageDrawGeometry FGeometry;
    TFBImageProperties FSettings;
    Bitmap32 FRawBitmap;
    int FRawScale = 1;
    QRectF FRawSource; // the part of the stored photo the raw copy holds, in its pixels
    bool FRawWhole = true;
    bool FDrawFromLayer = false; // the draw picture is the layer's bitmap (an effect is on it)
    bool FDrawValid = false;
};

} // namespace albumen
