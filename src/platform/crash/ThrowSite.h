#pragma once

// Where the latest exception of the calling thread was thrown. A catch far up the stack
// (the event loop's guard) no longer sees the frames of the throw; the program's own throw
// routine keeps them, so a crash report can tell two faults apart by their place.

#include <QtGlobal>

namespace albumen::crash {

// The code address of the first frame of the program itself (not of a library) at the
// latest throw of this thread; 0 when there was none or no frame of ours was found.
quintptr LastThrowSiteAddress();

// Forgets the latest throw of this thread.
void ClearThrowSite();

} // namespace albumen::crash
