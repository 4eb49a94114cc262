#pragma once

#include <chrono>

class QThreadPool;

namespace albumen {

// Under an address-space limit (ulimit -v, a container's), caps how many malloc arenas the
// threads may open: glibc reserves 64 MB of address space for each, and with one per thread
// the reservations alone fill a limit of a few hundred MB before a thread stack fits. Call it
// before the first thread starts. Returns the cap set, 0 where no limit is set (nothing
// changes then).
int FitMallocArenasToAddressLimit();

// Under an address-space limit, gives threads made without a stack size of their own (every
// worker, Qt's threads) 2 MB of stack instead of the system's 8: a dozen threads' stacks
// would otherwise take a third of a 300 MB limit that the book and its photos need. No thread
// of ours recurses deeply; a Windows thread gets 1 MB. Call it before the first thread
// starts. Returns the stack size set, 0 where no limit is set (nothing changes then).
long long FitThreadStacksToAddressLimit();

// The address space left under this process's limit (its limit less what it has mapped), or
// -1 where no limit is set.
long long AddressSpaceLeft();
// The stack a thread gets when it is made without one of its own size.
long long DefaultThreadStack();

// How many threads with the default stack can run at the same time besides those running
// now, up to `wanted`: each is started and held until the last has started (or failed), and
// each allocates as a worker does. All have ended when this returns.
int ThreadsThatCanRun(int wanted);

// Makes `threads` workers of the pool now and keeps them for the life of the pool (they
// never expire), so that no later task depends on a thread being made then. Qt's painting
// splits large fills over the shared pool and waits for every part: a part handed to a
// worker that could not be made waits for ever. The pool's maximum becomes `threads` (at
// least 1). Returns how many workers were made within `wait`: where fewer, the pool counts
// workers that never ran as busy, and waiting for it to be done would never end.
int KeepPoolThreads(QThreadPool& pool, int threads, std::chrono::milliseconds wait);

} // namespace albumen
