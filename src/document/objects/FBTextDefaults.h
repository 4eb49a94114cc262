#pragma once

#include <QString>

#include <cstdint>

namespace albumen {

// The style of a new plain text: the text editor's first format template of the user
// settings ([texteditor] `0`), fields 3 to 7.
struct TFBTextDefaults {
    QString fontName;
    int size = 24;
    int style = 0;
    std::uint32_t color = 0; // 0x00BBGGRR
    int alignment = 1;
};
TFBTextDefaults ReadTextDefaults();

} // namespace albumen
