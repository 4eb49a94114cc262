#pragma once

#include "document/objects/FBObjectTypes.h"
#include "document/objects/ObjectHelpers.h"
#include "platform/bitmap/AffineTransformation.h"
#include "platform/imageview/BitmapLayer.h"

#include <QByteArray>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <optional>

namespace albumen {

class TFBEdit;
class TFBLayoutObject;
class TFBObjectIni;

// What a page object needs of the rubber band attached to it while it is selected for
// transformation (the document's transformation layer implements it).
class TFBHandleBand {
public:
    virtual ~TFBHandleBand() = default;
    // The band's current centre on the double page, millimetres (moves during a drag).
    virtual QPointF BandCentreMM() const = 0;
    // The band's rectangle in view pixels.
    virtual QRectF BandScreenRect() const = 0;
    // Brings the band in line with the object after the object moved.
    virtual void SyncWithObject() = 0;
    // The attached object is going away (its double page was shown again or it was
    // deleted): the band lets go of it.
    virtual void ObjectGone(TFBLayoutObject* object) {}
};

// The base of every page object shown on an image view: a bitmap layer backed by its key
// store. Geometry is held in millimetres on the object's single page (x, y the centre,
// rotation in degrees, positive counter-clockwise); the layer is laid out at 72 pixels
// per inch and the view's scale and shift are applied on top.
//
// Kinds derive from it and override the virtual operations below (the ones marked
// "kinds"); they are made through CreateLayoutObject<Kind> (FBObjectKinds.h), which runs
// Initialize() once the object is fully constructed.
class TFBLayoutObject : public BitmapLayer {
public:
    TFBLayoutObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);
    ~TFBLayoutObject() override;

    // Reads the key store (LoadFromIni without argument); called by the kind registry.
    void Initialize();

    // -- the layer operations --------------------------------------------------------------
    // Inside the polygon of the four corners, and the object is selectable.
    bool HitTest(int x, int y) override;
    // Kinds paint their content; the base keeps the bitmap layer's own painting.
    void Paint(Bitmap32& buffer) override;
    // Unless the update count is above 0: the view repaints the bounding rectangle.
    void Changed() override;
    // The rotated box reaches beyond the location.
    QRect ViewBounds() const override;
    // The document calls these on the selected object (base: nothing).
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;

    // -- virtual operations of the kinds -----------------------------------------------------
    virtual bool IsEmpty() const { return FEmpty; }
    virtual QString GetHint() const { return {}; }
    // Millimetres; the base sets no upper limit (2^31 mm each way).
    virtual QSizeF GetMaxSize() const { return {2147483648.0, 2147483648.0}; }
    virtual QSizeF GetMinSize() const { return {10.0, 10.0}; }
    // " x / y unit; w x h unit; r°" for the status bar.
    virtual QString GetStatusText() const;
    // Reads the base keys; true on success (the keys read so far stay on failure).
    virtual bool LoadFromIni(const QString& argument);
    // Receives the result of the object's script (UTF-8).
    virtual void SetText(const QByteArray& utf8Text) {}
    // Writes the base keys into the key store.
    virtual void SaveToIni();
    // The geometry warnings (kinds add theirs).
    virtual void UpdateWarnings();
    // Runs first in LoadFromIni: upgrades older keys or pulls outside files in.
    virtual void MakeDataLocal() {}
    virtual void AssignFile(const QString& fileName) {}
    // System clipboard content of the object.
    virtual void CopyContent() {}
    virtual void PasteContent() {}
    // Moves the centre (nothing while the position is fixed).
    virtual void MoveTo(bool relative, double x, double y);
    // LoadFromIni without argument, unless the update count is above 0.
    virtual void Reload();
    virtual void AttachHandles(TFBHandleBand* band);
    virtual void DetachHandles();
    // Rebuilds cached pictures after a handle drag changed the size.
    virtual void RefreshCache() {}
    // Takes the rubber band's result (centre on the double page).
    virtual void SetBoundsFromHandles(
        double rotation, double height, double width, double centreY, double centreX);
    // The undo type of a handle drag: move (1), rotation (15), any other handle stretches.
    virtual int GetTransformUndoType(int handleCode) const;
    // Lets go of the object's files (a loaded raw picture) before the key store deletes them.
    virtual void ReleaseFiles() {}

