#pragma once

// A shape with click events and an opaque switch: colour previews and clickable areas.

#include "controls/NotifyEvent.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QWidget>

namespace albumen {

enum class TShapeType {
    stRectangle,
    stSquare,
    stRoundRect,
    stRoundSquare,
    stEllipse,
    stCircle,
};

class TXShape : public QWidget {
    Q_OBJECT

public:
    explicit TXShape(QWidget* parent = nullptr);

    TShapeType Shape() const { return m_shape; }
    void SetShape(TShapeType shape);
    TColor BrushColor() const { return m_brushColor; }
    void SetBrushColor(TColor color);
    TColor PenColor() const { return m_penColor; }
    void SetPenColor(TColor color);
    bool Opaque() const { return m_opaque; }
    // Opaque: the shape fills its whole rectangle with the parent's background colour
    // first, so nothing behind it shows; otherwise the background shows around the shape.
    void SetOpaque(bool opaque);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TShapeType m_shape = TShapeType::stRectangle;
    TColor m_brushColor = clWhite;
    TColor m_penColor = clBlack;
    bool m_opaque = false;
};

} // namespace albumen
