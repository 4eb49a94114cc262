#pragma once

// A flat button that tells when the mouse enters and leaves it (the new-project
// assistant describes the hovered choice).

#include "controls/NotifyEvent.h"

#include <QToolButton>

namespace albumen {

class TTntSpeedButtonEx : public QToolButton {
    Q_OBJECT

public:
    explicit TTntSpeedButtonEx(QWidget* parent = nullptr);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace albumen
