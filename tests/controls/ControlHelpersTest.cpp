/*
 * Pins down the small conversions the controls share: scaling with rounding, an integer tag kept
 * on a QObject, colour numbers turned into QColor and back, and numbers written and read as text.
 * Most checks are tables of input and expected output. The number test runs one table twice, first
 * with English separators and then under a German locale, so the order of its two halves matters.
 * Parsers answer std::nullopt for text they refuse, but clamp a well-formed number that is too
 * large.
 */
#include "controls/ComponentTag.h"
#include "controls/ControlColors.h"
#include "controls/ControlNumbers.h"

#include <QAction>
#include <QApplication>
#include <QPalette>

#include "TestSupport.h"

#include <climits>

namespace albumen {
namespace {

// Rounding goes by the size of the quotient, with the sign applied to the result: 18 * 120 / 96 is
// 22.5 and gives 23, and one negative operand in any place gives -23. An overflowing result and a
// zero denominator both answer -1.
TEST(ControlHelpers, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {15, 96, 96, 15},
        {18, 120, 96, 23}, // 22.5 -> 23
        {11, 144, 96, 17}, // 16.5 -> 17
        {-18, 120, 96, -23}, // -22.5 -> -23
        {18, -120, 96, -23},
        {18, 120, -96, -23},
        {5, 1, 3, 2}, // 1.67
        {4, 1, 3, 1}, // 1.33
        {INT_MAX, 2, 2, INT_MAX}, // the product needs 64 bits
        {INT_MAX, 4, 2, -1}, // the result does not fit
        {7, 3, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(ControlHelpers, TagLivesInOneProperty)
{
    QAction action;
    // An object without a tag reads as 0, the same answer as for a null object, so 0 cannot tell
    // "unset" from "set to 0".
    EXPECT_EQ(ComponentTag(&action), 0);
    SetComponentTag(&action, 512 + 99);
    EXPECT_EQ(ComponentTag(&action), 611);
    // The value is an ordinary dynamic property, so code that knows nothing of these helpers can
    // reach it by name.
    EXPECT_EQ(action.property("tag").toInt(), 611);
    EXPECT_EQ(ComponentTag(nullptr), 0);
    SetComponentTag(nullptr, 3); // no crash
}

TEST(ControlHelpers, SystemColoursFollowThePaletteOrTheClassicScheme)
{
    QPalette palette;
    // Odd values that no default palette would hold show that the answer really comes from this
    // palette, and from the right colour group: grey text is read from the Disabled group.
    palette.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(9, 9, 9));
    EXPECT_EQ(ControlColorToQColor(clBtnFace, palette), QColor(1, 2, 3));
    EXPECT_EQ(ControlColorToQColor(clGrayText, palette), QColor(9, 9, 9));
    // The classic scheme ignores the palette: button face is (240,240,240) or the older
    // (212,208,200) grey depending on the scheme table, never the palette's value.
    EXPECT_NE(
        ControlColorToQColor(clBtnFace, palette, SystemColorScheme::Classic), QColor(1, 2, 3));
    // Plain colours: red in the low byte.
    EXPECT_EQ(ControlColorToQColor(0x0000FF, palette), QColor(255, 0, 0));
    // Blue sits in the high byte: 0x80 there is 128.
    EXPECT_EQ(ControlColorToQColor(0x800000, palette), QColor(0, 0, 128));
    // The special values paint nothing.
    EXPECT_FALSE(ControlColorToQColor(clNone, palette).isValid());
    EXPECT_FALSE(ControlColorToQColor(clDefault, palette).isValid());
    // An invalid colour turns into clNone, so clDefault does not survive a trip through QColor and
    // back.
    EXPECT_EQ(QColorToControlColor(QColor()), clNone);
    // The alpha of 17 is dropped, as the colour number has no place for it.
    EXPECT_EQ(QColorToControlColor(QColor(255, 0, 0, 17)), clRed);
    // (1, 2, 3) packs as 1 + 2 * 0x100 + 3 * 0x10000 = 0x030201. A system colour is resolved to a
    // plain number, while a plain one comes back unchanged.
    EXPECT_EQ(ResolveControlColor(clBtnFace, palette), 0x030201u);
    EXPECT_EQ(ResolveControlColor(clSilver, palette), clSilver);
    // Caption colours have no role and fall back to the classic table.
    EXPECT_FALSE(SystemColorRole(clActiveCaption).has_value());
    EXPECT_TRUE(ControlColorToQColor(clActiveCaption, palette).isValid());
}

struct NumberCase {
    double value;
    int decimals;
    const char* english;
    const char* german;
};

TEST(ControlHelpers, NumbersUseTheUsersSeparatorAndNoGroups)
{
    // 0.125 and 0.375 are exact in binary, so they are true halves: 0.12 and 0.38 are the
    // neighbours with an even last digit.
    const NumberCase cases[] = {
        {12.5, 2, "12.50", "12,50"}, {1234567.25, 2, "1234567.25", "1234567,25"},
        {0.125, 2, "0.12", "0,12"}, // an exact half goes to the even neighbour
        {0.375, 2, "0.38", "0,38"}, {-0.001, 2, "0.00", "0,00"}, // no "-0.00"
        {3, -1, "3", "3"}, // a negative count means none
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatControlFloat(c.value, c.decimals), QString::fromLatin1(c.english));
    EXPECT_EQ(FormatControlInteger(12.5), "12");
    EXPECT_EQ(FormatControlInteger(13.5), "14");
    EXPECT_EQ(FormatControlInteger(-2.5), "-2");
    EXPECT_EQ(FormatControlHex(255), "FF");
    // A negative value is written as its 32-bit two's complement.
    EXPECT_EQ(FormatControlHex(-1), "FFFFFFFF");
    EXPECT_EQ(ParseControlFloat("1,5"), std::nullopt); // "," groups in English: refused
    EXPECT_EQ(ParseControlFloat("1.5e2"), 150.0);

    // From here on the separators are German, so the English checks have to come first. They have
    // also run already when the locale is missing and the rest is skipped.
    test::ScopedGermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh)";
    for (const auto& c : cases)
        EXPECT_EQ(FormatControlFloat(c.value, c.decimals), QString::fromLatin1(c.german));
    EXPECT_EQ(ParseControlFloat("12,5"), 12.5);
    EXPECT_EQ(ParseControlFloat("1.250,5"), std::nullopt);
    EXPECT_EQ(ParseControlFloat("12.5"), std::nullopt);
}

TEST(ControlHelpers, IntegersClampToTheirRange)
{
    EXPECT_EQ(ParseControlInteger("42"), 42);
    EXPECT_EQ(ParseControlInteger(" -42 "), -42);
    EXPECT_EQ(ParseControlInteger("+7"), 7);
    EXPECT_EQ(ParseControlInteger("$1A"), 26);
    // Too many digits clamp to the nearest end of the range, whereas a stray character such as the
    // "a" in "12a" refuses the whole text.
    EXPECT_EQ(ParseControlInteger("99999999999999999999"), INT_MAX);
    EXPECT_EQ(ParseControlInteger("-99999999999999999999"), INT_MIN);
    EXPECT_EQ(ParseControlInteger("12a"), std::nullopt);
    EXPECT_EQ(ParseControlInteger(""), std::nullopt);
    EXPECT_EQ(ParseControlInteger("-"), std::nullopt);
    EXPECT_EQ(ParseControlHex("ff"), 255);
    EXPECT_EQ(ParseControlHex("$FF"), 255);
    // Hex input clamps to 32 bits. The limit 0xFFFFFFFF is 4294967295, more than an int holds,
    // hence the LL constant.
    EXPECT_EQ(ParseControlHex("123456789ABC"), 0xFFFFFFFFLL);
    EXPECT_EQ(ParseControlHex("FG"), std::nullopt);
}

} // namespace
} // namespace albumen
