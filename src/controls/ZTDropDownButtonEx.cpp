/*
 * Builds a two-part button: a picture part whose icon is made from a two-cell glyph, and a narrow
 * arrow part that opens a menu. BuildDropDownGlyph draws the normal and the disabled cell side by
 * side on a key colour, and SetPicture cuts them apart and makes that colour transparent. The
 * glyph depends on the button's size, so the parts must be laid out before a picture is set.
 * Events of the picture part are passed on as events of the whole control when it sits inside one.
 */
#include "controls/ZTDropDownButtonEx.h"

#include "controls/ControlColors.h"
#include "controls/ImageList.h"
#include "controls/PanelPainting.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace albumen {
namespace {

void line(QImage& image, QPoint a, QPoint b, QColor color)
{
    DrawLineExclusive(image, a, b, color);
}

// Fills one cell of the glyph, starting at column x0, with a one pixel frame and a cross. The row
// below the cell is not touched and keeps the key colour.
void crossedBox(QImage& image, int x0, int w, int h, bool enabled)
{
    const QColor frame = ControlColorToQColor(enabled ? 0xAD5A21 : 0xBAC7C9);
    const QColor fill = ControlColorToQColor(enabled ? 0xFFFFFF : 0xF7F7F7);
    const QColor cross = ControlColorToQColor(enabled ? 0x000000 : 0xBAC7C9);
    for (int y = 0; y < h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const bool edge = y == 0 || y == h - 1 || x == x0 || x == x0 + w - 1;
            image.setPixelColor(x, y, edge ? frame : fill);
        }
    }
    line(image, {x0 + 3, 3}, {x0 + w - 5, h - 5}, cross);
    line(image, {x0 + w - 3, 3}, {x0 + 3, h - 3}, cross);
}

} // namespace

QImage BuildDropDownGlyph(const QSize& buttonSize, const QImage* picture)
{
    // Four pixels are left free on each side. A picture part of 40 x 40 gives cells of 32 x 32 and
    // a glyph of 64 x 33.
    const int w = buttonSize.width() - 8;
    const int h = buttonSize.height() - 8;
    if (w <= 0 || h <= 0)
        return QImage(); // no room for a cell: no glyph rather than a broken one
    QImage glyph(2 * w, h + 1, QImage::Format_RGB32);
    glyph.fill(QColor(kGlyphKeyColor));
    if (picture && !picture->isNull()) {
        // The picture is scaled to fit and centred without distortion: 100 x 50 in a 32 x 32 cell
        // becomes 32 x 16, placed 8 from the top.
        const QSize fitted = picture->size().scaled(w, h, Qt::KeepAspectRatio);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect((w - fitted.width()) / 2, (h - fitted.height()) / 2, fitted.width(),
                              fitted.height()),
            *picture);
    } else {
        crossedBox(glyph, 0, w, h, true);
        crossedBox(glyph, w, w, h, false);
    }
    // Marks the lower right corner of the left cell with a triangle of diagonals that reach into
    // the extra bottom row. The first seven are black; the last three use the key colour and so
    // become a transparent gap between the triangle and the picture. Cells up to 32 wide get no
    // mark.
    if (w > 32) {
        for (int i = 0; i <= 9; ++i)
            line(glyph, {w - 1, h - i}, {w - 1 - i, h},
                i <= 6 ? QColor(Qt::black) : QColor(kGlyphKeyColor));
    }
    return glyph;
}

TZTDropDownButton::TZTDropDownButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

void TZTDropDownButton::SetPicture(const QImage* picture)
{
    const QImage glyph = BuildDropDownGlyph(size(), picture);
    if (glyph.isNull()) {
        setIcon(QIcon());
        return;
    }
    const int w = glyph.width() / 2;
    QIcon icon;
    icon.addPixmap(
        QPixmap::fromImage(MaskedByKeyColor(glyph.copy(0, 0, w, glyph.height()), kGlyphKeyColor)),
        QIcon::Normal);
    icon.addPixmap(
        QPixmap::fromImage(MaskedByKeyColor(glyph.copy(w, 0, w, glyph.height()), kGlyphKeyColor)),
        QIcon::Disabled);
    setIcon(icon);
    // The icon size equals one cell, so the icon is not scaled down to the style's default size.
    setIconSize(QSize(w, glyph.height()));
}

void TZTDropDownButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QToolButton::mousePressEvent(event);
        return;
    }
    // With a menu the press ends here and the base class never sees it, so clicked is not emitted
    // and neither OnDrop nor the outer control's OnClick fires.
    if (DropDownMenu) {
        QPoint at = mapToGlobal(QPoint(0, height()));
        if (DropDownMenu->layoutDirection() == Qt::RightToLeft)
            at.rx() += width();
        DropDownMenu->popup(at);
        return;
    }
    QToolButton::mousePressEvent(event);
    // Inside a TZTDropDownButtonEx the outer control's OnDrop fires, with that control as sender,
    // and this button's own OnDrop is left alone. It fires on the press, before the release that
    // leads to OnClick.
    auto* outer = qobject_cast<TZTDropDownButtonEx*>(parentWidget());
    Fire(outer ? outer->OnDrop : OnDrop, outer ? static_cast<QObject*>(outer) : this);
}

TZTArrowButton::TZTArrowButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

void TZTArrowButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const QColor color = isEnabled() ? QColor(Qt::black) : ControlColorToQColor(0xBAC7C9);
    // In a part 16 wide and 40 high the points are (4,19), (11,19), (8,22) and (7,22): eight
    // pixels wide at the top and two at the bottom.
    const int cx = width() / 2 - 4;
    const int cy = height() / 2 - 1;
    const QPoint triangle[] = {{cx, cy}, {cx + 7, cy}, {cx + 4, cy + 3}, {cx + 3, cy + 3}};
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawPolygon(triangle, 4);
}

void TZTArrowButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && PopupMenu && isEnabled()) {
        // Right-aligned under the arrow's bottom-right corner (bottom-left right to left).
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        QPoint at = mapToGlobal(QPoint(rightToLeft ? 0 : width(), height()));
        // The menu may not have been shown yet, so its width is taken from sizeHint rather than
        // from its current geometry.
        if (!rightToLeft)
            at.rx() -= PopupMenu->sizeHint().width();
        PopupMenu->popup(at);
        return;
    }
    QToolButton::mousePressEvent(event);
}

TZTDropDownButtonEx::TZTDropDownButtonEx(QWidget* parent)
    : QWidget(parent),
      m_picture(new TZTDropDownButton(this)),
      m_arrow(new TZTArrowButton(this))
{
    connect(m_picture, &QToolButton::clicked, this, [this] { Fire(OnClick, this); });
    resize(56, 40);
}

void TZTDropDownButtonEx::SetDropDownMenu(QMenu* menu)
{
    // A null menu is ignored, so a menu once given cannot be taken away through this method.
    if (menu)
        m_arrow->PopupMenu = menu;
}

void TZTDropDownButtonEx::SetFlat(bool flat)
{
    // Both parts are flat from the start; only switching it on means anything.
    if (flat) {
        m_picture->setAutoRaise(true);
        m_arrow->setAutoRaise(true);
    }
}

void TZTDropDownButtonEx::SetPicture(const QImage* picture)
{
    layoutParts();
    m_picture->SetPicture(picture);
}

void TZTDropDownButtonEx::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void TZTDropDownButtonEx::layoutParts()
{
    constexpr int arrowWidth = 16;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // At the initial width of 56 the picture part takes 0 to 39 and the arrow 40 to 55; right to
    // left the arrow takes 0 to 15 and the picture the rest.
    m_arrow->setGeometry(rightToLeft ? 0 : width() - arrowWidth, 0, arrowWidth, height());
    m_picture->setGeometry(rightToLeft ? arrowWidth : 0, 0, width() - arrowWidth, height());
}

void TZTDropDownButtonEx::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_picture->setEnabled(isEnabled());
        m_arrow->setEnabled(isEnabled());
    }
}

} // namespace albumen
