/*
 * Lets the user pick a text colour in the shared colour popup.
 */
#include "controls/colour/ZTColorPopup.h"
#include "editors/text/FormatTemplates.h"

namespace albumen {

bool ChooseTextColor(QWidget* anchor, TColor& color)
{
    return ShowColorPopup(anchor, color, 0);
}

} // namespace albumen
