#pragma once

// A slim slider: a black track line and a raised handle 9 pixels wide. A press beside the
// handle jumps it there and starts a drag. The drop-down that carries one (the style
// editor's opacity) is TZTGaugePopup.

#include "controls/DropDown.h"
#include "controls/NotifyEvent.h"

#include <QWidget>

namespace albumen {

// The position a press at x gives on a gauge of the width: x is kept half a handle inside
// either end, then scaled over Max - Min and rounded half to even. A gauge without range
// or without room for the handle gives Min.
int GaugeJumpPosition(int x, int width, int handleSize, int min, int max);
// The handle's left edge for a position.
int GaugeHandleLeft(int position, int width, int handleSize, int min, int max);

class TZTGauge : public QWidget {
    Q_OBJECT

public:
    explicit TZTGauge(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    void SetMin(int min);
    int Max() const { return m_max; }
    void SetMax(int max);
    int Position() const { return m_position; }
    void SetPosition(int position);
    int HandleSize() const { return m_handleSize; }
    void SetHandleSize(int size);
    QRect HandleRect() const;

    TNotifyEvent OnChange; // every change of the position
    TNotifyEvent OnUserChange; // changes made with the mouse

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void userSet(int position);

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_handleSize = 9;
    bool m_dragging = false;
    int m_dragOffset = 0;
    bool m_hot = false;
};

class TZTGaugePopup : public TfmDropDown {
    Q_OBJECT

public:
    explicit TZTGaugePopup(QWidget* parent = nullptr);
    TZTGauge* Gauge() const { return m_gauge; }

private:
    TZTGauge* m_gauge;
};

} // namespace albumen
