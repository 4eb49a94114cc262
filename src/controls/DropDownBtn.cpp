/*
 * Implements a button split into a main part, which clicks or toggles, and an arrow part at the
 * right, which opens a menu. Free functions do the geometry (hit test, glyph and caption
 * placement, arrow lines), and the widget feeds them its size and settings. Mouse and enable
 * events set m_state, m_down and m_arrowPressed and ask for a repaint; paintEvent derives the
 * whole look from these. Buttons with the same nonzero group index under one parent act as a radio
 * group, kept in step by announce.
 */
#include "controls/DropDownBtn.h"

#include "controls/ControlColors.h"
#include "controls/ImageList.h"
#include "controls/PanelPainting.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace albumen {

// Both tests include their borders, so the column where the parts meet belongs to both: with width
// 42 and arrow width 12, x = 30 sets inArrow and inMain. Callers that need one answer must choose,
// and the button lets the main part win.
TDropDownHit DropDownButtonHit(const QPoint& point, const QSize& size, int arrowWidth)
{
    TDropDownHit hit;
    const bool vertical = point.y() >= 0 && point.y() <= size.height();
    hit.inArrow = vertical && point.x() >= size.width() - arrowWidth && point.x() <= size.width();
    hit.inMain = vertical && point.x() >= 0 && point.x() <= size.width() - arrowWidth;
    return hit;
}

// Guesses the number of square cells in a glyph strip: 64 x 16 gives 4, while 80 x 16 would give 5
// and is taken as one wide picture. A size that is empty or no whole number of squares, such as 20
// x 16, leaves the current count as it is.
int GlyphCellCount(const QSize& glyph, int current)
{
    if (glyph.height() <= 0 || glyph.width() <= 0 || glyph.width() % glyph.height() != 0)
        return current;
    const int cells = glyph.width() / glyph.height();
    return cells > 4 ? 1 : cells;
}

// Places both parts along one axis, horizontal or vertical by layout, and centres each on the
// other axis. A margin or spacing of -1 means it is worked out from the free room.
TButtonLayoutResult LayoutGlyphAndCaption(const QRect& area, const QSize& glyph,
    const QSize& caption, TButtonLayout layout, int margin, int spacing)
{
    const bool horizontal
        = layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
    // An absent glyph or caption takes no room.
    const QSize glyphSize = glyph.isValid() ? glyph : QSize(0, 0);
    const QSize captionSize = caption.isValid() ? caption : QSize(0, 0);
    const int extent = horizontal ? area.width() : area.height();
    const int glyphExtent = horizontal ? glyphSize.width() : glyphSize.height();
    const int captionExtent = horizontal ? captionSize.width() : captionSize.height();
    // With only one part there is no gap to share out; clearing spacing first also turns a spacing
    // of -1 into 0, so a margin of -1 centres the single part.
    if (captionSize.isEmpty() || glyphSize.isEmpty())
        spacing = 0;
    // For an extent of 100, a glyph of 16 and a caption of 40, the free 44 is split in three:
    // margin and spacing are 14, the glyph starts at 14 and the caption at 44.
    if (margin == -1 && spacing == -1) {
        margin = spacing = (extent - glyphExtent - captionExtent) / 3;
    } else if (margin == -1) {
        // Centres glyph, gap and caption as one block: with the same sizes and a spacing of 4, the
        // margin is 41 / 2 = 20 and the caption starts at 40.
        margin = (extent - glyphExtent - spacing - captionExtent + 1) / 2;
    } else if (spacing == -1) {
        // The margin is fixed, so the caption is centred in what remains after the glyph: a margin
        // of 10 leaves 34, hence a spacing of 17.
        spacing = (extent - margin - glyphExtent - captionExtent) / 2;
    }
    int glyphAt = 0;
    int captionAt = 0;
    if (layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphTop) {
        glyphAt = margin;
        captionAt = glyphAt + glyphExtent + spacing;
    } else {
        // Mirror case: the margin counts from the far edge, and the caption lies before the glyph.
        glyphAt = extent - margin - glyphExtent;
        captionAt = glyphAt - spacing - captionExtent;
    }
    TButtonLayoutResult result;
    if (horizontal) {
        result.glyph
            = QPoint(area.left() + glyphAt, area.top() + (area.height() - glyph.height() + 1) / 2);
        result.caption = QRect(area.left() + captionAt,
            area.top() + (area.height() - caption.height() + 1) / 2, caption.width(),
            caption.height());
    } else {
        result.glyph
            = QPoint(area.left() + (area.width() - glyph.width() + 1) / 2, area.top() + glyphAt);
        result.caption = QRect(area.left() + (area.width() - caption.width() + 1) / 2,
            area.top() + captionAt, caption.width(), caption.height());
    }
    return result;
}

