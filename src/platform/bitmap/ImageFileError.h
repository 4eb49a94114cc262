#pragma once

#include <stdexcept>
#include <string>

namespace albumen {

// A picture file that cannot be read or written: damaged, truncated, of a kind we do not
// decode, or a target that cannot be written. The text says which and why.
class ImageFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace albumen
