#pragma once

#include "platform/imageview/LayerCollection.h"
#include "platform/imageview/PaintStages.h"
#include "platform/imageview/ViewTypes.h"

#include <QRegion>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>

namespace albumen {

class Bitmap32;
class Layer;
class ScaledCopy;

// How the bitmap is sized in the view.
enum class ScaleMode {
    Normal, // one bitmap pixel is one view pixel
    Stretch, // stretched to fill the view, aspect not kept
    Scale, // Scale() view pixels per bitmap pixel
    Resize, // fitted into the view, aspect kept
    Optimal, // as Resize, but never enlarged
};

// Where the bitmap sits when it is smaller than the view.
enum class BitmapAlign { TopLeft, Center, Custom };

// The headless image view: a backing bitmap that gives the page its size, the
// mapping of that page into a control of a given client size (scale and scroll),
// an ordered layer collection, the paint stages that compose the picture, update
// suspension and invalidation by rectangle. Everything works without a widget:
// ImageViewWidget presents one on screen, off-screen views render into bitmaps.
class ImageView {
public:
    ImageView();
    ~ImageView();
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

    // -- page, control and mapping --------------------------------------------------
    Bitmap32& Bitmap() { return *bitmap_; }
    const Bitmap32& Bitmap() const { return *bitmap_; }
    QSize BitmapSize() const;
    // Gives the bitmap a new size; the page geometry follows.
    void SetBitmapSize(int width, int height);
    // Call after drawing into or resizing Bitmap() directly.
    void BitmapChanged();

    QSize ClientSize() const { return client_; }
    int Width() const { return client_.width(); }
    int Height() const { return client_.height(); }
    void SetClientSize(QSize size);

    ScaleMode GetScaleMode() const { return scaleMode_; }
    void SetScaleMode(ScaleMode mode);
    BitmapAlign GetBitmapAlign() const { return align_; }
    void SetBitmapAlign(BitmapAlign align);
    // The zoom of ScaleMode::Scale; other modes compute their own.
    double Scale() const { return scale_; }
    void SetScale(double scale);
    // Shift of BitmapAlign::Custom, in view pixels.
    QPointF Offset() const { return offset_; }
    void SetOffset(QPointF offset);

    // The mapping in force: view = bitmap x scale + shift.
    const ViewTransform& Transform() const { return transform_; }
    double ScaleX() const { return transform_.ScaleX; }
    double ScaleY() const { return transform_.ScaleY; }
    // Where the bitmap lies in the control (the page rectangle).
    FloatRect BitmapRect() const;
    QRect BitmapRectRounded() const;
    QPointF BitmapToControl(QPointF bitmap) const { return transform_.ToView(bitmap); }
    QPointF ControlToBitmap(QPointF view) const { return transform_.ToBitmap(view); }
    // The integer mapping of tool layers: (view - shift) / scale, divided towards zero.
    QPoint ControlToBitmapFixed(QPoint view) const;

    // Scrolling: when the scaled bitmap is larger than the control it can be
    // scrolled; ScrollPosition is the view pixel shown at the control's top left.
    QPointF ScrollPosition() const { return scroll_; }
    QSizeF ScrollRange() const; // largest scroll position on each axis
    void ScrollTo(QPointF position);
    void Scroll(double dx, double dy) { ScrollTo(scroll_ + QPointF(dx, dy)); }
    // Scrolls so that a bitmap point shows at a view point (as far as the range allows).
    void ScrollToKeep(QPointF bitmapPoint, QPointF viewPoint);
    void ScrollToCenter(QPointF bitmapPoint);

    // Fits the bitmap into the control less the margins (ScaleMode::Scale). Does
    // nothing for an empty bitmap or a control that leaves no room.
    void FitToView(int marginX, int marginY);

    // -- layers and stages ----------------------------------------------------------
    LayerCollection& Layers() { return *layers_; }
    const LayerCollection& Layers() const { return *layers_; }
    PaintStages& Stages() { return stages_; }
    // Call after changing Stages(): repaints everything.
    void StagesChanged() { Invalidate(); }

    std::uint32_t Color = 0xFFF0F0F0; // background (system button face by default)
    std::intptr_t Tag = 0;

