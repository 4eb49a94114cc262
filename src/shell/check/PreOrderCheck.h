#pragma once

// The pre-order check: mode 0 before ordering, 1 silent, 2 the check command, 3 one double
// page, 4 one object (the target). True when the book may go on.

namespace albumen {

class TFBLayoutObject;

bool ExecuteCheck(int mode, TFBLayoutObject* target);

} // namespace albumen
