#pragma once

#include <QString>

namespace albumen {

// How many threads a pool of this process can keep busy: the processors it may run on (its
// affinity, as `taskset` or a container sets it), fewer where the CPU quota of its control
// group grants less time than that. The machine's processor count is no measure: a process
// allowed two of eight cores that starts eight workers only makes them wait for each other.
// At least 1.
int UsableProcessorCount();

// The memory this process may use: the machine's physical memory, less where the memory
// limit of its control group (or of a group above it) is lower. A container of 2 GB on a
// machine of 32 GB has 2 GB to work with.
qint64 UsableMemoryBytes();

namespace detail {

// The whole processors the CPU quota of this process's control group grants (the smallest
// quota on its way up to the root, rounded up), or 0 where none is set. The files are read
// below `root` ("/" on the machine; a folder imitating it in tests): proc/self/cgroup,
// proc/self/mountinfo and the control group folders where mountinfo mounts them.
int ProcessorsGrantedByQuota(const QString& root);

// The bytes the memory limit of this process's control group grants (the smallest on its way
// up: cgroup v2 memory.max, v1 memory.limit_in_bytes), or 0 where none is set; read below
// `root` as ProcessorsGrantedByQuota reads.
qint64 MemoryGrantedByLimit(const QString& root);

} // namespace detail
} // namespace albumen
