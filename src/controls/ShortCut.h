#pragma once

// Shortcuts as the item tables store them: a 16-bit value with the virtual key in the low
// byte and 8192 Shift, 16384 Ctrl, 32768 Alt.

#include <QKeySequence>

#include <cstdint>

namespace albumen {

inline constexpr std::uint16_t scShift = 0x2000;
inline constexpr std::uint16_t scCtrl = 0x4000;
inline constexpr std::uint16_t scAlt = 0x8000;

// The key sequence of a stored shortcut; empty for 0 and for keys without a counterpart.
QKeySequence ShortCutToKeySequence(std::uint16_t shortCut);

} // namespace albumen
