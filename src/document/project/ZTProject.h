#pragma once

#include "foundation/containers/ZTHashList.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/PositionedLayer.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QMenu;

namespace albumen {

class GridLayer;
class ImageView;
class TransformationLayer;
class TZTProject;

// What the main window refreshes on a change notice ("what" bits of OnChange).
namespace ChangeFlag {
constexpr std::uint8_t Commands = 1;
constexpr std::uint8_t Status = 2;
constexpr std::uint8_t Selection = 4;
constexpr std::uint8_t PhotoList = 8;
constexpr std::uint8_t TemplateLibrary = 16;
constexpr std::uint8_t ToolButtons = 32;
constexpr std::uint8_t All = 63;
} // namespace ChangeFlag

// The workspace grid: spacing and origin in millimetres, colour, style, snapping and
// visibility, applied to the workspace's grid layer and the selection's rubber band.
class TZTGrid {
public:
    explicit TZTGrid(TZTProject* project);

    bool Snap = true;
    QRectF ClipRect; // millimetres; empty = no clipping
    std::uint32_t Color = 0x20000000u;
    GridLayer* GridLayerPtr = nullptr; // not owned
    QPoint OriginPixels;
    QPointF OriginMM;
    float SpacingPixels = 5.0f;
    float SpacingMM = 0.0f;
    TZTProject* Project = nullptr;
    float RotationSnap = 5.0f;
    int Subdivision = 8;
    std::uint8_t Style = 1;
    TransformationLayer* RubberBand = nullptr; // not owned
    bool Visible = true;

    void SetSnap(bool snap);
    void SetColor(std::uint32_t color);
    void SetGridLayer(GridLayer* layer);
    void SetOrigin(QPointF originMM);
    void SetSize(float spacingMM);
    void SetRotationSnap(float degrees);
    void SetStyle(std::uint8_t style);
    void SetRubberBand(TransformationLayer* band);
    void SetVisible(bool visible);
    void ResetClipRect();
    // Draws the grid into a view buffer, clipped to ClipRect when that is not empty.
    void PaintTo(Bitmap32& bitmap);

    void ApplyToGridLayer();
    void ApplyToRubberBand();

    static QRectF VeryLargeRect();
};

// The base of the workspace controller: what every project holds whatever its pages are
// (product, format, file, comment, save mode, option lists, grid, modified flag, update
// lock, undo state) and the change and progress notices to the main window. It is itself
// a positioned layer of the workspace view.
class TZTProject : public PositionedLayer {
public:
    explicit TZTProject(ImageView* view);
    ~TZTProject() override;

    bool Cancelled = false;
    TZTHashList Controls;
    bool NoBook = true;
    QString Comment;
    QString FileName;
    QString SaveMode;
    int Version = 0;
    int Format = 0;
    int FormatSub = 0;
    QString FormatDetails;
    TZTHashList Options;
    std::unique_ptr<TZTGrid> Grid;
    bool Modified = false;
    // A new book nobody has changed yet: it counts as modified (it has no file to be saved
    // to), but closing it loses nothing, so nothing asks to save it then.
    bool Untouched = false;
    QMenu* PopupMenu = nullptr; // set by the main window
    QString ProductName;
    QString ProductDetails;
    int ProductCode = 0xFFFF;
    TZTHashList Template;
    QString TemplateId;
    int UndoState = 0; // 0 none, 1 undo available, 2 redo available
    int UndoType = 0;
    std::function<void(TZTProject* sender, std::uint8_t what, int how)> OnChange;
    std::function<void(TZTProject* sender, int percent)> OnProgress;
    int UpdateLock = 0;

    ImageView* Image() const { return image_; }

    // -- virtual operations the workspace controller overrides ---------------------------
    virtual void SetCancel(bool cancel) { Cancelled = cancel; }
    virtual void Close() {}
    virtual void BeginUpdate() { ++UpdateLock; }
    virtual void EndUpdate();
    virtual bool Load(const QString& fileName) { return true; }
    virtual bool Save(const QString& fileName, const QString& mode, const QString& comment)
    {
        return true;
    }
    virtual void Redo() { UndoState = 1; }
    virtual void Undo() { UndoState = 2; }
    virtual void UpdateLanguage();

    QString GetFormatText() const { return QString::number(Format); }
    QString GetFormatSubText() const { return QString::number(FormatSub); }
    // Upper-case hexadecimal, at least two digits; empty for no product (0xFFFF).
    QString GetProductText() const;
    // Hexadecimal 0 to FFFE; anything else (also "FFFFFFFF", which once read as -1) is none.
    void SetProductText(const QString& text);
    void SetModified(bool value, std::uint8_t what = ChangeFlag::All, int how = ChangeFlag::All);
    void NotifyChange(std::uint8_t what, int how);
    void NotifyProgress(int percent);

    // The product names by code (0 is this program's own product).
    static QString ProductNameOf(int code);

private:
    ImageView* image_ = nullptr;
};

} // namespace albumen
