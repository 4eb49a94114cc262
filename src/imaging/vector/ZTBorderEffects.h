#pragma once

// Picture frames: a frame file holds an enciphered vector drawing that is drawn with
// marker colours into a mask of the photo's size and merged into the photo. The unit
// also reads the shape lists of decoration effects.

#include "imaging/photo/EffectResource.h"
#include "imaging/photo/TRect.h"
#include "imaging/vector/SVGRender.h"

#include <QImage>

#include <memory>
#include <stdexcept>
#include <vector>

namespace albumen {

// A frame file that gives no frame: no "FRAM" tag, no "DATA" chunk, a drawing that does
// not read or that draws nothing.
class EFrameError : public std::runtime_error {
public:
    explicit EFrameError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TZTCustomFrame : public TSVG_GDI {
public:
    std::uint32_t FrameColor = 0xFFFFFFFF;
    float StrokeWidth = 1.0f; // pixels
    int RenderHeight = 0;
    TRect FrameRect;
    int Pass = 0;
    bool StrokeMode = true;
    int RenderWidth = 0;

    // Reads a frame file into the drawing; throws EFrameError (or the file error).
    void LoadFrameFile(const QString& fileName);
    // Draws the frame mask at the bitmap's size and merges it in. A frame that draws
    // nothing leaves the bitmap as it was and answers false.
    bool ApplyTo(Bitmap32& bitmap);
    // Something to draw at a size above zero.
    bool IsUsable() const;

    void StartTag(TMarlixSAX& parser) override;
    void OverrideStyle(
        TSVGObject& object, QString& fill, double& strokeWidth, QString& stroke) override;
    QRect GetRenderSize() override;
    void Render(QPainter& painter) override;
};

class TZTFrame : public TZTCustomFrame {
public:
    static std::unique_ptr<TZTFrame> CreateFromFile(const QString& fileName);
};

// A frame file of the drawing's XML text: "FRAM" header and the enciphered "DATA"
// chunk. The program only reads frames; our content tools write them with this.
QByteArray PackFrameFile(const QByteArray& drawingXml);

// Mask pixel 0 makes the photo's pixel transparent, exact red gives it the frame colour,
// anything else leaves it.
void MergeFrameMask(Bitmap32& bitmap, const Bitmap32& mask, std::uint32_t frameColor);

// One entry of a decoration's shape list. Types 1 and 2 name Windows metafiles, which no
// drawing step uses: their file names are kept and they are not decoded.
struct TZTShape {
    int Type = 0;
    QString PictureFile; // types 1, 2 and 3
    QImage Picture; // type 3
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    QString Text; // types 0 and 3: the line after its first ";"
};

struct TZTMultiShape {
    QString FileName;
    std::vector<TZTShape> Shapes;
    int Count() const { return int(Shapes.size()); }
};

// More entries than any decoration has: a damaged count reads no further.
inline constexpr int MaximumShapeLayers = 1000;

bool LoadShapeList(const QString& fileName, TZTMultiShape& list);
void FreeShapeList(TZTMultiShape& list);

// The frame engine as the photo pipeline uses it.
class TFrameEffectResource : public TEffectResource {
public:
    std::unique_ptr<TZTFrame> Frame;
};
class TShapeListResource : public TEffectResource {
public:
    TZTMultiShape Shapes;
};
TEffectResourceHandle LoadFrameResource(const QString& frameFile, Color32 color, int widthPixels);
void ApplyFrameFile(Bitmap32& bitmap, const QString& frameFile, const TRect& rect, Color32 color,
    double widthPixels);
TEffectResourceHandle LoadShapeListResource(const QString& dataFile);

} // namespace albumen
