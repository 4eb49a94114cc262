/*
 * Shows the double pages of another editor on a view of its own. The copy holds pages and style
 * that still belong to the source in owning pointers, so release() has to empty these before they
 * are destroyed; the destructor, Close and SourceDestroyed all go through it. Navigate fits the
 * workspace to the double page, sets the layer origin and lets the page put its layers on the
 * view, while ArrangeLayers sorts the page objects there. The derived overview class differs in
 * sizes, display mode and sort key, and does without the bleed offset.
 */
#include "document/workspace/FBPreview.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBGuiLayers.h"
#include "foundation/startup/Debug.h"
#include "platform/imageview/GridLayer.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <algorithm>

namespace albumen {

namespace {

// Orders the page objects of a view bottom to top by a key, equal keys keeping their
// present order; the copy's four own layers stay on top.
template <class KeyOf>
void orderObjects(ImageView& view, TFBEdit& copy, KeyOf keyOf)
{
    // Three objects at positions 0, 1 and 2 with keys 5, 1 and 0 end up in the order 2, 1, 0. The
    // position breaks ties, so equal keys cannot swap places.
    LayerCollection& layers = view.Layers();
    struct Entry {
        TFBLayoutObject* Object;
        std::pair<int, int> Key;
        int Position;
    };
    std::vector<Entry> objects;
    for (int i = 0; i < layers.Count(); ++i)
        if (auto* object = dynamic_cast<TFBLayoutObject*>(layers.Items(i)))
            objects.push_back({object, keyOf(*object, i), i});
    std::stable_sort(objects.begin(), objects.end(), [](const Entry& a, const Entry& b) {
        return a.Key != b.Key ? a.Key < b.Key : a.Position < b.Position;
    });
    std::vector<Layer*> order;
    for (const Entry& e : objects)
        order.push_back(e.Object);
    // Appended after the objects and so above them, the drag and drop layer last. Null layers and
    // layers that are not in this collection are left out.
    for (Layer* top : {static_cast<Layer*>(&copy), copy.ToolLayer,
             static_cast<Layer*>(copy.GridLayerObj), copy.DragDropLayer})
        if (top && layers.Contains(top))
            order.push_back(top);
    layers.Reorder(order);
}

int indexKey(const TFBLayoutObject& object, int position)
{
    // Spaces around the number are accepted. A missing key or text that is no integer falls back
    // to the present position, which then competes with the real index values of other objects.
    if (const TFBObjectIni* keys = object.KeyStore(); keys && keys->HasKey("index")) {
        bool ok = false;
        const int value = keys->GetValue("index").trimmed().toInt(&ok);
        if (ok)
            return value;
    }
    return position;
}

} // namespace

// The comma expression sets the view's tag before the base class receives the view, so the view
// already counts as a preview during base construction.
TFBPreview::TFBPreview(TFBEdit& source, std::uint8_t trimmed, ImageView& view)
    : TFBEdit((view.Tag = 1, &view)),
      Trimmed(trimmed),
      source_(&source)
{
    PreviewKind = dmPreview;
    PreviewCopy = true;
    ViewExtras = 0;
    BookFormat = source.BookFormat;
    ProductCode = source.ProductCode;
    ProductName = source.ProductName;
    StyleName = source.StyleName;
    RightToLeftBook = source.RightToLeftBook;
    NoBook = source.NoBook;
    // borrowed, never freed here: the source owns the style and the pages
    StyleFile.reset(source.StyleFile.get());
    GuiLayers().ShareFrom(source.GuiLayers());
    SetHideHighlights(true);
    for (const auto& page : source.DoublePages)
        DoublePages.emplace_back(page.get());
    source.Borrowers.push_back(this);
}

// Must run before the base class destroys its members, whose owning pointers would otherwise free
// the source's pages and style.
TFBPreview::~TFBPreview()
{
    release();
}

void TFBPreview::release()
{
    if (source_) {
        auto& list = source_->Borrowers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    source_ = nullptr;
    ClearSelection();
    // the layers on this view were made from the borrowed key stores: they go first
    if (ImageView* view = View()) {
        LayerCollection& layers = view->Layers();
        // Going downwards keeps the positions still to be visited valid; the bound is tested again
        // because one deletion may take more than one layer away.
        for (int i = layers.Count() - 1; i >= 0; --i)
            if (i < layers.Count() && dynamic_cast<TFBLayoutObject*>(layers.Items(i)))
                delete layers.Items(i);
    }
    for (auto& page : DoublePages)
        (void)page.release();
    DoublePages.clear();
    (void)StyleFile.release();
    GuiLayers().Clear();
    CurrentIndex = -1;
    NoBook = true;
}

void TFBPreview::SourceDestroyed()
{
    DebugLog(QStringLiteral("TFBPreview: the shown book went before its preview"));
    // This removes the copy from the source's Borrowers list, so a caller walking that list must
    // expect it to shrink during the call.
    release();
    if (ImageView* view = View())
        view->Invalidate();
}

void TFBPreview::Close()
{
    release();
}

void TFBPreview::ArrangeLayers(int, ImageView* view)
{
    ImageView* target = view ? view : View();
    if (!target)
        return;
    try {
        orderObjects(*target, *this, [](const TFBLayoutObject& object, int position) {
            return std::pair<int, int>(0, indexKey(object, position));
        });
    } catch (...) {
    }
}

void TFBPreview::finishNavigate(bool followStrip)
{
    if (OnPageShown)
        OnPageShown(this);
    if (!followStrip && OnNavigate)
        OnNavigate(this);
}

void TFBPreview::Navigate(int index, bool followStrip)
{
    if (index < 0 || index >= DoublePageCount())
        return;
    try {
        CurrentIndex = index;
        TFBDoublePage& d = *DoublePages[std::size_t(index)];
        const TFBFormatEntry& entry = BookFormat.Entry(d.Kind);
        // The bleed comes off both sides, while the origin moves by one side only. With BleedX 3,
        // DynamicBleed 1 and a width of 300, trimX is 4, the width shown is 292 and the origin
        // moves by -4 / 25.4 * 72, about -11.3.
        const double trimX = Trimmed ? entry.BleedX + entry.DynamicBleed : 0;
        const double trimY = Trimmed ? entry.BleedY : 0;
        // the size may be unchanged while the trim changed: fit anew every time
        WorkspaceWidthMM = WorkspaceHeightMM = -1;
        SetWorkspaceSize(
            16, ViewMode() == 3 ? 32 : 16, float(d.Height - 2 * trimY), float(d.Width - 2 * trimX));
        if (followStrip && PageStrip)
            PageStrip->SelectThumb(index);
        if (ImageView* view = View()) {
            view->Layers().SetOrigin(QPointF(-trimX / 25.4 * 72, -trimY / 25.4 * 72));
            d.ShowOnImage(this, *view, dmPreview);
        }
    } catch (...) {
    }
    // Reached after a failed show too, since the exception was swallowed above.
    finishNavigate(followStrip);
}

TFBWorkspaceOverview::TFBWorkspaceOverview(TFBEdit& source, ImageView& view)
    : TFBPreview(source, 0, view)
{
    PreviewKind = dmOverview;
}

void TFBWorkspaceOverview::ArrangeLayers(int, ImageView* view)
{
    ImageView* target = view ? view : View();
    if (!target)
        return;
    try {
        // The first part of the key outranks the index: a background with index 9 gets (0, 9) and
        // stays below an object with index 2, which gets (1, 2).
        orderObjects(*target, *this, [](const TFBLayoutObject& object, int position) {
            return std::pair<int, int>(
                object.Kind() == otBackground ? 0 : 1, indexKey(object, position));
        });
    } catch (...) {
    }
}

void TFBWorkspaceOverview::Navigate(int index, bool followStrip)
{
    if (index < 0 || index >= DoublePageCount())
        return;
    try {
        CurrentIndex = index;
        TFBDoublePage& d = *DoublePages[std::size_t(index)];
        WorkspaceWidthMM = WorkspaceHeightMM = -1;
        SetWorkspaceSize(50, 60, d.Height, d.Width);
        if (ImageView* view = View()) {
            view->Layers().SetOrigin(QPointF());
            d.ShowOnImage(this, *view, dmOverview);
        }
    } catch (...) {
    }
    // Both callbacks run whatever followStrip says, unlike in the base class.
    if (OnPageShown)
        OnPageShown(this);
    if (OnNavigate)
        OnNavigate(this);
}

} // namespace albumen
