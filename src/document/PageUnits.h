#pragma once

namespace albumen {

// Pages are laid out in points (1/72 inch) and store their objects' sizes in millimetres.
inline constexpr double PixelsPerMM = 72.0 / 25.4;

} // namespace albumen
