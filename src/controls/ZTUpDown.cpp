/*
 * Two auto-repeating tool buttons stacked in one widget turn every click into a single OnClick
 * call, btNext from the upper and btPrev from the lower. An unset OnClick is skipped.
 */
#include "controls/ZTUpDown.h"

#include "controls/NotifyEvent.h"

#include <QToolButton>

namespace albumen {

TZTUpDown::TZTUpDown(QWidget* parent)
    : QWidget(parent),
      m_up(new QToolButton(this)),
      m_down(new QToolButton(this))
{
    for (QToolButton* button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(7, 4));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] {
        FireGuarded([this] {
            if (OnClick)
                OnClick(this, TUDBtnType::btNext);
        });
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        FireGuarded([this] {
            if (OnClick)
                OnClick(this, TUDBtnType::btPrev);
        });
    });
}

void TZTUpDown::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: at height 21 the upper one gets 10 and this one 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace albumen
