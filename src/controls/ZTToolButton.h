#pragma once

// The speed button of the tool bar: its pictures come from the tool bar's image lists
// (normal and disabled), it can be a divider or a separator, and it may drop a menu down.

#include "controls/ArrangeButtons.h"

#include <QPointer>
#include <QToolButton>

class QMenu;

namespace albumen {

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TZTToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit TZTToolButton(QWidget* parent = nullptr);

    // Right alignment within the tool bar (Align = alRight).
    bool AlignRight() const { return property("alignRight").toBool(); }
    void SetAlignRight(bool alignRight);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    QPointer<QMenu> DropdownMenu;
    // The button hides and shows with its action (not so for buttons that only share a
    // menu's command).
    bool FollowsActionVisibility = false;

    // Takes the pictures of ImageIndex from the tool bar's lists again; none off a tool
    // bar or without images.
    void UpdateGlyph();
    // Shows, runs and follows the action. Qt's own puts the action's icon on the button
    // (none for the commands of a menu): a picture of the tool bar's comes back after it.
    void setDefaultAction(QAction* action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The button's action changed: the picture stays the tool bar's, and a hidden action
    // hides the button.
    void actionEvent(QActionEvent* event) override;

private:
    void rearrange();

    int m_imageIndex = -1;
    TToolButtonStyle m_style = TToolButtonStyle::tbsButton;
};

} // namespace albumen
