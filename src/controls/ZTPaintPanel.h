#pragma once

// The caption panel of the docked panels: its OnDraw handler paints the background (a
// picture, a gradient), then the panel draws its bevels and caption over it.

#include "controls/ZTCustomPanel.h"

#include <functional>

namespace albumen {

class TZTPaintPanel : public TZTCustomPanel {
    Q_OBJECT

public:
    explicit TZTPaintPanel(QWidget* parent = nullptr);

    std::function<void(TZTPaintPanel* sender, QPainter& painter)> OnDraw;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace albumen
