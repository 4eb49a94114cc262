/*
 * Implements the small button-based editors used inside the style tree, and the colour swatch they
 * paint. Each widget keeps its value in plain members: a click changes the member, refreshes the
 * glyphs or the cell, and only then fires OnChange, so a listener can read the new value from the
 * getters. The glyph strips are shared by the widgets through StyleGlyphs. Buttons are placed by
 * hand in 17 pixel steps, and the painting code relies on the same step.
 */
#include "editors/style/StyleInPlaceEditors.h"

#include "controls/ControlColors.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTGauge.h"
#include "controls/colour/ZTColorPopup.h"
#include "editors/style/StyleRules.h"
#include "foundation/text/Numbers.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace albumen {

namespace {

// The button refuses focus, so a click on it leaves the keyboard focus where it was. The parent
// owns the button.
QToolButton* flatButton(QWidget* parent, int x)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    button->setGeometry(x, 0, 17, 17);
    return button;
}

std::unique_ptr<TImageList> loadStrip(const char* name)
{
    auto list = CreateImageList(16, 16);
    LoadImageListFromResource(list.get(), QString::fromLatin1(name));
    return list;
}

// A missing strip or an index outside it gives an empty icon, so the button stays usable but
// blank.
QIcon glyph(const TImageList* list, int index)
{
    return list && index >= 0 && index < list->Count() ? list->Icon(index) : QIcon();
}

} // namespace

const TStyleGlyphs& StyleGlyphs()
{
    // The strips load on the first call and stay for the rest of the run, because the struct below
    // holds bare pointers into this array. The order of the names must match the order of the
    // fields in TStyleGlyphs.
    static const std::unique_ptr<TImageList> lists[] = {
        loadStrip("ZTSTYLEEDITOR_FORMAT"),
        loadStrip("ZTSTYLEEDITOR_ALIGNMENTH"),
        loadStrip("ZTSTYLEEDITOR_ALIGNMENTV"),
        loadStrip("ZTSTYLEEDITOR_COLORWHEEL"),
        loadStrip("ZTSTYLEEDITOR_TRANSPARENCY"),
    };
    static const TStyleGlyphs glyphs{
        lists[0].get(), lists[1].get(), lists[2].get(), lists[3].get(), lists[4].get()};
    return glyphs;
}

void PaintStyleSwatch(
    QPainter& painter, const QRect& rect, TColor colour, double opacity, bool checkerboard)
{
    QColor shown = ControlColorToQColor(colour & 0xFFFFFF);
    if (checkerboard) {
        painter.fillRect(rect, Qt::white);
        const QColor grey(0xCC, 0xCC, 0xCC);
        // Every second row starts 4 pixels further right: with the rectangle at 0,0 the grey
        // squares of row 0 start at x 0, 8, 16 and those of row 4 at x 4, 12, 20. Clipping to the
        // rectangle cuts the squares at the right and bottom edges.
        for (int y = rect.top(); y <= rect.bottom(); y += 4)
            for (int x = rect.left() + ((y - rect.top()) / 4 % 2) * 4; x <= rect.right(); x += 8)
                painter.fillRect(QRect(x, y, 4, 4).intersected(rect), grey);
        // Opacity counts only together with the checkerboard; otherwise the fill is opaque. An
        // opacity of 0.5 gives 127.5, which rounds to the even 128.
        shown.setAlpha(int(RoundHalfEven(std::clamp(opacity, 0.0, 1.0) * 255)));
    }
    painter.fillRect(rect, shown);
}

// ---- font style ----

TZTFontStyleEdit::TZTFontStyleEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZTFontStyleEdit"));
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = flatButton(this, 1 + 17 * i);
        connect(m_buttons[i], &QToolButton::clicked, this, [this, i] {
            // Exclusive or flips just this button's bit: from 5, a click on button 1 gives 7 and a
            // click on button 0 gives 4.
            m_bits ^= 1 << i;
            updateGlyphs();
            Fire(OnChange, this);
        });
    }
    updateGlyphs();
}

void TZTFontStyleEdit::SetBits(int bits)
{
    // Bits above the lowest three are dropped, so 9 becomes 1.
    m_bits = bits & 7;
    updateGlyphs();
}

void TZTFontStyleEdit::updateGlyphs()
{
    // Here the set state uses the first three images, the reverse of the alignment strips, where
    // the chosen state is at i + 3. Bits 5 show images 0, 4 and 2.
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setIcon(glyph(StyleGlyphs().Format, (m_bits & (1 << i)) ? i : i + 3));
}

// ---- alignment ----

TZTAlignmentEdit::TZTAlignmentEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZTAlignmentEdit"));
    // The jump from 35 to 61 leaves a 9 pixel gap between the groups, and the last button ends at
    // 95 + 17 = 112, the width set below.
    static const int lefts[6] = {1, 18, 35, 61, 78, 95};
    for (int tag = 0; tag < 6; ++tag) {
        m_buttons[tag] = flatButton(this, lefts[tag]);
        m_buttons[tag]->setProperty("tag", tag);
        connect(m_buttons[tag], &QToolButton::clicked, this, [this, tag] { clicked(tag); });
    }
    resize(112, 17);
    SetMask(HorizontalGroup);
}

