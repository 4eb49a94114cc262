#pragma once

#include <cstddef>
#include <cstdint>

namespace albumen::fuzz {

// A fuzz target as the replay program knows it: its name (fuzz_<name>.cpp) and its
// LLVMFuzzerTestOneInput, renamed in the replay build.
struct ReplayTarget {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
};

// Every target of the build, ended by an entry without a name.
extern const ReplayTarget replayTargets[];

} // namespace albumen::fuzz
