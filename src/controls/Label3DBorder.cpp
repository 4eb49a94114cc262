/*
 * Draws a caption in three layers: an optional background fill, up to two one-pixel frames, then
 * the text. borderPlan() turns the style into those frames and an inset, and both paintEvent() and
 * TextRect() read it, so the painted border and the text area stay in step. The setters store a
 * value and ask for a repaint through update().
 */
#include "controls/Label3DBorder.h"

#include "controls/ControlColors.h"
#include "controls/PanelPainting.h"

#include <QPainter>

namespace albumen {
namespace {

struct BorderFrame {
    TColor topLeft;
    TColor bottomRight;
};

// The frames of each style from the outside in, and the extra inset before the text.
struct BorderPlan {
    BorderFrame frames[2];
    int frameCount;
    int inset;
};

// Frame count and inset add up to 2 in each case (1 + 1 for bsLight, 2 + 0 for bsHeavy), which
// keeps the caption in place when the style changes. A new style has to keep that sum.
BorderPlan borderPlan(TLabelBorderStyle style)
{
    switch (style) {
    case TLabelBorderStyle::bsNone:
        return {{}, 0, 2};
    case TLabelBorderStyle::bsLight:
        return {{{clBtnShadow, clBtnHighlight}}, 1, 1};
    case TLabelBorderStyle::bsMedium:
        return {{{clBlack, clBtnHighlight}}, 1, 1};
    case TLabelBorderStyle::bsHeavy:
        return {{{clBtnShadow, clBtnHighlight}, {clBlack, clBtnFace}}, 2, 0};
    case TLabelBorderStyle::bsFrame:
        return {{{clBtnShadow, clBtnHighlight}, {clBtnHighlight, clBtnShadow}}, 2, 0};
    case TLabelBorderStyle::bsRaisedFrame:
        return {{{clBtnHighlight, clBtnShadow}, {clBtnShadow, clBtnHighlight}}, 2, 0};
    }
    // Reached by a value outside the enumerators, which is treated like bsNone.
    return {{}, 0, 2};
}

} // namespace

TLabel3DBorder::TLabel3DBorder(QWidget* parent) : QLabel(parent)
{
    resize(84, 21);
}

void TLabel3DBorder::SetVerticalAlign(TVerticalAlign align)
{
    m_verticalAlign = align;
    update();
}

void TLabel3DBorder::SetBorderStyle(TLabelBorderStyle style)
{
    m_borderStyle = style;
    update();
}

void TLabel3DBorder::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void TLabel3DBorder::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TLabel3DBorder::SetShowAccelChar(bool show)
{
    m_showAccelChar = show;
    update();
}

QRect TLabel3DBorder::TextRect() const
{
    const BorderPlan plan = borderPlan(m_borderStyle);
    // For bsMedium this is 1 + 1 + 1 = 3, so a label of 84 by 21 leaves 78 by 15 for the text.
    const int inset = plan.frameCount + plan.inset + 1;
    return rect().adjusted(inset, inset, -inset, -inset);
}

void TLabel3DBorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_transparent) {
        const QColor fill = ControlColorToQColor(m_color, palette());
        // A colour that converts to an invalid one leaves the background unpainted.
        if (fill.isValid())
            painter.fillRect(rect(), fill);
    }
    // Frame3D shrinks this copy on each pass, which puts the second frame inside the first.
    QRect area = rect();
    const BorderPlan plan = borderPlan(m_borderStyle);
    for (int i = 0; i < plan.frameCount; ++i)
        Frame3D(painter, area, ControlColorToQColor(plan.frames[i].topLeft, palette()),
            ControlColorToQColor(plan.frames[i].bottomRight, palette()), 1);

    int flags = Qt::TextExpandTabs;
    // Just the horizontal half of QLabel's own alignment is used; the vertical half comes from
    // m_verticalAlign.
    flags |= static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
    switch (m_verticalAlign) {
    case TVerticalAlign::vaTop:
        flags |= Qt::AlignTop;
        // Wrapping applies to top alignment alone, as the other two cases force a single line.
        if (wordWrap())
            flags |= Qt::TextWordWrap;
        break;
    case TVerticalAlign::vaCenter:
        flags |= Qt::AlignVCenter | Qt::TextSingleLine;
        break;
    case TVerticalAlign::vaBottom:
        flags |= Qt::AlignBottom | Qt::TextSingleLine;
        break;
    }
    // Without the accelerator an "&" is drawn as it stands.
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(TextRect(), flags, text());
}

} // namespace albumen
