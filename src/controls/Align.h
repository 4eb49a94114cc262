#pragma once

// A caption-less panel used as a spacer on tool bars; transparent, it paints only its
// bevels and lets the tool bar's background show.

#include "controls/ZTCustomPanel.h"

namespace albumen {

class TAlign : public TZTCustomPanel {
    Q_OBJECT

public:
    explicit TAlign(QWidget* parent = nullptr);

    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_transparent = false;
};

} // namespace albumen
