/*
 * Sets a tab page's enabled and visible states together, ignoring a null control or out-of-range
 * index.
 */
#include "controls/TabPages.h"

#include <QTabWidget>

namespace albumen {

void SetTabPageShown(QTabWidget* tabs, int index, bool shown)
{
    if (!tabs || index < 0 || index >= tabs->count())
        return;
    tabs->setTabEnabled(index, shown);
    tabs->setTabVisible(index, shown);
}

} // namespace albumen
