/*
 * Passes the pointer's arrival and departure on to OnEnter and OnExit, each after QToolButton has
 * handled the same event.
 */
#include "controls/SpeedButtonEx.h"

namespace albumen {

TTntSpeedButtonEx::TTntSpeedButtonEx(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

void TTntSpeedButtonEx::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event); // hot tracking first
    Fire(OnEnter, this);
}

void TTntSpeedButtonEx::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    Fire(OnExit, this);
}

} // namespace albumen
