#include "platform/crash/ThrowSite.h"

#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>

namespace albumen::crash {

namespace {

constexpr int kThrowFrames = 12;
thread_local void* throwFrames[kThrowFrames];
thread_local int throwFrameCount = 0;
// Where the throw routine was called from: the walk starts there, since a runtime that
// wraps backtrace() (the address sanitizer's) adds frames of its own before it.
thread_local void* throwCaller = nullptr;

// The compiler declares the routine with an untyped type pointer.
using ThrowRoutine = void (*)(void*, void*, void (*)(void*));

ThrowRoutine libraryThrow()
{
    static const ThrowRoutine routine
        = reinterpret_cast<ThrowRoutine>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return routine;
}

// The load address of the module this file is linked into: the program's own code.
const void* ownModuleBase()
{
    static const void* base = [] {
        Dl_info info{};
        return ::dladdr(reinterpret_cast<void*>(&libraryThrow), &info) ? info.dli_fbase : nullptr;
    }();
    return base;
}

} // namespace

quintptr LastThrowSiteAddress()
{
    const void* own = ownModuleBase();
    // Frame 0 is the throw routine below, unless backtrace() is wrapped.
    int first = 1;
    for (int i = 0; i < throwFrameCount; ++i)
        if (throwFrames[i] == throwCaller) {
            first = i;
            break;
        }
    for (int i = first; i < throwFrameCount; ++i) {
        Dl_info info{};
        if (::dladdr(throwFrames[i], &info) && info.dli_fbase == own)
            return reinterpret_cast<quintptr>(throwFrames[i]);
    }
    return 0;
}

void ClearThrowSite()
{
    throwFrameCount = 0;
    throwCaller = nullptr;
}

} // namespace albumen::crash

// Every throw of the program (and, through the dynamic linker, of the libraries) passes
// here: the frames are noted, then the C++ library throws as usual. A few frames only, so
// a throw costs little more than before. The routine takes the library's symbol under a name
// of its own: the compilers declare __cxa_throw themselves, each with a different type (gcc
// with an untyped type pointer, clang as <cxxabi.h> does), so any C++ declaration of it
// clashes with one of them in a file that also includes <cxxabi.h>.
extern "C" void albumenNoteThrow(void* object, void* type, void (*destructor)(void*)) asm(
    "__cxa_throw");
extern "C" void albumenNoteThrow(void* object, void* type, void (*destructor)(void*))
{
    albumen::crash::throwCaller = __builtin_return_address(0);
    albumen::crash::throwFrameCount
        = ::backtrace(albumen::crash::throwFrames, albumen::crash::kThrowFrames);
    if (const auto routine = albumen::crash::libraryThrow())
        routine(object, type, destructor);
    std::abort();
}
