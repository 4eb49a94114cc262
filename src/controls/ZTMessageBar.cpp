/*
 * Draws one message strip and turns mouse input into requests to its container. The text rectangle
 * links painting and input: it is measured on resize and again on paint, mouse moves test against
 * it to set the hover flag, and that flag picks the text colour and decides whether a release
 * counts as a click. Closing goes through the container, which owns the stacking, so the bar does
 * not remove itself.
 */
#include "controls/ZTMessageBar.h"

#include "controls/ControlColors.h"
#include "controls/ImageList.h"
#include "controls/ZTMessageBarContainer.h"
#include "foundation/settings/UserIni.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace albumen {
namespace {

QIcon crossGlyph()
{
    QImage glyph(9, 9, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(0, 0, 7, 7);
    painter.drawLine(7, 0, 0, 7);
    return QIcon(QPixmap::fromImage(glyph));
}

} // namespace

TZTMessageBar::TZTMessageBar(TZTMessageBarContainer* container)
    : TZTPanel(container),
      m_container(container)
{
    setObjectName(QStringLiteral("MessageBar"));
    SetBevelInner(TBevelCut::bvNone);
    SetBevelOuter(TBevelCut::bvNone);
    SetColor(container->Color());
    setMouseTracking(true);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("btClose"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(container->ButtonHint);
    m_closeButton->setIcon(crossGlyph());
    m_closeButton->setIconSize(QSize(9, 9));
    connect(m_closeButton, &QToolButton::clicked, this, [this] { CloseClick(); });
}

void TZTMessageBar::Close()
{
    // The call is queued because Close may run inside the close button's own signal. Either widget
    // can be deleted before the queue is served, hence the guarded pointers.
    QPointer<TZTMessageBar> self(this);
    QPointer<TZTMessageBarContainer> container(m_container);
    QMetaObject::invokeMethod(
        container,
        [container, self] {
            if (container)
                container->CloseRequest(self);
        },
        Qt::QueuedConnection);
}

void TZTMessageBar::CloseClick()
{
    // AddMessage looks for this "0" before it creates a bar. Without both a section and a key
    // there is nowhere to store it, and the bar just closes.
    if (!m_section.isEmpty() && !m_key.isEmpty())
        WriteUserIniValue(m_section, m_key, QStringLiteral("0"));
    Close();
}

void TZTMessageBar::resizeEvent(QResizeEvent* event)
{
    TZTPanel::resizeEvent(event);
    arrange();
}

void TZTMessageBar::arrange()
{
    // One pixel above centre: in a bar 30 high the button's top is (30 - 22) / 2 - 1 = 3.
    m_closeButton->setGeometry(width() - 23, (height() - 22) / 2 - 1, 23, 22);
    computeTextRect();
}

void TZTMessageBar::computeTextRect()
{
    const QFontMetrics metrics(font());
    const QRect measured = metrics.boundingRect(
        QRect(0, 0, width(), height()), Qt::TextWordWrap | Qt::AlignHCenter, Caption());
    const int textWidth = measured.width();
    const int textHeight = measured.height();
    // With width 400, text 100 wide and a 16-pixel picture, the text starts at 150 - 7 + 8 = 151
    // and paintEvent puts the picture at 151 - 16 - 8 = 127.
    int left = (width() - textWidth) / 2 - 7;
    const int top = (height() - textHeight) / 2;
    if (m_imageIndex >= 0 && m_container->ImageList)
        left += m_container->ImageList->Width() / 2;
    m_textRect = QRect(left, top, textWidth, textHeight);
}

void TZTMessageBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColor());
    // Measured again here because the caption, font or picture may have changed since the last
    // resize.
    computeTextRect();
    painter.setFont(font());
    painter.setPen(m_hover ? QColor(0, 0, 255) : QColor(0, 0, 0));
    int flags = Qt::TextWordWrap | Qt::AlignHCenter;
    painter.drawText(m_textRect, flags, Caption());
    const TImageList* images = m_container->ImageList;
    if (m_imageIndex >= 0 && images)
        images->Draw(painter, m_textRect.left() - images->Width() - 8,
            (height() - images->Height()) / 2, m_imageIndex);
    // The bars are stacked from the top: a shadow line closes each one at the bottom.
    painter.fillRect(
        QRect(0, height() - 1, width(), 1), ControlColorToQColor(clBtnShadow, palette()));
}

void TZTMessageBar::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = m_textRect.contains(event->position().toPoint());
    // Repaints only when the mouse crosses the edge of the text, not on each move.
    if (over != m_hover) {
        m_hover = over;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    TZTPanel::mouseMoveEvent(event);
}

void TZTMessageBar::leaveEvent(QEvent* event)
{
    m_hover = false;
    unsetCursor();
    update();
    TZTPanel::leaveEvent(event);
}

void TZTMessageBar::mouseReleaseEvent(QMouseEvent* event)
{
    TZTPanel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_hover && m_container->OnClick)
        Fire(m_container->OnClick, this);
}

} // namespace albumen
