/*
 * Keeps the one set of callbacks the document installs and answers the resolution thresholds
 * through them, or with defaults while they are unset.
 */
#include "document/objects/FBObjectServices.h"

namespace albumen {

namespace {

TFBObjectServices& services()
{
    static TFBObjectServices s;
    return s;
}

} // namespace

void SetObjectServices(TFBObjectServices s)
{
    // Replaces the whole set; a callback left empty in s removes the earlier one.
    services() = std::move(s);
}

const TFBObjectServices& ObjectServices()
{
    return services();
}

int BadResolutionDpi()
{
    return services().BadResolution ? services().BadResolution() : 150;
}

int MinResolutionDpi()
{
    return services().MinResolution ? services().MinResolution() : 250;
}

} // namespace albumen
