#pragma once

// The plain panel the kit's panels grow from: a colour, an outer and an inner bevel with a
// frame between them, and a caption centred vertically. Descendants decide whether the
// background is filled and may paint everything themselves.

#include "controls/PanelPainting.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QWidget>

namespace albumen {

class TZTCustomPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)

public:
    explicit TZTCustomPanel(QWidget* parent = nullptr);

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut cut);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut cut);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);

    // The panel colour as QColor under this widget's palette.
    QColor BackgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Bevels, border frame, optionally the background, then the caption.
    void PaintStandard(QPainter& painter, bool fillBackground);

private:
    TColor m_color = clBtnFace;
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    TBevelCut m_bevelInner = TBevelCut::bvNone;
    TBevelCut m_bevelOuter = TBevelCut::bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
};

} // namespace albumen
