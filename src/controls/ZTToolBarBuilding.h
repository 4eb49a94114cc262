#pragma once

// Building a window's tool bar (TZTToolBar) child by child. Kept apart from the tool bar's
// class so that a unit can build one without the panel headers.

#include <QList>
#include <QSize>
#include <QString>

class QAction;
class QWidget;

namespace albumen {

class TImageList;
class TZTToolBar;
class TZTToolButton;

// A window's tool bar: named, with its common button size and its image lists, as high as
// its button row with the top edge above it.
TZTToolBar* CreateToolBar(QWidget* parent, const QString& name, QSize buttonSize,
    const TImageList* images, const TImageList* disabledImages);
// A button at the end of the bar (the arrangement keeps the order of creation) showing
// picture `imageIndex` of the bar's image lists. With an action the button shows, triggers
// and follows it, its visibility included, and the action keeps the component name.
TZTToolButton* AddToolButton(TZTToolBar* bar, QAction* action, int imageIndex);
TZTToolButton* AddToolButton(TZTToolBar* bar, const QString& name, int imageIndex);
// The button of the bar that shows the action; none when there is none.
TZTToolButton* ToolButtonOf(const TZTToolBar* bar, const QAction* action);
// Any other child (label, combo box, picture, push button) at the end of the bar.
void AddToolItem(TZTToolBar* bar, QWidget* item);
// A divider (8 pixels with an etched line) at the end of the bar. With an action named so
// it follows that action's visibility.
TZTToolButton* AddToolDivider(TZTToolBar* bar, const QString& name);
QAction* AddToolDividerAction(TZTToolBar* bar, const QString& name);

// Gives `filler` (a spacer or a caption placed between other children) the width the
// arrangement leaves free between the left and the right-aligned children, then arranges;
// from now on also whenever the bar is resized or a child is shown or hidden.
void FillToolBarGap(TZTToolBar* bar, QWidget* filler);
// A button without a picture keeps the width of its caption instead of the common one.
void SizeToolButtonByCaption(TZTToolButton* button);

// Chinese interface languages get plainer, smaller captions: with flag 1 the fonts lose
// their style, with flag 2 they get the size 8. Other languages change nothing.
void AdjustFontsForLanguage(
    const QString& languageName, const QList<QWidget*>& controls, int flags);

// The bar as a widget, and its arrangement now (for units that see only this header).
QWidget* ToolBarWidget(TZTToolBar* bar);
void ArrangeToolBar(TZTToolBar* bar);

} // namespace albumen
