/*
 * Holds the state a project has whatever its pages are, and the workspace grid that belongs to it.
 * A grid setter stores its value and pushes it on to the grid layer, the rubber band or both; as
 * either may be absent, values can be set first and reach a target once it is attached. The
 * project counts nested updates in UpdateLock: while it is above zero, the grid asks for no
 * repaint and SetModified sends no notice, and the EndUpdate that brings it to zero invalidates
 * the view.
 */
#include "document/project/ZTProject.h"

#include "foundation/text/Numbers.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/TransformationLayer.h"

#include <cmath>
#include <limits>

namespace albumen {

// ---- grid ------------------------------------------------------------------------------------

TZTGrid::TZTGrid(TZTProject* project) : ClipRect(VeryLargeRect()), Project(project)
{
}

QRectF TZTGrid::VeryLargeRect()
{
    constexpr double big = 2147483648.0;
    return QRectF(QPointF(-big, -big), QPointF(big, big));
}

void TZTGrid::SetSnap(bool snap)
{
    if (snap == Snap)
        return;
    Snap = snap;
    ApplyToGridLayer();
    ApplyToRubberBand();
}

void TZTGrid::SetColor(std::uint32_t color)
{
    if (color == Color)
        return;
    Color = color;
    ApplyToGridLayer();
}

void TZTGrid::SetGridLayer(GridLayer* layer)
{
    GridLayerPtr = layer;
    ApplyToGridLayer();
}

// Has no check for an equal value, so calling it again with the same origin recomputes the pixels
// for the current screen resolution.
void TZTGrid::SetOrigin(QPointF originMM)
{
    OriginMM = originMM;
    const double ppi = ScreenPixelsPerInch();
    OriginPixels = QPoint(MMToPixels(ppi, originMM.x()), MMToPixels(ppi, originMM.y()));
    ApplyToGridLayer();
}

void TZTGrid::SetSize(float spacingMM)
{
    if (spacingMM == SpacingMM)
        return;
    SpacingMM = spacingMM;
    ApplyToGridLayer();
}

void TZTGrid::SetRotationSnap(float degrees)
{
    if (degrees == RotationSnap)
        return;
    RotationSnap = degrees;
    ApplyToRubberBand();
}

void TZTGrid::SetStyle(std::uint8_t style)
{
    if (style == Style)
        return;
    Style = style;
    ApplyToGridLayer();
}

void TZTGrid::SetRubberBand(TransformationLayer* band)
{
    RubberBand = band;
    ApplyToRubberBand();
}

void TZTGrid::SetVisible(bool visible)
{
    if (visible == Visible)
        return;
    Visible = visible;
    ApplyToGridLayer();
}

void TZTGrid::ResetClipRect()
{
    ClipRect = VeryLargeRect();
}

void TZTGrid::ApplyToGridLayer()
{
    if (!GridLayerPtr)
        return;
    GridLayerPtr->SetStyle(Style != 0 ? GridLayer::StyleSubdivisions : GridLayer::StyleLines);
    // At 96 pixels per inch, 5 mm give 5 / 25.4 * 96 = about 18.9 pixels. The default of 0 mm
    // would give 0, so the spacing is held at 1 pixel or more.
    SpacingPixels = float(SpacingMM / 25.4 * ScreenPixelsPerInch());
    if (SpacingPixels < 1.0f)
        SpacingPixels = 1.0f;
    GridLayerPtr->SetSpacing(SpacingPixels);
    GridLayerPtr->SetOrigin(QPointF(OriginPixels));
    // A quarter of the spacing, at most 10: a layer spacing of 18.9 gives 4.7, rounded to 5. A
    // spacing of 1 gives 0, which is raised to 1 for the layer while the field keeps 0.
    Subdivision = std::min(RoundHalfEvenToInt(GridLayerPtr->Spacing() / 4), 10);
    GridLayerPtr->SetSubdivision(std::max(1, Subdivision));
    GridLayerPtr->SetColor(0, Color);
    if (Snap)
        GridLayerPtr->SnapOptions |= GridLayer::SnapPositions | GridLayer::SnapSizes;
    else
        GridLayerPtr->SnapOptions
            &= std::uint8_t(~(GridLayer::SnapPositions | GridLayer::SnapSizes));
    if (Project && Project->UpdateLock <= 0 && Project->Image())
        Project->Image()->Invalidate();
}

void TZTGrid::ApplyToRubberBand()
{
    if (!RubberBand)
        return;
    RubberBand->RotationSnap = RotationSnap;
    std::uint32_t options = RubberBand->Options();
    if (Snap)
        options |= BandOption::SnapToGrid;
    else
        options &= ~BandOption::SnapToGrid;
    RubberBand->SetOptions(options);
}

void TZTGrid::PaintTo(Bitmap32& bitmap)
{
    if (!Visible || !GridLayerPtr)
        return;
    QRect clip = bitmap.boundsRect();
    ImageView* view = Project ? Project->Image() : nullptr;
    if (!ClipRect.isEmpty() && view) {
        const double ppi = ScreenPixelsPerInch();
        const ViewTransform& t = view->Transform();
        auto toView = [&](QPointF mm) {
            const QPointF px(MMToPixelsF(ppi, mm.x()), MMToPixelsF(ppi, mm.y()));
            const QPointF v = t.ToView(px);
            // The clamp keeps each corner inside int, and the distance between two corners, at
            // most 2e9, still fits too; VeryLargeRect would overflow without it.
            return QPoint(RoundHalfEvenToInt(std::clamp(v.x(), -1e9, 1e9)),
                RoundHalfEvenToInt(std::clamp(v.y(), -1e9, 1e9)));
        };
        // QRect counts its bottom right corner as inside, so one pixel is taken off: edges at 10
        // and 20 cover pixels 10 to 19.
        clip &= QRect(toView(ClipRect.topLeft()), toView(ClipRect.bottomRight()) - QPoint(1, 1));
    }
    if (!clip.isEmpty())
        GridLayerPtr->PaintInto(bitmap, clip);
}

// ---- project --------------------------------------------------------------------------------

TZTProject::TZTProject(ImageView* view)
    : PositionedLayer(view ? &view->Layers() : nullptr),
      Grid(std::make_unique<TZTGrid>(this)),
      image_(view)
{
}

TZTProject::~TZTProject() = default;

void TZTProject::EndUpdate()
{
    if (UpdateLock > 0)
        --UpdateLock;
    if (UpdateLock == 0 && image_)
        image_->Invalidate();
}

void TZTProject::UpdateLanguage()
{
}

QString TZTProject::GetProductText() const
{
    if (ProductCode == 0xFFFF)
        return {};
    return QStringLiteral("%1").arg(ProductCode, 2, 16, QLatin1Char('0')).toUpper();
}

void TZTProject::SetProductText(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok, 16);
    // FFFF itself is refused because it is the code for no product. 1A is kept as 26 although it
    // has no name, so ProductName becomes empty.
    ProductCode = ok && !text.trimmed().startsWith(u'+') && value < 0xFFFF ? int(value) : 0xFFFF;
    ProductName = ProductNameOf(ProductCode);
}

// Clears Untouched whatever the value. A notice held back by the lock is not sent later: EndUpdate
// only invalidates the view.
void TZTProject::SetModified(bool value, std::uint8_t what, int how)
{
    Modified = value;
    Untouched = false;
    if (UpdateLock <= 0)
        NotifyChange(what, how);
}

void TZTProject::NotifyChange(std::uint8_t what, int how)
{
    if (OnChange)
        OnChange(this, what, how);
}

void TZTProject::NotifyProgress(int percent)
{
    if (OnProgress)
        OnProgress(this, percent);
}

QString TZTProject::ProductNameOf(int code)
{
    static const char* const names[] = {"albumen-photobook", "albumen-photopage",
        "albumen-calendar", "albumen-cards", "albumen-poster", "albumen-canvas", "albumen-mug"};
    if (code < 0 || code > 6)
        return {};
    return QString::fromLatin1(names[code]);
}

} // namespace albumen
