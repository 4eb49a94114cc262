#pragma once

#include <stdexcept>
#include <string>

namespace albumen {

// The most memory one decoded picture may take, for our own decoders and Qt's readers alike:
// a damaged header claiming a picture of many gigabytes is refused instead of exhausting memory.
constexpr long long LargestPictureBytes = 4096LL << 20;

// A picture file that cannot be read or written: damaged, truncated, of a kind we do not
// decode, or a target that cannot be written. The text says which and why.
class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace albumen
