/*
 * Keeps a QToolButton in step with its tool bar and its default action. The placement flags go out
 * as dynamic properties, and the bar is then asked to arrange again. Pictures flow the other way:
 * ImagesChanged, a new index or a change of the action leads to UpdateGlyph, which builds the icon
 * from the bar's lists.
 */
#include "controls/ZTToolButton.h"

#include "controls/ImageList.h"
#include "controls/PanelPainting.h"
#include "controls/ZTToolBar.h"

#include <QActionEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace albumen {

TZTToolButton::TZTToolButton(QWidget* parent) : QToolButton(parent)
{
    setProperty(kToolButtonProperty, true);
    setProperty(kToolStyleProperty, static_cast<int>(TToolItemStyle::Button));
    setAutoRaise(true);
    // The connection depends on the parent passed here being the bar already.
    if (auto* bar = qobject_cast<TZTToolBar*>(parent))
        connect(bar, &TZTToolBar::ImagesChanged, this, &TZTToolButton::UpdateGlyph);
}

void TZTToolButton::rearrange()
{
    if (auto* bar = qobject_cast<TZTToolBar*>(parentWidget()))
        bar->ArrangeButtons();
}

void TZTToolButton::SetAlignRight(bool alignRight)
{
    setProperty(kAlignRightProperty, alignRight);
    rearrange();
}

void TZTToolButton::SetImageIndex(int index)
{
    if (index != m_imageIndex) {
        m_imageIndex = index;
        UpdateGlyph();
    }
}

void TZTToolButton::SetStyle(TToolButtonStyle style)
{
    m_style = style;
    setCheckable(style == TToolButtonStyle::tbsCheck);
    // The number is stored as a TToolItemStyle, so the values of both enums must agree. It has to
    // be set before the bar arranges.
    setProperty(kToolStyleProperty, static_cast<int>(style));
    rearrange();
    update();
}

void TZTToolButton::setDefaultAction(QAction* action)
{
    QToolButton::setDefaultAction(action);
    if (m_imageIndex >= 0)
        UpdateGlyph();
}

void TZTToolButton::UpdateGlyph()
{
    // Without a picture of the bar's a button keeps its action's own picture (a colour).
    if (m_imageIndex < 0 && defaultAction()) {
        setIcon(defaultAction()->icon());
        return;
    }
    const auto* bar = qobject_cast<TZTToolBar*>(parentWidget());
    if (!bar || !bar->Images()) {
        setIcon(QIcon());
        return;
    }
    QIcon icon(QPixmap::fromImage(bar->Images()->Image(m_imageIndex)));
    if (bar->DisabledImages())
        icon.addPixmap(
            QPixmap::fromImage(bar->DisabledImages()->Image(m_imageIndex)), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(bar->Images()->Width(), bar->Images()->Height()));
}

void TZTToolButton::paintEvent(QPaintEvent* event)
{
    if (m_style == TToolButtonStyle::tbsSeparator)
        return;
    if (m_style == TToolButtonStyle::tbsDivider) {
        QPainter painter(this);
        // The line stands at the middle: 8 pixels wide gives a rectangle from x = 3, 5 wide.
        DrawEtchedEdge(painter, QRect(width() / 2 - 1, 0, width() - (width() / 2 - 1), height()),
            ebLeft, palette());
        return;
    }
    QToolButton::paintEvent(event);
}

void TZTToolButton::actionEvent(QActionEvent* event)
{
    // Qt's handler goes first because it may put the action's icon on the button, which
    // UpdateGlyph then replaces.
    QToolButton::actionEvent(event);
    QAction* action = defaultAction();
    if (!action || event->action() != action)
        return;
    if (m_imageIndex >= 0)
        UpdateGlyph();
    // Equal values mean that button and action disagree. isHidden is asked because isVisible is
    // also false while the window itself is not shown.
    if (FollowsActionVisibility && isHidden() == action->isVisible()) {
        setVisible(action->isVisible());
        rearrange();
    }
}

void TZTToolButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && DropdownMenu && isEnabled()) {
        QPoint at = mapToGlobal(QPoint(0, height()));
        if (DropdownMenu->layoutDirection() == Qt::RightToLeft)
            at.rx() += width();
        DropdownMenu->popup(at);
        // Qt's handler is skipped, so a press that opens the menu makes no click.
        return;
    }
    QToolButton::mousePressEvent(event);
}

} // namespace albumen
