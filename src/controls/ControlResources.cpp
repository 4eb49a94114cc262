#include "controls/ControlResources.h"

#include <QtGlobal>

static void initControlsQrc()
{
    Q_INIT_RESOURCE(controls);
    Q_INIT_RESOURCE(strips); // the picture strips built from resources/artwork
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
