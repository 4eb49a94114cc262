#pragma once

#include <cstddef>

namespace albumen {

// The bytes of photo-sized pixel memory given back by pictures and kept for the next one
// (Bitmap32); never more than a quarter of the decode budget (DecodeMemory).
std::size_t KeptPixelBytes();

} // namespace albumen
