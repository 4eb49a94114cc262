#pragma once

namespace albumen::test {

// How long a test waits for a state a working program reaches (a worker's result, a file a
// child writes, a list that fills): only a fault takes this long, a busy machine does not.
// The wait ends as soon as the state is there.
inline constexpr int kStateWaitMs = 60000;

} // namespace albumen::test
