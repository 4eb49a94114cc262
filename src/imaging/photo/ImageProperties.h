#pragma once

#include "imaging/photo/EffectResource.h"
#include "imaging/photo/TRect.h"
#include "platform/bitmap/Color32.h"

#include <QString>

#include <cstdint>

class QIODevice;

namespace albumen {

// Kinds of a photo's mask, frame or decoration effect.
enum : std::uint8_t {
    mfNone = 0,
    mfSquareMask = 1,
    mfRoundMask = 2,
    mfFrame = 3,
    mfDecoration = 4
};

// The mask, frame or decoration effect of one photo.
struct TMaskFrameData {
    std::int32_t Resolution = 0; // pixels per inch at which FrameWidth becomes pixels (not stored)
    float ScaleFactor = 0.0f; // applied to FrameWidth before conversion (not stored)
    std::uint8_t Kind = mfNone;
    QString EffectName; // base name of the files in {libroot}\effects\ (a name, never a path)
    bool UseColor = false; // masks: fill the cut-away part with Color
    float FrameWidth = 5.0f; // millimetres
    Color32 Color = 0xFFFFFFFFu;
    TRect ClipRect; // the photo's CropRect, filled before the effect is loaded (not stored)
    TEffectResourceHandle Resource; // the loaded effect (not stored)
};

// Every non-destructive setting of one photo. Plain value semantics; see TEffectResource for
// what a copy does with the loaded effect.
struct TFBImageProperties {
    std::int32_t SourceWidth = 0;
    std::int32_t SourceHeight = 0;
    std::int32_t OrientedWidth = 0;
    std::int32_t OrientedHeight = 0;
    float ReservedValue = 0.0f;
    QString Orientation = QStringLiteral("0123");
    bool FitWhole = false;
    TRect CropRect; // in oriented pixels; left and right both 0: not set
    TRect MaskRect; // where a mask or frame is drawn on the working bitmap
    TRect ReservedRect;
    std::int32_t Brightness = 0;
    std::int32_t Contrast = 0;
    std::int32_t GammaX100 = 100;
    std::int32_t RedShift = 0;
    std::int32_t GreenShift = 0;
    std::int32_t BlueShift = 0;
    std::int32_t HueShift = 0;
    std::int32_t SaturationShift = 0;
    std::int32_t LightnessShift = 0;
    std::uint8_t AutoCorrection = 0; // 0 none, 1 levels, 2 white points, 3 equalisation, 4 contrast
    std::uint8_t Toning = 0; // 0 none, 1 gray, 2 sepia, 3 brown, 4 cold
    TMaskFrameData MaskFrame;
    std::int32_t Sharpness = 0;
    bool LockAspect = false;
    bool SourceChanged = false; // run-time only
    bool HasTransparency = false; // run-time only: result of ApplyImageProperties
};

// The process-wide default record. New photos, reset photos and order rendering start from
// it; loading a design style changes its MaskFrame part.
TFBImageProperties& DefaultImageProperties();

// One row of the orientation table.
struct TRotData {
    const char* Key;
    std::int32_t Rotation; // quarter turns clockwise
    std::int32_t Flip; // bit 1 mirror left-right, bit 2 mirror top-bottom
};
extern const TRotData RotationTable[8];

// Looks the text up in the orientation table; no row: no turn, no mirror.
void OrientationFromString(const QString& orientation, std::int32_t& rotation, std::int32_t& flip);

// Maps a rectangle from oriented to source pixel coordinates.
TRect OrientRect(const TFBImageProperties& properties, const TRect& rect);
TRect GetOrientedCropRect(const TFBImageProperties& properties);

// The "FLTR" form. Writing must start at position 0 of the stream: the header is rewritten
// there at the end. Raises EWriteError when the device refuses a write.
void WriteImageProperties(QIODevice& stream, const TFBImageProperties& properties);
// The record as WriteImageProperties stores it.
QByteArray ImagePropertiesBytes(const TFBImageProperties& properties);
// A stream that does not start with "FLTR" leaves the record unchanged. A short stream
// raises EReadError.
void ReadImageProperties(QIODevice& stream, TFBImageProperties& properties);

// True when the file exists and was read (also when it did not hold the form); false and the
// record untouched when it is missing. Read errors propagate.
bool ReadImagePropertiesFile(const QString& fileName, TFBImageProperties& properties);
// Replaces the file atomically; up to 5 attempts, 100 ms apart. True when written; on false
// the previous file is intact.
bool WriteImagePropertiesFile(const QString& fileName, const TFBImageProperties& properties);

// The target gets the source's stored values as its own copy; its run-time fields stay and its
// effect resource is released.
void CloneImageProperties(TFBImageProperties& target, const TFBImageProperties& source);
// Equal in everything the user can see (orientation, adjustments, effect, sharpness).
bool SameImageProperties(const TFBImageProperties& a, const TFBImageProperties& b);

void SetImageMaskFrame(TFBImageProperties& properties, const TMaskFrameData& data);
void AssignMaskFrameData(const TMaskFrameData& source, TMaskFrameData& target);

// Reads "<effect>;<colour>;<width>" from an ANSI ini file into the record's effect.
void ReadMaskFrameSetting(const QString& iniFileName, const QString& section, const QString& key,
    TFBImageProperties& properties);

// True for a name that may stand for effect files: not empty, no path separator, no ":" and
// no "..". Other names mean no effect.
bool IsSafeEffectName(const QString& effectName);
// "{libroot}\effects\<name><extension>" as a native path (empty for an unsafe name).
QString EffectFileName(const QString& effectName, const QString& extension);

// The kind named by the effect's ".data" file; 0 when missing or unknown.
std::uint8_t GetEffectKind(const QString& effectName);

// Loads the effect of the record into Resource (releasing the previous one). A missing mask
// picture raises; frame and decoration failures only leave Resource empty.
void LoadEffectResources(TMaskFrameData& data);
void FreeEffectResources(TMaskFrameData& data);

} // namespace albumen
