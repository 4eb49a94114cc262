#pragma once

// The built-in colour sets a colour grid can be filled with. Each set is a list of
// red, green, blue byte triples in display order.

#include "foundation/text/StringFields.h"

#include <cstdint>
#include <span>

namespace albumen {

enum TColorSet {
    csNone,
    csWindows, // the 16 classic colours
    csExtended, // 122 colours: greys, eight hues in five tones, 24 hues in three tones
    csZentrill, // the program's own palette of 160 colours (16 x 10)
};

// The set's colours as red, green, blue bytes, three per colour (empty for csNone).
std::span<const std::uint8_t> ColorSetBytes(TColorSet set);
// Number of colours in the set.
int ColorSetCount(TColorSet set);
// Colour i of the set (red in the low byte); clNone past the end.
TColor ColorSetColor(TColorSet set, int index);

} // namespace albumen
