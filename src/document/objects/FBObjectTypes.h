#pragma once

#include <cstdint>
#include <initializer_list>

// The small value types every page-object kind, the pages and the document share.
namespace albumen {

// Kind indexes of the kind registry (FBObjectKinds.h). The numbers are stored nowhere,
// but undo records and scripts hand them around, so the order must not change.
enum TFBObjectType : std::uint8_t {
    otBackground = 0,
    otImage = 1,
    otText = 2,
    otSpine = 3,
    otClipart = 4,
    otLine = 5,
    otCalendarium = 6,
    otDynamic = 7,
    otShape = 8,
    otPageNumber = 9,
    otStaticImage = 10,
    otNone = 11, // the "no kind" entry: a key store without a layer
};

// One warning of a page object; the key `warning` stores bit n for ordinal n.
enum TFBWarningState : std::uint8_t {
    wlLowRes = 0,
    wlBadRes = 1,
    wlTextCut = 2,
    wlOverlapsBleed = 3,
    wlEmpty = 4,
    wlEmptySpine = 5,
    wlOverlapsMiddle = 6,
    wlNearMiddle = 7,
    wlSpelling = 8,
    wlInvalidCharacter = 9,
    wlIntegrity = 10,
};

// A set of warnings, stored in 16 bits exactly as the key `warning` holds it.
struct TFBWarningStates {
    std::uint16_t Bits = 0;

    constexpr TFBWarningStates() = default;
    constexpr explicit TFBWarningStates(std::uint16_t bits) : Bits(bits & 0x07FF) {}
    constexpr TFBWarningStates(std::initializer_list<TFBWarningState> states)
    {
        for (TFBWarningState s : states)
            Bits |= std::uint16_t(1u << s);
    }

    constexpr bool Contains(TFBWarningState s) const { return (Bits >> s) & 1u; }
    constexpr void Include(TFBWarningState s) { Bits |= std::uint16_t(1u << s); }
    constexpr void Exclude(TFBWarningState s) { Bits &= std::uint16_t(~(1u << s)); }
    constexpr bool Empty() const { return Bits == 0; }
    // Whether any warning lies outside the mask of bits to ignore.
    constexpr bool AnyOutside(std::uint16_t ignoreMask) const { return (Bits & ~ignoreMask) != 0; }
    constexpr bool operator==(const TFBWarningStates&) const = default;
};

// The warnings a badge is shown for (everything but wlEmpty and wlEmptySpine).
inline constexpr std::uint16_t WarningBadgeMask = 0x07CF;

// The 16-bit state word of a page object.
namespace LayoutObjectState {
constexpr std::uint16_t losSelected = 0x0001; // select at once (objects added by scripts)
constexpr std::uint16_t losSelectedCM = 0x0002; // the rubber band is attached
constexpr std::uint16_t losSelectable = 0x0004; // mouse hits find the object
constexpr std::uint16_t losFixedPosition = 0x0008; // stored as bit 1 of `state`
constexpr std::uint16_t losSuperFixedPosition = 0x0010; // stored as bit 8
constexpr std::uint16_t losFixedSize = 0x0020; // stored as bit 2
constexpr std::uint16_t losSizeResizeH = 0x0040; // only left and right edges resize (spines)
constexpr std::uint16_t losSnapToGrid = 0x0080;
constexpr std::uint16_t losKeepAspectRatio = 0x0100; // stored as bit 4
constexpr std::uint16_t losNoCutCopy = 0x0200;
constexpr std::uint16_t Initial = losSelectable | losSnapToGrid;
} // namespace LayoutObjectState
using TFBLayoutObjectStates = std::uint16_t;

// The state word's stored bits: `state` key value from the state and back.
int StateToStoredBits(TFBLayoutObjectStates state);
TFBLayoutObjectStates StateFromStoredBits(TFBLayoutObjectStates state, int stored);

// Display modes of page-object layers: only 0 and 4 are linked to their key store.
enum TFBDisplayMode : std::uint8_t {
    dmWorkspace = 0,
    dmThumbnail = 1,
    dmPreview = 2, // preview copies and export renders
    dmOverview = 3, // the overview copy of the template save dialog
    dmLinked = 4, // like the workspace, for linking
};
constexpr bool IsLinkedDisplayMode(std::uint8_t mode)
{
    return mode == dmWorkspace || mode == dmLinked;
}

// Page options of a page template (a 16-bit set).
namespace PageOption {
constexpr std::uint16_t poNoCustomImage = 1;
constexpr std::uint16_t poNoBackgroundEdit = 2;
constexpr std::uint16_t poNoCreativeMode = 4;
constexpr std::uint16_t poNoTemplateSaving = 8;
constexpr std::uint16_t poNoBackgroundMirroring = 16;
constexpr std::uint16_t poNoPageSelection = 32;
constexpr std::uint16_t poSinglePageLayout = 64;
constexpr std::uint16_t poSkipGuiLayer = 128;
constexpr std::uint16_t poFixedCover = 256;
} // namespace PageOption
using TFBPageOptions = std::uint16_t;

// What the document's ViewExtras switches on besides the pages.
namespace ViewExtra {
constexpr unsigned Grid = 1;
constexpr unsigned Selection = 2;
constexpr unsigned Objects = 4;
constexpr unsigned Bleed = 8;
constexpr unsigned Warnings = 16;
constexpr unsigned All = 31;
} // namespace ViewExtra

// Undo types of handle drags (the undo record numbers of the undo module).
namespace UndoType {
constexpr int ObjectStretch = 9;
constexpr int ObjectMove = 10;
constexpr int ObjectRotate = 11;
constexpr int ImageAssign = 15;
} // namespace UndoType

} // namespace albumen
