#pragma once

#include "platform/imageview/PositionedLayer.h"

#include <QRect>
#include <functional>

namespace albumen {

// A positioned layer that takes every mouse event while it is in the view, for an
// interactive tool, and reports the pointer position in bitmap coordinates.
class TToolLayer : public PositionedLayer {
public:
    // Marks the right and bottom of a PositionRect that holds a single point.
    static constexpr int NoEdge = -2147483647;

    explicit TToolLayer(LayerCollection* collection);

    bool Active() const { return active_; }
    int SavedCursor() const { return savedCursor_; }
    // Rectangle in bitmap coordinates; a point has right and bottom set to NoEdge.
    const QRect& PositionRect() const { return positionRect_; }

    std::function<void(TToolLayer&)> OnPosition;
    std::function<void(TToolLayer&)> OnZoom;

    void SetPositionRect(const QRect& rect);
    // Reports a point (right and bottom NoEdge).
    void SetPositionPoint(QPoint point);
    void DoZoom();

    // Activating restores the saved cursor; deactivating keeps the current one
    // and shows the default arrow.
    virtual void SetActive(bool active);
    // Shows the current cursor at once, without waiting for the mouse to move.
    virtual void UpdateCursor(ShiftState shift);

    bool HitTest(int x, int y) override;

protected:
    // The bitmap point under a view point, by the view's integer mapping.
    QPoint BitmapPoint(int x, int y) const;

private:
    bool active_ = true;
    int savedCursor_ = CursorId::Default;
    QRect positionRect_;
};

} // namespace albumen
