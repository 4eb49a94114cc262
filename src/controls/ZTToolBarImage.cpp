/*
 * Stores a picture's or push button's right alignment as a dynamic property, then has the parent
 * tool bar, if it has one, arrange its children again.
 */
#include "controls/ZTToolBarImage.h"

#include "controls/ZTToolBar.h"

namespace albumen {
namespace {

void alignRight(QWidget* control, bool right)
{
    control->setProperty(kAlignRightProperty, right);
    if (auto* bar = qobject_cast<TZTToolBar*>(control->parentWidget()))
        bar->ArrangeButtons();
}

} // namespace

void TZTToolBarImage::SetAlignRight(bool right)
{
    alignRight(this, right);
}

void TZTToolBarStandardButton::SetAlignRight(bool right)
{
    alignRight(this, right);
}

} // namespace albumen
