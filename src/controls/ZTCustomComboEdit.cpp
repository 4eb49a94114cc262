#include "controls/ZTCustomComboEdit.h"

#include <QEvent>
#include <QPainter>
#include <QToolButton>

namespace albumen {

TZTCustomComboEdit::TZTCustomComboEdit(QWidget* parent)
    : TZTPanel(parent),
      m_button(new QToolButton(this))
{
    SetBevelInner(TBevelCut::bvNone);
    SetBevelOuter(TBevelCut::bvNone);
    resize(121, 21);
    m_button->setObjectName(QStringLiteral("btButton"));
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, [this] { Fire(OnButtonClick, this); });
    placeButton();
}

void TZTCustomComboEdit::SetText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        update();
    }
}

int TZTCustomComboEdit::ButtonWidth() const
{
    return m_buttonWidth;
}

void TZTCustomComboEdit::SetButtonWidth(int width)
{
    if (width == m_buttonWidth)
        return;
    m_buttonWidth = width;
    m_button->setVisible(width > 1);
    placeButton();
}

void TZTCustomComboEdit::placeButton()
{
    // The button holder is 17 high inside the single border.
    const int buttonHeight = std::min(17, height() - 4);
    m_button->setGeometry(
        width() - m_buttonWidth - 2, (height() - buttonHeight) / 2, m_buttonWidth, buttonHeight);
}

void TZTCustomComboEdit::resizeEvent(QResizeEvent* event)
{
    TZTPanel::resizeEvent(event);
    placeButton();
}

void TZTCustomComboEdit::changeEvent(QEvent* event)
{
    TZTPanel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_button->setEnabled(isEnabled());
        update();
    }
}

void TZTCustomComboEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int right = m_button->isVisible() ? m_button->x() : width();
    const QRect textRect(2, 0, std::max(0, right - 2), height());
    Qt::Alignment align = Qt::AlignVCenter;
    align |= layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textRect, static_cast<int>(align) | Qt::TextSingleLine, m_text);
}

} // namespace albumen
