#include "controls/ControlResources.h"

#include <QtGlobal>

static void initControlsQrc()
{
    Q_INIT_RESOURCE(controls);
}

namespace albumen {

void InitControlResources()
{
    static const bool done = [] {
        initControlsQrc();
        return true;
    }();
    (void)done;
}

} // namespace albumen