void TZTAlignmentEdit::SetMask(int mask)
{
    m_mask = mask;
    for (int tag = 0; tag < 6; ++tag)
        m_buttons[tag]->setVisible((mask & (tag < 3 ? HorizontalGroup : VerticalGroup)) != 0);
    // a single group of the vertical kind takes the first place
    static const int lefts[6] = {1, 18, 35, 61, 78, 95};
    // The else branch matters when a mask changes back: after the vertical group stood alone at 1,
    // 18 and 35, showing both groups must return it to 61, 78 and 95.
    for (int tag = 3; tag < 6; ++tag)
        m_buttons[tag]->move(mask == VerticalGroup ? lefts[tag - 3] : lefts[tag], 0);
    updateGlyphs();
}

void TZTAlignmentEdit::SetIndexes(int horizontal, int vertical)
{
    // An index outside 0 to 2, such as the initial -1, leaves its group with no button marked.
    m_horizontal = horizontal;
    m_vertical = vertical;
    updateGlyphs();
}

void TZTAlignmentEdit::clicked(int tag)
{
    // Tags 3 to 5 are the vertical group, so tag 4 stores 1. Clicking the button already chosen
    // fires OnChange as well.
    if (tag < 3)
        m_horizontal = tag;
    else
        m_vertical = tag - 3;
    updateGlyphs();
    Fire(OnChange, this);
}

void TZTAlignmentEdit::updateGlyphs()
{
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->setIcon(glyph(StyleGlyphs().AlignmentH, i == m_horizontal ? i + 3 : i));
        m_buttons[i + 3]->setIcon(glyph(StyleGlyphs().AlignmentV, i == m_vertical ? i + 3 : i));
    }
}

// ---- colour cell ----

TZTColorEdit::TZTColorEdit(QWidget* parent)
    : QWidget(parent),
      m_wheel(flatButton(this, 0)),
      m_opacityButton(flatButton(this, 0))
{
    setObjectName(QStringLiteral("ZTColorEdit"));
    m_wheel->setObjectName(QStringLiteral("sbtColorWheel"));
    m_opacityButton->setObjectName(QStringLiteral("sbtTransparency"));
    m_wheel->setIcon(glyph(StyleGlyphs().ColorWheel, 0));
    m_opacityButton->setIcon(glyph(StyleGlyphs().Transparency, 0));
    m_opacityButton->hide();
    connect(m_wheel, &QToolButton::clicked, this, &TZTColorEdit::WheelClick);
    connect(m_opacityButton, &QToolButton::clicked, this, &TZTColorEdit::OpacityClick);
}

void TZTColorEdit::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TZTColorEdit::SetOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void TZTColorEdit::SetHasOpacity(bool has)
{
    m_hasOpacity = has;
    m_opacityButton->setVisible(has);
    // The palette button moves over when the opacity button appears or goes, so the places are
    // worked out again.
    placeButtons();
    update();
}

void TZTColorEdit::WheelClick()
{
    // The empty marker is not a colour to start the palette from, so black stands in for it. A
    // dismissed palette, or one that returns kNoColor, leaves the cell unchanged and reports
    // nothing.
    TColor colour = m_color == kStyleEmptyColour ? clBlack : m_color;
    if (!ShowColorPopup(this, colour, 0) || colour == kNoColor)
        return;
    m_color = colour & 0xFFFFFF;
    update();
    Fire(OnChange, this);
}

void TZTColorEdit::OpacityClick()
{
    TZTGaugePopup popup(this);
    TZTGauge* gauge = popup.Gauge();
    gauge->SetMax(100);
    gauge->SetPosition(int(RoundHalfEven(m_opacity * 100)));
    // every move shows at once
    gauge->OnChange = [this, gauge](QObject*) {
        m_opacity = gauge->Position() / 100.0;
        update();
        Fire(OnChange, this);
    };
    const QPoint below = mapToGlobal(QPoint(m_opacityButton->x(), height()));
    popup.Popup(window(), below.x(), below.y());
    // Moves are no longer reported from here on; the final position is stored and reported once,
    // also when the gauge was not moved.
    gauge->OnChange = nullptr;
    m_opacity = gauge->Position() / 100.0;
    update();
    Fire(OnChange, this);
}

void TZTColorEdit::placeButtons()
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int top = (height() - 17) / 2;
    // In a cell 100 wide and 21 high, top is 2, the opacity button goes to 82 and the palette
    // button to 65, or to 82 when it is alone. Right to left, the places are 1 and 18.
    int x = rightToLeft ? 1 : width() - 18;
    const int step = rightToLeft ? 17 : -17;
    if (m_hasOpacity) {
        m_opacityButton->move(x, top);
        x += step;
    }
    m_wheel->move(x, top);
}

void TZTColorEdit::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void TZTColorEdit::changeEvent(QEvent* event)
{
    // A change of direction does not resize the cell, so resizeEvent would not move the buttons.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeButtons();
    QWidget::changeEvent(event);
}

void TZTColorEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int buttons = m_hasOpacity ? 2 : 1;
    // The swatch ends one pixel short of the buttons: at width 100 with two buttons its right edge
    // is 98 - 34 - 1 = 63, and the palette button starts at 65. The count must agree with
    // placeButtons.
    QRect cell = rect().adjusted(1, 1, -1, -1);
    if (layoutDirection() == Qt::RightToLeft)
        cell.setLeft(cell.left() + 17 * buttons + 1);
    else
        cell.setRight(cell.right() - 17 * buttons - 1);
    painter.fillRect(rect(), palette().base());
    const bool translucent = m_hasOpacity && m_opacity < 1;
    // An empty colour paints no swatch, which leaves the plain background and so differs from
    // white or black.
    if (m_color != kStyleEmptyColour)
        PaintStyleSwatch(painter, cell, m_color, m_opacity, translucent);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect with a one pixel pen reaches one pixel past the given width and height, so the
    // rectangle is shrunk to keep the frame inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace albumen
