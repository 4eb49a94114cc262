#pragma once

// The painted button of the tool bar: a picture from the tool bar's image lists, hot
// tracking, a held-down state within a group (one button of a group down at a time), a
// check style that toggles, dividers and separators, and an optional drop-down menu.

#include "controls/ArrangeButtons.h"
#include "controls/NotifyEvent.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace albumen {

class TImageList;

enum class TZTToolbarButtonStyle { zttbsButton, zttbsCheck, zttbsDivider, zttbsSeparator };

class TZTToolbarButton : public QWidget {
    Q_OBJECT

public:
    enum State { Up = 0, Disabled = 1, Pressed = 2, DownState = 3 };

    explicit TZTToolbarButton(QWidget* parent = nullptr);

    bool AlignRight() const { return m_alignRight; }
    void SetAlignRight(bool alignRight);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allow);
    bool Down() const { return m_down; }
    void SetDown(bool down);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TZTToolbarButtonStyle Style() const { return m_style; }
    void SetStyle(TZTToolbarButtonStyle style);
    QPointer<QMenu> DropDownMenu;
    State ButtonState() const { return m_state; }
    bool Hot() const { return m_hot; }

    TNotifyEvent OnClick;

    // The tool bar whose images the button shows (the parent, or the parent's parent for
    // the parts of a split button); none elsewhere.
    class TZTToolBar* ToolBar() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Pops the drop-down menu up under the button (or under the whole split button).
    virtual void popupMenu();
    // The hot state changed (a split button links its two parts).
    virtual void hotChanged();
    void setHot(bool hot);

private:
    friend class TZTToolbarDropDownButton;
    void announceToGroup();
    void groupButtonPressed(TZTToolbarButton* sender);
    void rearrange();

    bool m_alignRight = false;
    bool m_allowAllUp = false;
    bool m_down = false;
    bool m_pressing = false;
    int m_groupIndex = 0;
    int m_imageIndex = -1;
    bool m_hot = false;
    TZTToolbarButtonStyle m_style = TZTToolbarButtonStyle::zttbsButton;
    State m_state = Up;
};

// The arrow part of a split button: a small black triangle pointing down.
class TZTToolbarArrowButton : public TZTToolbarButton {
    Q_OBJECT

public:
    using TZTToolbarButton::TZTToolbarButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void popupMenu() override;
};

// A button with an arrow part beside it: the main part clicks, the arrow opens the menu.
class TZTToolbarDropDownButton : public QWidget {
    Q_OBJECT

public:
    explicit TZTToolbarDropDownButton(QWidget* parent = nullptr);

    bool AlignRight() const { return property("alignRight").toBool(); }
    void SetAlignRight(bool alignRight);
    void SetImageIndex(int index) { m_main->SetImageIndex(index); }
    int ImageIndex() const { return m_main->ImageIndex(); }
    void SetDropDownMenu(QMenu* menu) { m_arrow->DropDownMenu = menu; }
    TZTToolbarButton* MainPart() const { return m_main; }
    TZTToolbarArrowButton* ArrowPart() const { return m_arrow; }

    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TZTToolbarButton* m_main;
    TZTToolbarArrowButton* m_arrow;
};

} // namespace albumen
