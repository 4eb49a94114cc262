#pragma once

#include <QString>

namespace albumen {

// Which build of the program this is, as the about box shows it beside the edition's
// version: the source's revision and its day ("c0833a4f12, 2026-12-14"), or the program's
// version and the day it was configured where the source was no git checkout.
QString BuildIdentity();

} // namespace albumen
