#pragma once

#include <array>
#include <cstdint>

namespace albumen {

class TFBSinglePage;

// Kinds of double page.
enum TFBDoublePageKind : std::uint8_t { dpCover = 0, dpFirst = 1, dpMiddle = 2, dpLast = 3 };

// The page geometry of one double-page kind, millimetres.
struct TFBFormatEntry {
    float Width = 420;
    float Height = 297;
    float BleedX = 0;
    float BleedY = 0;
    float DynamicBleed = 0; // set by the spine object in the cover entry
    float SpineWidth = 0; // kinds 1 to 3
};

// The book's format and the style values the pages and objects read.
struct TFBBookFormat {
    std::array<TFBFormatEntry, 4> Kinds; // indexed by TFBDoublePageKind
    float CenterZone = 0; // half-width of the zone around the fold, mm
    float BleedDistance = 0; // added to the bleed for text objects, mm
    bool NoSpine = false;
    bool NoCover = false;
    std::uint8_t ProjectLayout = 0; // 0 cover and double pages, 1 no cover, 2 single pages
                                    // with cover, 3 single pages without cover

    const TFBFormatEntry& Entry(int kind) const { return Kinds[std::size_t(kind & 3)]; }
};

// Where new objects go on the current double page.
struct TFBPageGeometry {
    TFBSinglePage* Page = nullptr;
    double OffsetX = 0;
    double OffsetY = 0;
    double Width = 0;
    double Height = 0;
    double PageOriginX = 0, PageOriginY = 0;
    double OriginX = 0, OriginY = 0; // where the grid starts
    double SafeLeft = 0, SafeTop = 0, SafeRight = 0, SafeBottom = 0;
};

} // namespace albumen
