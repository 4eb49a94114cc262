/*
 * Checks the conversions between the text of a style and the values an editor works with: which
 * kind a property name leads to, how typed numbers are normalised for writing, and how stored text
 * is read or shown. Written numbers keep a point whatever the locale, while displayed ones follow
 * it, so the two directions are checked separately. The tests share no state and run their cases
 * through free functions.
 */
#include "editors/style/StyleRules.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace albumen::test {
namespace {

// The whole name decides: "stroke-width" is a width although "stroke" alone is a colour. Names
// without a kind, the empty one included, give None.
TEST(StyleRules, KindByPropertyName)
{
    using K = TStylePropertyKind;
    const std::pair<const char*, K> table[] = {
        {"font-family", K::FontFamily},
        {"font-size", K::FontSize},
        {"font-styleex", K::FontStyle},
        {"text-anchor", K::Anchor},
        {"baseline-anchor", K::Anchor},
        {"fill", K::Colour},
        {"stroke", K::Colour},
        {"fill-opacity", K::None}, // edited as the partner of "fill"
        {"width", K::Width},
        {"height", K::Width},
        {"indent", K::Width},
        {"stroke-width", K::Width},
        {"translatex", K::Translate},
        {"translatey", K::Translate},
        {"scale", K::Scale},
        {"display", K::Display},
        {"opacity", K::None},
        {"link", K::None},
        {"", K::None},
    };
    for (const auto& [name, kind] : table)
        EXPECT_EQ(StylePropertyKind(QString::fromLatin1(name)), kind) << name;
}

TEST(StyleRules, FontSizeIsLimitedAndAlwaysWrittenWithAPoint)
{
    // Must stay alive for the whole test: only a locale with a decimal comma can show that writing
    // ignores the locale, and the last two checks expect that comma.
    ScopedGermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "no German locale (de_DE.UTF-8) on this system";
    // Sizes outside 1..256 are clamped, not refused, and both separators are read.
    const std::pair<const char*, const char*> table[]
        = {{"300", "256"}, {"0", "1"}, {"12", "12"}, {"12,5", "12.5"}, {"12.5", "12.5"}};
    for (const auto& [typed, written] : table)
        EXPECT_EQ(FontSizeValue(QString::fromLatin1(typed)), QString::fromLatin1(written)) << typed;
    // Text that is no number yields no value, which keeps it distinct from a clamped size.
    EXPECT_FALSE(FontSizeValue(QStringLiteral("abc")));
    EXPECT_FALSE(FontSizeValue(QString()));
    // numbers: three decimals, halves away from zero, "." whatever the locale
    EXPECT_EQ(StyleNumberValue(0.0625), QStringLiteral("0.063"));
    // 0.0625 is exact in binary, so this is a true tie; rounding to even would end in 2.
    EXPECT_EQ(StyleNumberValue(-0.0625), QStringLiteral("-0.063"));
    EXPECT_EQ(StyleNumberValue(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(StyleOpacityValue(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(StyleOpacityValue(1), QStringLiteral("1"));
    // the value column shows the user's separator
    EXPECT_EQ(StyleDisplayText(TStylePropertyKind::Scale, QStringLiteral("0.0625")),
        QStringLiteral("0,063"));
    EXPECT_EQ(StyleDisplayText(TStylePropertyKind::FontSize, QStringLiteral("12,5")),
        QStringLiteral("12,5"));
}

TEST(StyleRules, ValueColumnTexts)
{
    using K = TStylePropertyKind;
    // Sizes show one decimal, widths and offsets two, and a scale is rounded to three; other kinds
    // pass through unchanged.
    const std::tuple<K, const char*, const char*> table[] = {
        {K::FontSize, "12", "12.0"},
        {K::Width, "0.5", "0.50"},
        {K::Translate, "-3", "-3.00"},
        {K::Scale, "1.23456", "1.235"},
        {K::None, "whatever it is", "whatever it is"},
        {K::FontFamily, "Arial", "Arial"},
        // malformed numbers show nothing
        {K::FontSize, "abc", ""},
        {K::Width, "", ""},
    };
    for (const auto& [kind, value, shown] : table)
        EXPECT_EQ(StyleDisplayText(kind, QString::fromLatin1(value)), QString::fromLatin1(shown))
            << value;
}

TEST(StyleRules, ColoursAnchorsAndBitsReadLeniently)
{
    // red in the low byte
    for (const char* text : {"#FF8000", "$FF8000", "FF8000", "#ff8000"})
        EXPECT_EQ(ReadStyleColour(QString::fromLatin1(text)), TColor(0x0080FF)) << text;
    // Anything but six hexadecimal digits after the optional prefix gives the empty colour.
    for (const char* text : {"", "#zz", "none", "#FF80", "#FF800000"})
        EXPECT_EQ(ReadStyleColour(QString::fromLatin1(text)), kStyleEmptyColour) << text;
    EXPECT_EQ(StyleColourValue(0x0080FF), QStringLiteral("#FF8000"));
    // The comma is read here too, and unreadable text counts as fully opaque.
    EXPECT_DOUBLE_EQ(ReadStyleOpacity(QStringLiteral("0,5")), 0.5);
    EXPECT_DOUBLE_EQ(ReadStyleOpacity(QStringLiteral("abc")), 1.0);

    // Case is ignored; -1 marks an unknown anchor.
    const std::pair<const char*, int> anchors[]
        = {{"start", 0}, {"MIDDLE", 1}, {"end", 2}, {"centre", -1}, {"", -1}};
    for (const auto& [value, index] : anchors)
        EXPECT_EQ(StyleAnchorIndex(QString::fromLatin1(value)), index) << value;
    EXPECT_EQ(StyleAnchorValue(2), QStringLiteral("end"));
    EXPECT_EQ(StyleAnchorValue(-1), QString());

    EXPECT_EQ(ReadStyleFontBits(QStringLiteral("5")), 5);
    EXPECT_EQ(ReadStyleFontBits(QStringLiteral("bold")), 0);
    EXPECT_TRUE(StyleDisplayed(QStringLiteral("inline")));
    EXPECT_FALSE(StyleDisplayed(QStringLiteral("none")));
}

} // namespace
} // namespace albumen::test