    // -- state and geometry -------------------------------------------------------------------
    TFBEdit* Edit() const { return FEdit; }
    // The book and its key stores are gone while this layer lives on (nullptr from now).
    void BookGone();
    TFBObjectIni* KeyStore() const { return FKeyStore; }
    std::uint8_t DisplayMode() const { return FDisplayMode; }
    std::uint8_t Kind() const;
    TFBLayoutObjectStates State() const { return FState; }
    void SetState(TFBLayoutObjectStates state);
    double X() const { return FX; }
    double Y() const { return FY; }
    double WidthMM() const { return FWidth; }
    double HeightMM() const { return FHeight; }
    double Rotation() const { return FRotation; }
    void SetX(double x) { FX = x; }
    void SetY(double y) { FY = y; }
    // Sets the geometry in millimetres (no checks of the state bits) and updates the layer.
    void SetGeometry(double x, double y, double width, double height, double rotation);
    int WidthPixels() const { return FWidthPx; }
    int HeightPixels() const { return FHeightPx; }
    const TFBCorners& Corners() const { return FCorners; }
    const AffineTransformation& Transformation() const { return FTransformation; }
    TFBHandleBand* Handles() const { return FHandles; }
    bool PictureValid = false;
    std::uint8_t BadgePlace = 0; // 0 bottom-right inside, 1 page corner, 2 bottom centre
    Layer* GridLayer = nullptr; // drawn by the topmost background
    QString SizeText; // "%dpx x %dpx" of image objects

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    void UpdateGeometry(bool withLocation);
    // Bits 1 outside the safe area, 2 across the middle, 4 across an edge of the centre zone.
    int CheckGeometry();
    double GetPageOffset() const;
    QPointF GetAbsoluteCentre() const;
    QRect GetBoundingRect() const;
    enum class Rounding { Nearest = 0, Outward = 1, Inward = 2 };
    QRect GetScreenRect(Rounding rounding = Rounding::Nearest, bool fromHandles = false) const;
    void ShowWarningTip() const;

    // Whether the layer is being drawn into a picture (no interactive decorations).
    bool Offscreen() const { return (LayerOptions() & LayerOption::Offscreen) != 0; }

    // -- painting helpers of the kinds ----------------------------------------------------------
    void PaintPlaceholder(Bitmap32& buffer, const QString& caption, Color32 color);
    void DrawCaption(Bitmap32& buffer, const QString& caption);
    void DrawHatch(Bitmap32& buffer);
    void PaintWarningBadge(Bitmap32& buffer);
    // The font size (millimetres) a caption is drawn with in a box (exposed for tests).
    static double FitCaptionSize(const QString& caption, double boxWidth, double boxHeight);

    // The place a stored index asked for while the view's order was deferred (a whole page
    // being shown); the page puts its objects in order once from these. Empty when none.
    std::optional<int> TakeDeferredIndex();

protected:
    bool FEmpty = true;
    // Zoom and scroll move the corners the hit test and the highlights use.
    void ViewChanged() override { UpdateGeometry(false); }

private:
    QTransform captionTransform() const;
    QRect clipRect(const Bitmap32& buffer) const;
    void clampIndex(int index);
    void runScript(const QString& call);

    TFBEdit* FEdit = nullptr;
    TFBCorners FCorners;
    int FHeightPx = 0;
    TFBObjectIni* FKeyStore = nullptr;
    std::uint8_t FDisplayMode = 0;
    int FWidthPx = 0;
    double FX = 0, FY = 0, FWidth = 0, FHeight = 0, FRotation = 0;
    TFBLayoutObjectStates FState = LayoutObjectState::Initial;
    AffineTransformation FTransformation;
    TFBHandleBand* FHandles = nullptr;
    int FUpdateCount = 0;
    std::optional<int> FDeferredIndex;
};

} // namespace albumen
