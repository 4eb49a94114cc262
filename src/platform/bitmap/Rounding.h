#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace albumen {

// Rounds half to even (the processor's default rounding), as std::lrint does, but without a
// library call: the pixel loops call it several times per pixel. Values beyond the int range
// are the caller's to keep out.
inline int roundHalfEven(double x)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return int(std::lrint(x));
#endif
}

} // namespace albumen
