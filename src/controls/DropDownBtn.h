#pragma once

// A speed button with an arrow part on its right: the main part clicks (and can be held
// down within a group), the arrow part opens an attached menu under the button and fires
// OnDrop. No window places one; the glyph loader recognises it. Its glyph is one strip of
// one to four cells (up, disabled, down, held down); Qt's icon modes stand in for the
// glyph cache.

#include "controls/NotifyEvent.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>

class QMenu;

namespace albumen {

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

struct TDropDownHit {
    bool inArrow = false;
    bool inMain = false;
};

// Which parts a point lies in: the arrow part from Width - ArrowWidth, the main part up
// to Width - ArrowWidth, both ends included (so the seam belongs to both).
TDropDownHit DropDownButtonHit(const QPoint& point, const QSize& size, int arrowWidth);

// The number of glyph cells of a glyph: width / height when the width is a whole multiple
// of the height (1 when that is above 4); the current number otherwise.
int GlyphCellCount(const QSize& glyph, int current);

// Where glyph and caption go in the content area (glyph top-left, caption rectangle).
struct TButtonLayoutResult {
    QPoint glyph;
    QRect caption;
};
TButtonLayoutResult LayoutGlyphAndCaption(const QRect& area, const QSize& glyph,
    const QSize& caption, TButtonLayout layout, int margin, int spacing);

// The rows of the drop-down arrow: (left, right exclusive, y) of each line, for an arrow
// part spanning [arrowLeft, arrowRight) of a button of the height.
struct TArrowLine {
    int left;
    int right;
    int y;
};
QList<TArrowLine> DropDownArrowLines(int arrowLeft, int arrowRight, int arrowWidth, int height);

class TDropDownButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TDropDownButton(QWidget* parent = nullptr);

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return m_down; }
    void SetDown(bool down);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allow);
    int ArrowWidth() const { return m_arrowWidth; }
    void SetArrowWidth(int width);
    bool PressBoth = true;
    TButtonLayout Layout = TButtonLayout::blGlyphLeft;
    int Spacing = 4;
    int Margin() const { return m_margin; }
    void SetMargin(int margin); // below -1 ignored
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    QPointer<QMenu> DropDown;
    TNotifyEvent OnDrop;

    // A strip of up to four cells; its cell count follows its shape.
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count); // above 4 is 4, 0 ignored
    // The picture of a state: 0 up, 1 disabled, 2 down, 3 held down; a missing cell falls
    // back to cell 0, and a one-cell glyph gets a generated disabled picture.
    QImage StatePicture(int state) const;

    enum State { Up, Disabled, DownState, Exclusive };
    State ButtonState() const { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void announce();

    int m_groupIndex = 0;
    bool m_down = false;
    bool m_arrowPressed = false;
    bool m_allowAllUp = false;
    int m_arrowWidth = 13;
    int m_margin = -1;
    bool m_flat = false;
    bool m_mouseInControl = false;
    QImage m_glyph;
    int m_numGlyphs = 1;
    State m_state = Up;
};

} // namespace albumen