// Builds the triangle from rows that lose one pixel at each end until nothing is left. The right
// end is exclusive. For left 28, right 42, arrow width 12 and height 25, c is 4 and d is 10,
// giving rows 32..38 at y 12, 33..37 at y 13 and 34..36 at y 14.
QList<TArrowLine> DropDownArrowLines(int arrowLeft, int arrowRight, int arrowWidth, int height)
{
    QList<TArrowLine> lines;
    const int c = (arrowWidth + 6) / 4;
    const int d = (height - 4) / 2;
    int left = arrowLeft + c;
    int right = arrowRight - c;
    int y = height - c - d + 1;
    while (left < right) {
        lines.append({left, right, y});
        ++left;
        --right;
        ++y;
    }
    return lines;
}

TDropDownButton::TDropDownButton(QWidget* parent) : QAbstractButton(parent)
{
    resize(42, 25);
    setMouseTracking(true);
}

void TDropDownButton::SetGroupIndex(int index)
{
    // A button that is already down takes over its new group at once, releasing the one that was
    // down there.
    m_groupIndex = index;
    announce();
}

void TDropDownButton::SetAllowAllUp(bool allow)
{
    m_allowAllUp = allow;
    announce();
}

void TDropDownButton::SetArrowWidth(int width)
{
    m_arrowWidth = std::max(0, width);
    update();
}

void TDropDownButton::SetMargin(int margin)
{
    // -1 asks for automatic placement; anything lower is ignored and the old margin stays.
    if (margin >= -1) {
        m_margin = margin;
        update();
    }
}

void TDropDownButton::SetFlat(bool flat)
{
    m_flat = flat;
    // A non-flat button fills its whole rectangle when painting, so Qt may skip the background; a
    // flat one must let the parent show through.
    setAttribute(Qt::WA_OpaquePaintEvent, !flat);
    update();
}

void TDropDownButton::SetGlyph(const QImage& glyph)
{
    // StatePicture reads scan lines as QRgb, which relies on this 32-bit format.
    m_glyph = glyph.convertToFormat(QImage::Format_ARGB32);
    // This can replace a count set earlier, so a caller who wants a count other than the guessed
    // one must call SetNumGlyphs after SetGlyph.
    m_numGlyphs = GlyphCellCount(glyph.size(), m_numGlyphs);
    update();
}

void TDropDownButton::SetNumGlyphs(int count)
{
    if (count == 0)
        return;
    m_numGlyphs = std::min(count, 4);
    update();
}

