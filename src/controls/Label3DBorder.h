#pragma once

// A caption label with a choice of 3-D borders and vertical placement: tool-bar captions
// and page counters. The text always starts 3 pixels inside the label.

#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QLabel>

namespace albumen {

enum class TVerticalAlign { vaTop, vaCenter, vaBottom };
enum class TLabelBorderStyle { bsNone, bsLight, bsMedium, bsHeavy, bsFrame, bsRaisedFrame };

class TLabel3DBorder : public QLabel {
    Q_OBJECT

public:
    explicit TLabel3DBorder(QWidget* parent = nullptr);

    TVerticalAlign VerticalAlign() const { return m_verticalAlign; }
    void SetVerticalAlign(TVerticalAlign align);
    TLabelBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TLabelBorderStyle style);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool show);

    // The rectangle the caption is drawn in (after the border and the insets).
    QRect TextRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TVerticalAlign m_verticalAlign = TVerticalAlign::vaTop;
    TLabelBorderStyle m_borderStyle = TLabelBorderStyle::bsNone;
    bool m_transparent = false;
    TColor m_color = clBtnFace;
    bool m_showAccelChar = true;
};

} // namespace albumen
