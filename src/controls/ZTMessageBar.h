#pragma once

// One bar of the info-bar stack (created only by TZTMessageBarContainer): a centred text
// that turns blue with a hand cursor under the mouse and is clickable, an optional picture
// left of it, and a close button at the right end.

#include "controls/ZTPanel.h"

#include <QRect>

class QToolButton;

namespace albumen {

class TZTMessageBarContainer;

class TZTMessageBar : public TZTPanel {
    Q_OBJECT

public:
    TZTMessageBar(TZTMessageBarContainer* container);

    QString Id() const { return m_id; }
    QString Section() const { return m_section; }
    QString Key() const { return m_key; }
    int ImageIndex() const { return m_imageIndex; }
    bool Hover() const { return m_hover; }
    // Where the text was painted last (the clickable area).
    QRect TextRect() const { return m_textRect; }
    QToolButton* CloseButton() const { return m_closeButton; }

    // Asks the container to remove this bar once the current event is over; the settings
    // are not touched.
    void Close();
    // The close button: suppresses the message in the user settings when the bar has a
    // section and a key, then closes it.
    void CloseClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TZTMessageBarContainer;
    void computeTextRect();
    // Close button at the right end; also run by the container, because a hidden bar
    // gets its resize event only when shown.
    void arrange();

    QToolButton* m_closeButton = nullptr;
    QString m_id;
    int m_imageIndex = -1;
    bool m_hover = false;
    QString m_key;
    TZTMessageBarContainer* m_container;
    QString m_section;
    QRect m_textRect;
};

} // namespace albumen
