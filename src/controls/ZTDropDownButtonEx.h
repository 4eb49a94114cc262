#pragma once

// A picture button with a separate arrow part (the mask and frame choice of the object
// properties panel): the picture part shows a scaled preview, or a crossed box when there
// is none; the arrow part opens a menu. TZTDropDownButton is the picture part,
// TZTArrowButton the arrow, TZTDropDownButtonEx the two together.

#include "controls/NotifyEvent.h"

#include <QPointer>
#include <QToolButton>

class QMenu;

namespace albumen {

// The two-cell glyph of a picture part of the button size: (width - 8) x 2 wide and
// height - 8 + 1 high, the left cell the picture fitted in (or a crossed box), the right
// cell the disabled crossed box; olive (128, 128, 0) is transparent. Null when the button
// is too small for a cell.
QImage BuildDropDownGlyph(const QSize& buttonSize, const QImage* picture);

class TZTDropDownButton : public QToolButton {
    Q_OBJECT

public:
    explicit TZTDropDownButton(QWidget* parent = nullptr);

    QPointer<QMenu> DropDownMenu;
    TNotifyEvent OnDrop;
    // The preview picture, or none for the crossed box.
    void SetPicture(const QImage* picture);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TZTArrowButton : public QToolButton {
    Q_OBJECT

public:
    explicit TZTArrowButton(QWidget* parent = nullptr);
    QPointer<QMenu> PopupMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class TZTDropDownButtonEx : public QWidget {
    Q_OBJECT

public:
    explicit TZTDropDownButtonEx(QWidget* parent = nullptr);

    TZTDropDownButton* PicturePart() const { return m_picture; }
    TZTArrowButton* ArrowPart() const { return m_arrow; }
    void SetPicture(const QImage* picture);
    // Gives the arrow part its menu; none leaves the menu it has.
    void SetDropDownMenu(QMenu* menu);
    bool Flat() const { return false; }
    void SetFlat(bool flat);

    TNotifyEvent OnClick;
    TNotifyEvent OnDrop;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The parts' geometry, also before the first resize event (a hidden control gets it
    // only when shown), so that the picture is made for the right size.
    void layoutParts();

    TZTDropDownButton* m_picture;
    TZTArrowButton* m_arrow;
};

} // namespace albumen
