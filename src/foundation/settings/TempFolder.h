#pragma once

#include <QString>

namespace albumen {

// `{wtmp}`: the full start-up pass registers the program's temporary folder. A process that
// works on a book without that start (a tool, a test program) gets a private one of its own
// here, removed when the process ends, so nothing is ever written into a relative "{wtmp}"
// folder. Answers the registered folder.
QString EnsureTempFolderRegistered();

} // namespace albumen