    // -- updates --------------------------------------------------------------------
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // Marks a part of the control (or all of it) for repainting.
    void Invalidate(const QRect& viewRect);
    void Invalidate();
    // The whole view changed (GR32 habit of calling Changed after edits).
    void Changed() { Invalidate(); }
    QRegion DirtyRegion() const { return dirty_; }
    QRegion TakeDirtyRegion();

    // -- painting -------------------------------------------------------------------
    // Paints the dirty parts (or the given region) into a buffer of the client size.
    void Paint(Bitmap32& buffer, const QRegion& region);
    void Paint(Bitmap32& buffer) { Paint(buffer, TakeDirtyRegion()); }
    // Renders a part of the view as it is mapped now into target at (0, 0). Where no
    // stage paints, a target of that size keeps its pixels.
    void RenderTo(Bitmap32& target, const QRect& viewRect);
    // Renders the whole view, laid out for the size of destRect, into destRect of dest
    // (thumbnails and pictures of an off-screen page). Stages draw over what dest holds
    // there, so a stage set without a clear composes onto the caller's background. The
    // owner hears nothing of the passing layout (no geometry or invalidation events).
    void PaintTo(Bitmap32& dest, const QRect& destRect);
    // Draws the layers whose options share a bit with mask, bottom to top, into
    // the current paint rectangle; skips what opaque layers above cover.
    void PaintLayers(Bitmap32& buffer, std::uint32_t mask);
    // The rectangle being painted now (valid inside Paint and layer paints).
    QRect PaintRect() const { return paintRect_; }

    // -- input ----------------------------------------------------------------------
    void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    void MouseMove(ShiftState shift, int x, int y);
    void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    void MouseLeave();
    // The control lost the keyboard focus (a key held down will send no release here).
    void FocusOut();
    bool MouseWheel(int delta, ShiftState shift, int x, int y);
    // key is a Qt key code; a handler may set it to 0 to swallow the key.
    void KeyDown(int& key, ShiftState shift);
    void KeyUp(int& key, ShiftState shift);
    QPoint MousePosition() const { return mouse_; }

    int Cursor() const { return cursor_; }
    // The layer whose cursor is shown (the last one that took the mouse).
    Layer* CursorLayer() const { return cursorLayer_; }
    void SetCursor(int cursor);
    // Shows the current cursor again at once (the presenter reapplies it).
    void RefreshCursor();

    // -- events ---------------------------------------------------------------------
    std::function<void(ImageView&, Bitmap32& buffer, int stageIndex)> OnPaintStage;
    // Mouse events with the layer that took them (none when no layer did).
    std::function<void(MouseButton, ShiftState, int x, int y, Layer*)> OnMouseDown;
    std::function<void(ShiftState, int x, int y, Layer*)> OnMouseMove;
    std::function<void(MouseButton, ShiftState, int x, int y, Layer*)> OnMouseUp;
    std::function<void()> OnMouseLeave;
    std::function<void()> OnFocusOut;
    std::function<bool(int delta, ShiftState, int x, int y)> OnMouseWheel;
    std::function<void(int& key, ShiftState)> OnKeyDown;
    std::function<void(int& key, ShiftState)> OnKeyUp;
    // The mapping (scale, scroll, size) changed.
    std::function<void()> OnGeometryChanged;
    // Repaint requests leave the model here (no call while updates are suspended).
    std::function<void(const QRegion&)> OnInvalidate;
    std::function<void(int cursor)> OnCursorChanged;

private:
    friend class LayerCollection;
    void UpdateTransform();
    void LayersChanged();
    void LayerRemoved(Layer* layer);
    void RouteCursor(Layer* layer);
    void RunStage(Bitmap32& buffer, int index);
    void PaintRegionRect(Bitmap32& buffer, const QRect& rect);

    std::unique_ptr<Bitmap32> bitmap_;
    std::unique_ptr<LayerCollection> layers_;
    std::unique_ptr<ScaledCopy> scaledBitmap_;
    PaintStages stages_;
    QSize client_;
    ScaleMode scaleMode_ = ScaleMode::Normal;
    BitmapAlign align_ = BitmapAlign::Center;
    double scale_ = 1.0;
    QPointF offset_;
    QPointF scroll_;
    ViewTransform transform_;
    int updateCount_ = 0;
    QRegion dirty_;
    QRect paintRect_;
    QPoint mouse_;
    int cursor_ = CursorId::Default;
    Layer* cursorLayer_ = nullptr;
    bool painting_ = false;
    bool quietLayout_ = false;
};

} // namespace albumen