// Cuts the cell for a state out of the strip, using the state's number as the cell index. States
// without a cell of their own fall back to the first one; a disabled look is then drawn from its
// shape.
QImage TDropDownButton::StatePicture(int state) const
{
    if (m_glyph.isNull() || m_numGlyphs <= 0)
        return QImage();
    const int cellWidth = m_glyph.width() / m_numGlyphs;
    if (cellWidth <= 0) // a glyph narrower than its cells: nothing to cut
        return QImage();
    int cell = state;
    if (state == DownState && m_numGlyphs < 3)
        cell = 0;
    if (cell >= m_numGlyphs)
        cell = 0;
    const QImage source = m_glyph.copy(cell * cellWidth, 0, cellWidth, m_glyph.height());
    const QPalette& pal = palette();
    // Only a disabled button without its own second cell goes on to the drawn picture below.
    if (state != Disabled || (m_numGlyphs >= 2 && cell == 1)) {
        if (state == Disabled) {
            // White becomes the highlight, grey the shadow, the key colour the face.
            QImage picture = source;
            const QRgb highlight = ControlColorToQColor(clBtnHighlight, pal).rgb();
            const QRgb shadow = ControlColorToQColor(clBtnShadow, pal).rgb();
            for (int y = 0; y < picture.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    // Alpha is masked off so that the comparison looks at the colour alone; only
                    // exact matches are recoloured.
                    const QRgb rgb = row[x] & 0xFFFFFF;
                    if (rgb == 0xFFFFFF)
                        row[x] = highlight;
                    else if (rgb == 0x808080)
                        row[x] = shadow;
                }
            }
            return MaskedByKeyColor(picture, kGlyphKeyColor);
        }
        return MaskedByKeyColor(source, kGlyphKeyColor);
    }
    // A one-cell glyph's disabled picture: its shape (everything that is neither white
    // nor the top-left colour) in the highlight colour shifted by one, then in the shadow.
    const QRgb background = source.pixel(0, 0) & 0xFFFFFF;
    QImage picture(source.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const QRgb highlight = ControlColorToQColor(clBtnHighlight, pal).rgb();
    const QRgb shadow = ControlColorToQColor(clBtnShadow, pal).rgb();
    // The highlight pass comes first so that the shadow pass covers it where they overlap, leaving
    // a light edge at the lower right. Shifted pixels that would fall outside the picture are
    // dropped.
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass == 0 ? 1 : 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb rgb = source.pixel(x, y) & 0xFFFFFF;
                if (rgb == 0xFFFFFF || rgb == background)
                    continue;
                if (x + shift < picture.width() && y + shift < picture.height())
                    picture.setPixel(x + shift, y + shift, pass == 0 ? highlight : shadow);
            }
        }
    }
    return picture;
}

void TDropDownButton::SetDown(bool down)
{
    // A button that is down can be released only when m_allowAllUp is set, which keeps one button
    // of a radio group down.
    if (down == m_down || (m_down && !m_allowAllUp))
        return;
    // Must be set before announce, which does nothing for a button that is not down.
    m_down = down;
    if (down) {
        m_state = Exclusive;
        announce();
    } else {
        m_state = Up;
    }
    update();
}

// Passes this button's m_allowAllUp to its group and releases the others. Group index 0 means no
// group.
void TDropDownButton::announce()
{
    if (!m_down || m_groupIndex == 0 || !parentWidget())
        return;
    for (auto* other : parentWidget()->findChildren<TDropDownButton*>(Qt::FindDirectChildrenOnly)) {
        if (other == this || other->m_groupIndex != m_groupIndex)
            continue;
        other->m_allowAllUp = m_allowAllUp;
        if (other->m_down) {
            // Written directly, because SetDown would refuse to release a button while
            // m_allowAllUp is false.
            other->m_down = false;
            other->m_state = Up;
            other->update();
        }
    }
}

// QAbstractButton asks this before it presses or clicks, so clicked() belongs to the main part
// alone.
bool TDropDownButton::hitButton(const QPoint& position) const
{
    return DropDownButtonHit(position, size(), m_arrowWidth).inMain;
}

void TDropDownButton::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    const QPoint p = event->position().toPoint();
    m_arrowPressed = DropDownButtonHit(p, size(), m_arrowWidth).inArrow
        && !DropDownButtonHit(p, size(), m_arrowWidth).inMain;
    if (event->button() == Qt::LeftButton) {
        m_state = m_down ? Exclusive : DownState;
        update();
    }
    if (m_arrowPressed) {
        if (DropDown) {
            // Blocks until the menu closes. m_arrowPressed stays set meanwhile, so repaints show
            // the arrow sunken; it is cleared afterwards in this method instead of waiting for a
            // release event.
            DropDown->exec(mapToGlobal(QPoint(0, height())));
        }
        Fire(OnDrop, this);
        m_arrowPressed = false;
        m_state = m_down ? Exclusive : Up;
        update();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TDropDownButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled()) {
        m_state = Up;
        return;
    }
    const bool inMain = DropDownButtonHit(event->position().toPoint(), size(), m_arrowWidth).inMain;
    if (m_groupIndex == 0) {
        m_state = Up;
        // Drops the raised frame of a flat button after a click until the mouse enters again.
        m_mouseInControl = false;
    } else if (inMain) {
        // Toggled before the base class handles the release, so a clicked() handler already sees
        // the new state.
        SetDown(!m_down);
    } else if (m_down) {
        m_state = Exclusive;
    }
    update();
    QAbstractButton::mouseReleaseEvent(event); // fires clicked() when released on the main part
}

void TDropDownButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (m_flat && isEnabled()) {
        m_mouseInControl = true;
        update();
    }
}

void TDropDownButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (m_flat && isEnabled()) {
        m_mouseInControl = false;
        update();
    }
}

void TDropDownButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // On enabling, a group button that is down gets its Exclusive look back.
        m_state = !isEnabled() ? Disabled : (m_down && m_groupIndex ? Exclusive : Up);
        update();
    }
}

void TDropDownButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    // The arrow part is painted two pixels wider than m_arrowWidth: at width 42 and arrow width 12
    // the main part covers 0..27 and the arrow part 28..41.
    const int mainWidth = width() - m_arrowWidth - 2;
    const QRect main(0, 0, mainWidth, height());
    const QRect arrow(mainWidth, 0, width() - mainWidth, height());
    // While the arrow is pressed, a main part that is not down is drawn as Up, although the press
    // has set m_state to DownState.
    const State state = isEnabled() ? (m_arrowPressed && !m_down ? Up : m_state) : Disabled;
    const bool sunken = state == DownState || state == Exclusive;
    if (!m_flat)
        painter.fillRect(rect(), ControlColorToQColor(clBtnFace, pal));
    QRect content = main;
    if (!m_flat || (m_mouseInControl && isEnabled()) || sunken) {
        QRect frame = main;
        DrawBevel(painter, frame, sunken ? TBevelCut::bvLowered : TBevelCut::bvRaised, 1, pal);
    }
    content.adjust(1, 1, -1, -1);
    // The dithered fill marks a button that stays down; a flat one loses it while the mouse is
    // over it.
    if (state == Exclusive && !(m_flat && m_mouseInControl))
        painter.fillRect(
            content, QBrush(ControlColorToQColor(clBtnHighlight, pal), Qt::Dense4Pattern));
    if (sunken)
        content.translate(1, 1);
    const QImage picture = StatePicture(state);
    // An empty caption is passed as an invalid size, which the layout treats as taking no room.
    const QSize captionSize = text().isEmpty()
        ? QSize()
        : fontMetrics()
              .size(Qt::TextSingleLine | Qt::TextShowMnemonic, text())
              .boundedTo(content.size());
    const TButtonLayoutResult placed
        = LayoutGlyphAndCaption(content, picture.size(), captionSize, Layout, m_margin, Spacing);
    if (!picture.isNull())
        painter.drawImage(placed.glyph, picture);
    if (!text().isEmpty()) {
        painter.setPen(
            pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(placed.caption, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    // The arrow part, pressed with the main part when PressBoth is set.
    const bool arrowSunken = m_arrowPressed || (PressBoth && sunken);
    if (!m_flat || (m_mouseInControl && isEnabled())) {
        QRect frame = arrow;
        DrawBevel(painter, frame, arrowSunken ? TBevelCut::bvLowered : TBevelCut::bvRaised, 1, pal);
    }
    const QColor ink = isEnabled() ? QColor(Qt::black) : ControlColorToQColor(clBtnShadow, pal);
    // Pressing moves the arrow one pixel right and down, and a non-flat button draws it one pixel
    // further left: raised gives -1 and pressed 0, against 0 and 1 when flat.
    const int shift = (arrowSunken ? 1 : 0) - (m_flat ? 0 : 1);
    for (const TArrowLine& line :
        DropDownArrowLines(arrow.left(), arrow.right() + 1, m_arrowWidth, height()))
        painter.fillRect(
            QRect(line.left + shift, line.y + (arrowSunken ? 1 : 0), line.right - line.left, 1),
            ink);
}

} // namespace albumen
