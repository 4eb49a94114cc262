// The workspace controller's own state: the drop, grid, tool and workspace layers and
// their order over the page objects, selection and hover, tools and creative mode, view
// extras and view modes, lookups and the layer dump of crash reports.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "document/workspace/FBPaintStages.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/TransformationLayer.h"
#include "platform/imageview/ZoomLayer.h"

#include <QCryptographicHash>
#include <QMenu>
#include <algorithm>
#include <exception>

namespace albumen {

namespace {

// The cast yields null for the grid, tool, drop and workspace layers, so callers walking the stack
// use the result itself as the test for a page object.
TFBLayoutObject* asObject(Layer* layer)
{
    return dynamic_cast<TFBLayoutObject*>(layer);
}

// Keeps the view's repaint suspended for the lifetime of the guard.
class ViewUpdateGuard {
public:
    explicit ViewUpdateGuard(ImageView& view) : view_(view) { view_.BeginUpdate(); }
    // This also runs when an exception unwinds the scope, so each BeginUpdate stays paired with an
    // EndUpdate even when arranging fails halfway.
    ~ViewUpdateGuard() { view_.EndUpdate(); }
    ViewUpdateGuard(const ViewUpdateGuard&) = delete;
    ViewUpdateGuard& operator=(const ViewUpdateGuard&) = delete;

private:
    ImageView& view_;
};

// Only the pointer's value is printed and nothing is dereferenced, so a dump can hold addresses of
// layers that are gone. Null prints as "0".
QString hexAddress(const void* p)
{
    return QString::number(quintptr(p), 16);
}

} // namespace

// ---- layers -----------------------------------------------------------------------------------

Layer* TFBEdit::makeInertLayer()
{
    ImageView* view = View();
    if (!view)
        return nullptr;
    // The hook's result is returned as it is, so a hook that yields null leaves the caller without
    // a layer.
    if (layerHooks_.CreateDummyLayer)
        return layerHooks_.CreateDummyLayer(*this, view->Layers());
    // takes no input and draws nothing
    auto* layer = new Layer(&view->Layers());
    layer->SetLayerOptions(0);
    return layer;
}

void TFBEdit::SetLayerHooks(TFBLayerHooks hooks)
{
    // The hooks must be stored first because both creators below consult them. ArrangeLayers comes
    // last, to lift the new layers into place and record their addresses in LayerInfo.
    layerHooks_ = std::move(hooks);
    CreateDragDropLayer();
    CreateToolLayer();
    ArrangeLayers(1);
}

void TFBEdit::CreateGridLayer()
{
    ImageView* view = View();
    if (!view)
        return;
    // The grid lets go of the old layer before it is deleted, so it never holds a dangling
    // pointer. Run ArrangeLayers after this method: it hands the new layer to the background and
    // to LayerInfo.
    Grid->SetGridLayer(nullptr);
    delete GridLayerObj;
    GridLayerObj = new GridLayer(&view->Layers());
    // the topmost background paints the grid, so the view must never draw it itself
    GridLayerObj->SetLayerOptions(0x7FFFFFFDu);
    GridLayerObj->SetVisible(false);
    GridLayerObj->SnapOptions = 8;
    Grid->SetGridLayer(GridLayerObj);
}

// Rebuilds the layer from Tool, CreativeMode, ViewExtras and the hooks, so those must be set
// before the call. The new layer still needs ArrangeLayers to reach its place in the stack.
void TFBEdit::CreateToolLayer()
{
    ImageView* view = View();
    if (!view)
        return;
    Grid->SetRubberBand(nullptr);
    delete ToolLayer;
    // Cleared at once, so that a hook asking for Band() during the rebuild gets null instead of
    // the deleted layer, and so that the fallback at the end can tell that nothing was made.
    ToolLayer = nullptr;
    switch (Tool) {
    case WorkspaceTool::Select:
        // Outside creative mode, or without the hook, the select tool gets no band and ends up
        // with the inert layer.
        if (CreativeMode && layerHooks_.CreateTransformationLayer) {
            TransformationLayer* band
                = layerHooks_.CreateTransformationLayer(*this, view->Layers(), GridLayerObj);
            ToolLayer = band;
            if (band) {
                std::uint32_t options = band->Options();
                // A new band takes its visibility from the current view extras. SetViewExtras
                // applies the same rule to a band that already exists.
                if (ViewExtras & ViewExtra::Selection)
                    options &= ~BandOption::Hidden;
                else
                    options |= BandOption::Hidden;
                band->SetOptions(options);
                Grid->SetRubberBand(band);
                // The selection outlives the old band, so the new one has to be told which object
                // it frames.
                if (layerHooks_.AttachObject)
                    layerHooks_.AttachObject(*band, Selected);
            }
        }
        break;
    case WorkspaceTool::Zoom: {
        auto* zoom = new TZoomLayer(&view->Layers());
        zoom->OnZoom = [this](TToolLayer& layer) {
            auto& z = static_cast<TZoomLayer&>(layer);
            // The hook replaces the built-in zooming altogether; applyZoom runs only where no hook
            // is set.
            if (layerHooks_.ZoomChanged)
                layerHooks_.ZoomChanged(*this, z);
            else
                applyZoom(z);
        };
        ToolLayer = zoom;
        break;
    }
    default:
        break;
    }
    // Catches every case that made no layer: another tool, no creative mode, or a hook that
    // returned null.
    if (!ToolLayer)
        ToolLayer = makeInertLayer();
    view->Invalidate();
}

void TFBEdit::applyZoom(TZoomLayer& zoom)
{
    ImageView* view = View();
    if (!view)
        return;
    view->SetScaleMode(ScaleMode::Scale);
    // Zoom() is a percentage, so 150 becomes a scale of 1.5.
    view->SetScale(zoom.Zoom() / 100.0);
    // A negative x marks a zoom without an anchor point, and then no scrolling is asked for. The
    // scale is set first, so the anchor is matched at the new size.
    if (zoom.ViewAnchor().x() >= 0)
        view->ScrollToKeep(QPointF(zoom.BitmapCentre()), QPointF(zoom.ViewAnchor()));
}

void TFBEdit::CreateDragDropLayer()
{
    ImageView* view = View();
    if (!view)
        return;
    delete DragDropLayer;
    DragDropLayer = nullptr;
    if (layerHooks_.CreateDragDropLayer)
        DragDropLayer = layerHooks_.CreateDragDropLayer(*this, view->Layers());
    // Without a hook, or when it returns null, a layer without options stands in, so DragDropLayer
    // is set whenever there is a view.
    if (!DragDropLayer) {
        DragDropLayer = new Layer(&view->Layers());
        DragDropLayer->SetLayerOptions(0);
    }
}

TransformationLayer* TFBEdit::Band() const
{
    // Null while the tool layer is a zoom or inert layer, so callers have to test the result.
    return dynamic_cast<TransformationLayer*>(ToolLayer);
}

// Mode 0 sorts the page objects by their stored index. Any other mode keeps their present order
// but lifts the spine above them. A null view means the workspace's own; another view may be
// passed to arrange a rendering.
void TFBEdit::ArrangeLayers(int mode, ImageView* view)
{
    ImageView* target = view ? view : View();
    if (!target)
        return;
    const bool own = target == View();
    try {
        ViewUpdateGuard guard(*target);
        LayerCollection& layers = target->Layers();
        TFBLayerInfo info;
        info.DragDrop = DragDropLayer;
        info.Grid = GridLayerObj;
        info.Project = this;
        info.Tool = ToolLayer;
        // Counts the workspace, tool, grid and drop layers pushed on top below. SaveSelection
        // relies on it to know where the page objects end, so it must change together with that
        // list.
        info.WorkspaceLayerCount = 4;

        struct Entry {
            TFBLayoutObject* Object;
            int Key;
            int Position;
        };
        std::vector<Entry> objects;
        for (int i = 0; i < layers.Count(); ++i)
            if (TFBLayoutObject* object = asObject(layers.Items(i))) {
                // The present position serves as key when no index is stored or it is not a
                // number. With stored indexes 5, none and 0 at positions 0, 1 and 2 the keys are
                // 5, 1 and 0, so mode 0 reverses the three.
                int key = i;
                if (object->KeyStore() && object->KeyStore()->HasKey("index")) {
                    bool ok = false;
                    const int stored = object->KeyStore()->GetValue("index").trimmed().toInt(&ok);
                    if (ok)
                        key = stored;
                }
                objects.push_back({object, key, i});
            }

        std::vector<Layer*> order;
        order.reserve(objects.size() + 5);
        if (mode == 0) {
            // equal keys keep their present order, so repeated arrangements never
            // reshuffle objects that share an index
            std::stable_sort(objects.begin(), objects.end(), [](const Entry& a, const Entry& b) {
                return a.Key != b.Key ? a.Key < b.Key : a.Position < b.Position;
            });
            for (const Entry& e : objects)
                order.push_back(e.Object);
        } else {
            // Only the first spine found is lifted; a further one keeps its place among the
            // objects. Background, spine, photo becomes background, photo, spine.
            for (const Entry& e : objects) {
                if (!info.Spine && e.Object->Kind() == otSpine)
                    info.Spine = e.Object;
                else
                    order.push_back(e.Object);
            }
            if (info.Spine)
                order.push_back(info.Spine);
        }
        // the four layers always on top, where this view holds them
        for (Layer* top : {static_cast<Layer*>(this), ToolLayer, static_cast<Layer*>(GridLayerObj),
                 DragDropLayer})
            if (top && layers.Contains(top))
                order.push_back(top);
        layers.Reorder(order);

        for (const Entry& e : objects)
            if (IsLinkedDisplayMode(e.Object->DisplayMode()) && e.Object->KeyStore())
                e.Object->SaveToIni();

        // the bounds of arrangement, from the top of the page objects down
        std::vector<TFBLayoutObject*> arranged;
        // Collected afresh because the entries above still have the order from before Reorder,
        // while the bounds below depend on the new one.
        for (int i = 0; i < layers.Count(); ++i)
            if (TFBLayoutObject* object = asObject(layers.Items(i)))
                arranged.push_back(object);
        // The top object is the layer directly beneath the spine, or beneath the workspace layer
        // when no spine was lifted, which is always so in mode 0. It is null when nothing lies
        // beneath.
        if (info.Spine) {
            const int at = layers.IndexOf(info.Spine);
            info.TopObject = at > 0 ? layers.Items(at - 1) : nullptr;
        } else if (layers.Contains(this)) {
            const int at = layers.IndexOf(this);
            info.TopObject = at > 0 ? layers.Items(at - 1) : nullptr;
        } else if (!arranged.empty()) {
            info.TopObject = arranged.back();
        }
        info.TopArrangementObject = info.TopObject;
        // Finds the object just under the lowest dynamic one; for background, photo, dynamic,
        // dynamic that is the photo. The loop starts at 1 because the answer needs a neighbour
        // beneath. Without a match the top object stands.
        for (std::size_t i = 1; i < arranged.size(); ++i)
            if (arranged[i]->Kind() == otDynamic) {
                info.TopArrangementObject = arranged[i - 1];
                break;
            }
        TFBLayoutObject* background = nullptr;
        // The last background met is the topmost and wins. Those beneath it lose their grid
        // pointer, so the grid is not painted more than once.
        for (TFBLayoutObject* object : arranged) {
            if (object->Kind() == otBackground) {
                if (background)
                    background->GridLayer = nullptr;
                background = object;
            }
        }
        if (background)
            background->GridLayer = own ? GridLayerObj : nullptr;
        info.Background = background;
        // the layers of another view are throw-away renderings: their places must not
        // become the workspace's bounds of arrangement
        if (own)
            LayerInfo = info;
    } catch (...) {
    }
}

// Height comes before width in the parameters. An unchanged size returns early, so new margins
// alone do not refit the view.
void TFBEdit::SetWorkspaceSize(int marginX, int marginY, float heightMM, float widthMM)
{
    if (widthMM == WorkspaceWidthMM && heightMM == WorkspaceHeightMM)
        return;
    WorkspaceWidthMM = widthMM;
    WorkspaceHeightMM = heightMM;
    // Millimetres become pixels at 72 to the inch: 210 mm gives 595.28 and so 595, 297 mm gives
    // 841.89 and so 842. The sizes are kept even when there is no view yet.
    WorkspaceWidthPixels = RoundHalfEvenToInt(widthMM / 25.4 * 72);
    WorkspaceHeightPixels = RoundHalfEvenToInt(heightMM / 25.4 * 72);
    Aspect = WorkspaceHeightPixels > 0 ? float(WorkspaceWidthPixels) / WorkspaceHeightPixels : 1;
    ImageView* view = View();
    if (!view)
        return;
    // A tiny size can round to 0 pixels; the bitmap still gets at least 1 by 1, while the fields
    // keep the rounded value.
    view->SetBitmapSize(std::max(1, WorkspaceWidthPixels), std::max(1, WorkspaceHeightPixels));
    view->FitToView(marginX, marginY);
    SetLocation(FloatRect{0, 0, double(WorkspaceWidthPixels), double(WorkspaceHeightPixels)});
}

// Writes one line per layer from the bottom up, then the recorded LayerInfo. That second part
// describes the workspace's own arrangement even when another view is passed.
QString TFBEdit::LayerInfoText(ImageView* view) const
{
    const ImageView* target = view ? view : View();
    QString text;
    if (target) {
        const LayerCollection& layers = target->Layers();
        for (int i = 0; i < layers.Count(); ++i) {
            Layer* layer = layers.Items(i);
            QString line;
            // Each layer has its own try block, so an object that throws costs only its line,
            // written as "-", and the rest of the dump survives.
            try {
                if (const TFBLayoutObject* object = asObject(layer)) {
                    const TFBObjectIni* keys = object->KeyStore();
                    line = (keys ? keys->KindCode() : QString()) + u'\t'
                        + (keys ? keys->Id : QString()) + u'\t'
                        + (keys ? QString::fromLatin1(keys->GetValue("index")) : QString()) + u'\t'
                        + (keys ? keys->GetValueUtf8("source") : QString()) + u'\t'
                        + hexAddress(layer);
                } else if (layer == GridLayerObj) {
                    line = QStringLiteral("Grid");
                } else if (layer == this) {
                    line = QStringLiteral("Project");
                } else if (layer == DragDropLayer) {
                    line = QStringLiteral("DragDrop");
                } else {
                    // Whatever matches none of the tests above is labelled this way, including an
                    // unknown layer of another view.
                    line = QStringLiteral("Tool");
                }
            } catch (...) {
                line = QStringLiteral("-");
            }
            text += line + QStringLiteral("\r\n");
        }
    }
    const TFBLayerInfo& li = LayerInfo;
    text += QStringLiteral("\r\nLayerInfo\r\nDragDrop\t") + hexAddress(li.DragDrop)
        + QStringLiteral("\r\nGrid\t") + hexAddress(li.Grid) + QStringLiteral("\r\nProject\t")
        + hexAddress(li.Project) + QStringLiteral("\r\nTool\t") + hexAddress(li.Tool)
        + QStringLiteral("\r\nSpine\t") + hexAddress(li.Spine) + QStringLiteral("\r\nTopObject\t")
        + hexAddress(li.TopObject) + QStringLiteral("\r\nTopArrangementObject\t")
        + hexAddress(li.TopArrangementObject) + QStringLiteral("\r\nBackground\t")
        + hexAddress(li.Background) + QStringLiteral("\r\nWorkspaceLayerCount\t")
        + QString::number(li.WorkspaceLayerCount, 16);
    return text;
}

bool TFBEdit::WriteLayerInfo(const QString& fileName, ImageView* view) const
{
    return SafeFileWriter::writeFile(fileName, LayerInfoText(view).toUtf8());
}

// ---- lookups ------------------------------------------------------------------------------------

TFBSinglePage* TFBEdit::GetObjectPage(const TFBLayoutObject* object) const
{
    return object && object->KeyStore() ? object->KeyStore()->Page : nullptr;
}

// ---- selection, tools, view ---------------------------------------------------------------------

void TFBEdit::SelectObject(TFBLayoutObject* object)
{
    if (object != Selected) {
        // a run of arrow-key moves belongs to the object it moved
        EndArrowMoving();
        if (TransformationLayer* band = Band(); band && layerHooks_.AttachObject)
            layerHooks_.AttachObject(*band, object);
        Selected = object;
    }
    // The notices go out even when the same object is selected again; only a held UpdateLock
    // suppresses them.
    if (UpdateLock <= 0) {
        NotifyChange(ChangeFlag::Status, ChangeFlag::Commands);
        NotifyChange(ChangeFlag::Commands | ChangeFlag::Selection, 6);
    }
}

void TFBEdit::ClearSelection()
{
    // Selection goes first, so listeners notified by SelectObject still see the old hover values.
    SelectObject(nullptr);
    HoverObject = nullptr;
    HoverSpecial = 0;
}

void TFBEdit::SetHover(TFBLayoutObject* object, int place)
{
    HoverObject = object;
    // An object and a special place exclude each other: the place counts only when no object is
    // hovered.
    HoverSpecial = object ? 0 : place;
}

// Bit 1 of the flags remembers selection and hover, bit 2 the double page. Ids are stored instead
// of pointers, so RestoreSelection can find the objects again after their layers were rebuilt.
void TFBEdit::SaveSelection(int flags)
{
    SelectionMemo = {};
    SelectionMemo.Flags = std::uint8_t(flags);
    if (flags & 1) {
        // only objects still among the layers count: a pointer may outlive its layer
        if (ImageView* view = View()) {
            LayerCollection& layers = view->Layers();
            // First index of the workspace layers: with 10 layers and a count of 4 it is 6, so 0
            // to 5 are searched. Before the first arrangement the count may be 0, and then all
            // layers are searched.
            const int below = std::max(0, layers.Count() - LayerInfo.WorkspaceLayerCount);
            for (int i = 0; i < layers.Count(); ++i) {
                if (LayerInfo.WorkspaceLayerCount > 0 && i >= below)
                    break;
                TFBLayoutObject* object = asObject(layers.Items(i));
                if (!object || !object->KeyStore())
                    continue;
                if (object == Selected)
                    SelectionMemo.SelectedId = object->KeyStore()->Id;
                if (object == HoverObject)
                    SelectionMemo.HoverId = object->KeyStore()->Id;
            }
        }
    }
    if (flags & 2)
        SelectionMemo.DoublePage = CurrentIndex;
}

void TFBEdit::RestoreSelection()
{
    // Works on a copy, so the values hold even if navigating writes a new memo.
    const TFBSelectionMemo memo = SelectionMemo;
    // Navigation comes before the lookup, so that the ids are resolved with the remembered double
    // page current.
    if (memo.Flags & 2)
        Navigate(memo.DoublePage, true);
    if (memo.Flags & 1) {
        auto layerOf = [this](const QString& id) -> TFBLayoutObject* {
            if (id.isEmpty())
                return nullptr;
            TFBObjectIni* keys = FindObjectById(id);
            return keys ? keys->Layer : nullptr;
        };
        // An empty or unknown id gives null, which clears the selection instead of keeping a
        // former object.
        SelectObject(layerOf(memo.SelectedId));
        SetHover(layerOf(memo.HoverId));
    }
    // Only the ids are dropped; Flags and DoublePage stay until the next SaveSelection.
    SelectionMemo.SelectedId.clear();
    SelectionMemo.HoverId.clear();
}

void TFBEdit::SetTool(std::uint8_t tool)
{
    if (tool == Tool)
        return;
    // Must be set before CreateToolLayer, which chooses the layer by it.
    Tool = tool;
    CreateToolLayer();
    ArrangeLayers(1);
    // a tool is a way of looking at the book, not a change of it
    if (UpdateLock <= 0)
        NotifyChange(ChangeFlag::Commands | ChangeFlag::ToolButtons, ChangeFlag::TemplateLibrary);
}

void TFBEdit::SetCreativeMode(bool on)
{
    if (on == CreativeMode)
        return;
    CreativeMode = on;
    // The transformation band exists only in creative mode, so switching means building the tool
    // layer anew and arranging it again.
    CreateToolLayer();
    ArrangeLayers(1);
}

void TFBEdit::SetViewExtras(unsigned bits)
{
    if (bits == ViewExtras)
        return;
    ViewExtras = bits;
    Grid->SetVisible((bits & ViewExtra::Grid) != 0);
    // The existing band is changed in place, which keeps its attached object; with another kind of
    // tool layer there is nothing to update.
    if (TransformationLayer* band = Band()) {
        std::uint32_t options = band->Options();
        if (bits & ViewExtra::Selection)
            options &= ~BandOption::Hidden;
        else
            options |= BandOption::Hidden;
        band->SetOptions(options);
    }
    if (ImageView* view = View())
        view->Invalidate();
}

void TFBEdit::SetViewMode(std::uint8_t mode)
{
    paintStages_->SetViewMode(mode);
}

std::uint8_t TFBEdit::ViewMode() const
{
    return paintStages_->ViewMode();
}

void TFBEdit::SetPaintStages(int set)
{
    paintStages_->SetPaintStages(set);
}

int TFBEdit::PaintStageMode() const
{
    return paintStages_->PaintStageMode();
}

void TFBEdit::ShowPopupMenu(int x, int y)
{
    if (!PopupMenu || NoBook || !Selected)
        return;
    // Without a mapping function the coordinates are taken to be screen positions already. popup()
    // returns at once and does not wait for a choice.
    const QPoint at = MapToScreen ? MapToScreen(QPoint(x, y)) : QPoint(x, y);
    PopupMenu->popup(at);
}

void TFBEdit::FireObjectDblClick(TFBLayoutObject* object)
{
    if (!OnObjectDblClick)
        return;
    // Busy is 6 only while the handler runs; the destructor sets it to 0 even if the handler
    // throws.
    struct BusyScope {
        int& busy;
        explicit BusyScope(int& b) : busy(b) { busy = 6; }
        ~BusyScope() { busy = 0; }
    } scope(Busy);
    // A null object stands for the current selection, which may itself be null, so handlers must
    // be ready for that.
    OnObjectDblClick(this, object ? object : Selected);
}

void TFBEdit::ClipboardChanged()
{
    NotifyChange(ChangeFlag::Commands, ChangeFlag::Selection);
}

} // namespace albumen
