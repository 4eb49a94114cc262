#pragma once

// A splitter with a collapse button in its middle. It sits beside a panel (its
// neighbour, on the side it is aligned to) and resizes that panel when dragged; a click
// on the button collapses the panel to MinSize (the splitter is then "maximized") and a
// second click gives the panel its earlier size back. The windows collapse and restore
// panels from their menus through SetMaximized and follow clicks through OnMaximize and
// OnRestore, each fired once per change.
//
// The neighbour is resized through its fixed width or height, so the splitter works in
// a box layout ([panel][splitter][rest]) as well as with absolute geometry.

#include "controls/NotifyEvent.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace albumen {

enum class TSplitterAlign { alTop, alBottom, alLeft, alRight };

class TSplitterEx : public QWidget {
    Q_OBJECT

public:
    explicit TSplitterEx(QWidget* parent = nullptr);

    TSplitterAlign Align() const { return m_align; }
    void SetAlign(TSplitterAlign align);
    // Across the window (top or bottom): resizes heights.
    bool IsHorizontal() const;

    bool AllowDrag() const { return m_allowDrag; }
    void SetAllowDrag(bool allow);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    bool ShowButton() const { return m_showButton; }
    void SetShowButton(bool show);
    bool Beveled = false;
    bool DefaultDraw = true;
    bool DrawButtonArrow = true;
    bool AutoHighlightColor() const { return m_autoHighlight; }
    void SetAutoHighlightColor(bool automatic);
    TColor ArrowColor = clNavy;
    TColor ButtonColor = clBtnFace;
    TColor ButtonHighlightColor = 16764879;
    TColor TextureColor1 = clWhite;
    TColor TextureColor2 = clNavy;
    Qt::CursorShape ButtonCursor = Qt::PointingHandCursor;

    int MinSize = 30;
    int MinDragSize = 30;
    int MaxDragSize = 0; // 0: no limit

    bool Maximized() const { return m_maximized; }
    void SetMaximized(bool maximized);
    bool Minimized() const { return m_minimized; }
    void SetMinimized(bool minimized);
    int RestoreSize() const { return m_restoreSize; }

    TNotifyEvent OnMaximize;
    TNotifyEvent OnRestore;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnClose; // published, never fired
    // Paints the splitter instead of the grooves when DefaultDraw is off.
    std::function<void(TSplitterEx* sender, QPainter& painter)> OnPaint;

    // The control the splitter resizes: the first visible, enabled sibling whose bounds
    // hold the point just outside the splitter on its aligned side.
    QWidget* FindNeighbour() const;
    // The neighbour's height (horizontal splitter) or width.
    int NeighbourSize(const QWidget* neighbour) const;
    // The button's rectangle in client coordinates (empty without a button).
    QRect ButtonRect() const;

    enum class HitResult { None, Button, Drag };
    HitResult HitTest(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Gives the neighbour the size, within the limits of a user drag or of other moves.
    void moveTo(QWidget* neighbour, int size, bool userDrag);
    void drawButton(QPainter& painter);
    void setHot(bool hot);
    void rememberRestoreSize();

    TSplitterAlign m_align = TSplitterAlign::alLeft;
    bool m_allowDrag = true;
    bool m_autoHighlight = false;
    int m_buttonWidth = 100;
    bool m_showButton = true;
    bool m_maximized = false;
    bool m_minimized = false;
    int m_restoreSize = -1;
    bool m_dragging = false;
    bool m_buttonPressed = false;
    bool m_hot = false;
    QPoint m_pressPoint; // screen
    int m_dragStartSize = 0;
    QPointer<QWidget> m_neighbour;
};

} // namespace albumen
