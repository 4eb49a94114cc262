// The unit words of the sample edition's languages, as the windows write them after numbers.

#include "foundation/ui/UnitWords.h"
#include "HebrewEdition.h"
#include "foundation/ui/ZTCommonUtilities.h"

namespace albumen::test {
namespace {

class UnitWords : public HebrewEdition {
protected:
    void SetUp() override
    {
        HebrewEdition::SetUp();
        ReloadUnitWords();
    }
    void TearDown() override
    {
        SetGlobalLengthUnit(LengthUnitMillimetres);
        ReloadUnitWords();
        HebrewEdition::TearDown();
    }
    void UseLanguage(const char* language)
    {
        QFile ini(dir.filePath(QStringLiteral("albumen.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        ini.close();
        ReloadUnitWords();
    }
};

TEST_F(UnitWords, EachLanguageWritesItsOwn)
{
    struct Case {
        const char* language;
        int unit;
        const char16_t* name;
        const char16_t* suffix;
    };
    const Case cases[] = {
        {"english", LengthUnitMillimetres, u"mm", u" mm"},
        {"english", LengthUnitInches, u"''", u" ''"},
        {"german", LengthUnitInches, u"Zoll", u" Zoll"},
        {"german", LengthUnitPixels, u"px", u" px"},
        // Isolated, so that the numbers beside them keep their order.
        {"hebrew", LengthUnitMillimetres, u"\u2068מ\"מ\u2069", u" \u2068מ\"מ\u2069"},
        {"hebrew", LengthUnitCentimetres, u"\u2068ס\"מ\u2069", u" \u2068ס\"מ\u2069"},
        {"hebrew", LengthUnitPixels, u"\u2068פיקסלים\u2069", u" \u2068פיקסלים\u2069"},
        {"hebrew", LengthUnitPoints, u"\u2068נק'\u2069", u" \u2068נק'\u2069"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        UseLanguage(c.language);
        SetGlobalLengthUnit(c.unit);
        // The one name every length text takes: status bars, the size list, menus, spin boxes.
        EXPECT_EQ(GlobalLengthUnitName(), QString::fromUtf16(c.name));
        EXPECT_EQ(UnitSuffix(static_cast<UnitWord>(c.unit)), QString::fromUtf16(c.suffix));
    }
    UseLanguage("hebrew");
    EXPECT_EQ(UnitText(UnitWord::Kilobytes), QStringLiteral("\u2068ק\"ב\u2069"));
    EXPECT_EQ(UnitText(UnitWord::Percent), QStringLiteral("%"));
    // A Latin "x" between the numbers would turn them around in a right-to-left line.
    EXPECT_EQ(SizeText(QStringLiteral("140"), QStringLiteral("105")), QStringLiteral("140 × 105"));
    UseLanguage("german");
    EXPECT_EQ(SizeText(QStringLiteral("140"), QStringLiteral("105")), QStringLiteral("140 x 105"));
}

// An edition whose language file predates the unit words, or has none at all, still writes
// every unit, in English.
TEST_F(UnitWords, WithoutTheKeysTheEnglishWords)
{
    QFile lng(dir.filePath(QStringLiteral("albumen.lng")));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lng.write("$HEBREW\r\n[LanguageSource]\r\nTxtOK=\"OK\"\r\n");
    lng.close();
    TLanguageFileIndex::ClearCache();
    ReloadUnitWords();
    EXPECT_EQ(UnitText(UnitWord::Millimetres), QStringLiteral("mm"));
    EXPECT_EQ(UnitText(UnitWord::Inches), QStringLiteral("''"));
    EXPECT_EQ(UnitSuffix(UnitWord::Kilobytes), QStringLiteral(" KB"));
    EXPECT_EQ(SizeText(QStringLiteral("3"), QStringLiteral("4")), QStringLiteral("3 x 4"));
    ASSERT_TRUE(lng.remove());
    TLanguageFileIndex::ClearCache();
    ReloadUnitWords();
    EXPECT_EQ(UnitText(UnitWord::Pixels), QStringLiteral("px"));
}

} // namespace
} // namespace albumen::test
