#pragma once

// The program's panel: edge borders kept for descendants (the tool bar etches them), a
// transparent switch that lets the parent's background show, and an owner-draw event
// that replaces all painting. Base of the combo edit and the tool bar.

#include "controls/ZTCustomPanel.h"

#include <functional>

namespace albumen {

// Sides of EdgeBorders, in the bits of the system's edge drawing.
enum TEdgeBorder : int {
    ebLeft = 1,
    ebTop = 2,
    ebRight = 4,
    ebBottom = 8,
};

class TZTPanel : public TZTCustomPanel {
    Q_OBJECT

public:
    explicit TZTPanel(QWidget* parent = nullptr);

    int EdgeBorders() const { return m_edgeBorders; }
    void SetEdgeBorders(int sides);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);

    // Paints the whole panel when set (sender, painter on the panel).
    std::function<void(TZTPanel* sender, QPainter& painter)> OnDraw;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_edgeBorders = 0;
    bool m_transparent = false;
};

// A panel that keeps its layout when a form is scaled. Qt scales device-independent
// pixels for the whole window, so there is nothing to undo: the class keeps the name the
// form layouts and the main window's side panels use.
class TZTUnscaledPanel : public TZTCustomPanel {
    Q_OBJECT

public:
    using TZTCustomPanel::TZTCustomPanel;
};

} // namespace albumen
