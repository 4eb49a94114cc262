/*
 * Checks how price lists are read and how order amounts, offered items, country names and
 * currencies follow from them. INI text goes into a TPriceList, directly or from a file, and
 * ProductPrice, Discount and OrderValue combine that list with a TOrderPricingInput. Amounts are
 * whole cents throughout and become decimal text only for display. The later tests register
 * virtual paths and settings before they load anything, because Load and CoverId find their files
 * through those paths. The last ones also read the sample price lists in the source tree.
 */
#include "TestSupport.h"

#include "TransferFixture.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "ordering/OrderPricing.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <climits>
#include <gtest/gtest.h>

namespace albumen {
namespace {

// The number in a section name is the format number. In [unitprice7] the key is the page count and
// the fields are prices by binding; in [unitprice3] the key is the paper index; in [coverprice3]
// it is the cover id. Stray blanks, decimal commas and a country without a code are there to be
// tolerated.
const QByteArray samplePrices
    = "[common]\r\nversion=3\r\n"
      "[country]\r\ncount=3\r\n0= Deutschland;276 \r\n1=R\xC3\xA9union;638\r\n"
      "2=Nowhere\r\n"
      "[discount]\r\n5=5.00\r\n10=10,00\r\n"
      "[unitprice7]\r\n26=19.90;24.90;29.90\r\n24=10.00;10.00;10.00\r\n"
      "[unitprice3]\r\n0=0.89\r\n1=1,20\r\n"
      "[coverprice3]\r\nbinder=4.95\r\n";

// Drops the result of LoadFromText, so a refused text yields a list that is not loaded. Where that
// matters, the caller checks IsLoaded.
TPriceList listWith(const QByteArray& text)
{
    TPriceList list;
    list.LoadFromText(text);
    return list;
}

// Format 7 matches [unitprice7]. The page count picks the line and the binding picks the field,
// counted from 0: book(26, 2, 3) takes 29.90 from 26=19.90;24.90;29.90 and gives 89.70 for three
// copies.
TOrderPricingInput book(int pages, int binding, int quantity)
{
    TOrderPricingInput input;
    input.ProductCode = ProductPhotoBook;
    input.FormatNumber = 7;
    input.PageCount = pages;
    input.BindingIndex = binding;
    input.Quantity = quantity;
    return input;
}

TEST(OrderPricing, AmountsOfTheServiceExamples)
{
    const TPriceList prices = listWith(samplePrices);
    // One price field only, so just binding 0 has a price.
    const QByteArray tenEach = "[unitprice7]\r\n24=10.00\r\n";
    const QByteArray book26 = "[unitprice7]\r\n26=19.90;24.90;29.90\r\n";
    // The value is the price plus 195 cents handling less the discount. Nine copies at 10.00 fall
    // in the 5 % tier: 9000 + 195 - 450 = 8745; the tenth copy moves the order into the 10 % tier.
    // A product that costs nothing still leaves the 195.
    struct Case {
        const char* name;
        QByteArray list;
        TOrderPricingInput input;
        TCents price, discount, value;
    } cases[] = {
        // Tiers 5=5 % and 10=10 %: the first tier also covers quantities below it.
        {"quantity 1 below the first tier", tenEach + "[discount]\r\n5=5.00\r\n10=10.00\r\n",
            book(24, 0, 1), 1000, 50, 1000 + 195 - 50},
        {"quantity 9", tenEach + "[discount]\r\n5=5.00\r\n10=10.00\r\n", book(24, 0, 9), 9000, 450,
            9000 + 195 - 450},
        {"quantity 10", tenEach + "[discount]\r\n5=5.00\r\n10=10.00\r\n", book(24, 0, 10), 10000,
            1000, 10000 + 195 - 1000},
        {"a single tier holds for every quantity", tenEach + "[discount]\r\n10=10.00\r\n",
            book(24, 0, 1), 1000, 100, 1095},
        {"no discount section", tenEach, book(24, 0, 1), 1000, 0, 1195},
        {"26 pages, binding 2, three copies", book26, book(26, 2, 3), 8970, 0, 9165},
        // 5 % of 89.70 is 4.485: half a cent goes to the even cent.
        {"the half cent", book26 + "[discount]\r\n1=5\r\n", book(26, 2, 3), 8970, 448, 8717},
        {"a binding beyond the fields costs nothing", book26, book(26, 5, 1), 0, 0, 195},
        {"other product codes cost nothing", book26,
            [] {
                TOrderPricingInput i = book(26, 0, 1);
                // The list has a price for these pages and binding; the product code alone makes
                // it 0.
                i.ProductCode = 2;
                return i;
            }(),
            0, 0, 195},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPriceList list = listWith(c.list);
        EXPECT_EQ(ProductPrice(list, c.input), c.price);
        EXPECT_EQ(Discount(list, c.input), c.discount);
        EXPECT_EQ(OrderValue(list, c.input), c.value);
    }
    TOrderPricingInput withCoupon = book(24, 0, 1);
    withCoupon.CouponValue = 500;
    // The coupon comes off after handling is added: 1000 + 195 - 500 = 695.
    EXPECT_EQ(OrderValue(listWith(tenEach), withCoupon), 695);
}

TEST(OrderPricing, PhotoPagesCountWholeSheetsAndTheirCover)
{
    const TPriceList prices = listWith(samplePrices);
    TOrderPricingInput pages;
    pages.ProductCode = ProductPhotoPage;
    pages.FormatNumber = 3;
    pages.PageCount = 13; // six sheets: half the pages, rounded down
    pages.PaperIndex = 1;
    pages.Quantity = 2;
    pages.CoverId = QStringLiteral("binder");
    // The cover is charged once for each copy, not for each sheet: 6 * 120 + 495 = 1215, and twice
    // that is 2430.
    EXPECT_EQ(ProductPrice(prices, pages), 2 * (6 * 120 + 495));
    // The flag overrides CoverId, which is still set.
    pages.WithoutCover = true;
    EXPECT_EQ(ProductPrice(prices, pages), 2 * 6 * 120);
}

// A damaged or forged list may carry any number; amounts beyond what a price list can mean
// refuse the list as it is read, and the arithmetic of the amounts stays in range.
TEST(OrderPricing, AmountsBeyondAnyPriceListRefuseTheList)
{
    // A price may run from 0 to 1,000,000.00 and a discount from 0 to 100 percent, both ends
    // included, as the first row shows. One value outside refuses the whole list, whichever
    // section it stands in and however the section name is capitalised.
    const struct {
        const char* text;
        bool loads;
    } lists[] = {
        {"[unitprice7]\r\n24=10.00;1000000.00\r\n[discount]\r\n1=100\r\n", true},
        {"[unitprice7]\r\n24=;abc;0\r\n[discount]\r\n1=\r\n", true}, // unreadable counts as 0
        // The fuzzer's find: 2.9e16 cents for 29 copies times 5 % overflowed 64 bits.
        {"[unitprice7]\r\n24=9999999999999.99\r\n[discount]\r\n1=5\r\n", false},
        {"[unitprice7]\r\n24=10.00;1000000.01\r\n", false},
        {"[unitprice7]\r\n24=99999999999999999999\r\n", false}, // too long to be a price
        {"[UnitPrice3]\r\n0=-0.01\r\n", false},
        {"[coverprice3]\r\nbinder=2000000\r\n", false},
        {"[discount]\r\n5=100.01\r\n", false},
        {"[discount]\r\n5=-1\r\n", false},
    };
    for (const auto& l : lists) {
        TPriceList list;
        EXPECT_EQ(list.LoadFromText(l.text), l.loads) << l.text;
        EXPECT_EQ(list.IsLoaded(), l.loads) << l.text;
        // A refused list must not keep the part read before the bad value: the 10.00 ahead of
        // 1000000.01 is not readable afterwards.
        if (!l.loads) {
            EXPECT_TRUE(list.Value(QStringLiteral("unitprice7"), QStringLiteral("24")).isEmpty());
        }
    }

    // The largest prices a list may hold, for absurd quantities and page counts: every
    // amount is held to LargestOrderAmount, a full discount takes all of it (the tiers end
    // below 9,999,999 copies).
    const TPriceList largest = listWith("[unitprice7]\r\n24=1000000.00\r\n"
                                        "[unitprice3]\r\n0=1000000\r\n"
                                        "[coverprice3]\r\nc=1000000\r\n"
                                        "[discount]\r\n1=100\r\n");
    // An unloaded list would make every amount below 0, so the limits would not be tried at all.
    ASSERT_TRUE(largest.IsLoaded());
    TOrderPricingInput pages;
    pages.ProductCode = ProductPhotoPage;
    pages.FormatNumber = 3;
    // INT_MAX pages give over a thousand million sheets, so the price passes the limit through the
    // page count as well as through the quantity.
    pages.PageCount = INT_MAX;
    pages.Quantity = 9999998;
    pages.CoverId = QStringLiteral("c");
    for (const TOrderPricingInput& input : {book(24, 0, 9999998), book(24, 0, 29), pages}) {
        const TCents price = ProductPrice(largest, input);
        EXPECT_GT(price, 0);
        EXPECT_LE(price, LargestOrderAmount);
        // With the 100 % tier the discount equals the price even where the price was cut to the
        // limit. Both must use the same limited amount, or OrderValue would not come down to the
        // handling fee.
        EXPECT_EQ(Discount(largest, input), price);
        EXPECT_EQ(OrderValue(largest, input), HandlingFee);
    }
    // 2,900,000,000 cents no longer fit in 32 bits but stay below the limit, so the exact product
    // is expected. With INT_MAX copies the product is about 2.1e17 and the limit takes its place.
    EXPECT_EQ(ProductPrice(largest, book(24, 0, 29)), 29 * 100000000LL);
    EXPECT_EQ(ProductPrice(largest, book(24, 0, INT_MAX)), LargestOrderAmount);
}

TEST(OrderPricing, DecimalTextsAreReadExactly)
{
    // The expected number is the text times ten to the power of decimals, with ties going to the
    // even digit: 1.005 is 100.5 cents and gives 100, 1.015 is 101.5 and gives 102, while 1.0051
    // is past the tie and gives 101. Reading stops at a second separator, so 1.234.5 counts as
    // 1.234. Texts without a number, or with too many digits, give 0.
    struct Case {
        const char* text;
        int decimals;
        qint64 expected;
    } cases[] = {
        {"29.90", 2, 2990},
        {"29,90", 2, 2990},
        {"19.9", 2, 1990},
        {" 7 ", 2, 700},
        {"", 2, 0},
        {"abc", 2, 0},
        {"-1.5", 2, -150},
        {"1.005", 2, 100},
        {"1.015", 2, 102},
        {"1.0051", 2, 101},
        {"4.485", 2, 448},
        {"1.234.5", 2, 123},
        {"12.", 2, 1200},
        {"5.00", 4, 50000},
        {"99999999999999999999", 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalTextToScaled(QString::fromLatin1(c.text), c.decimals), c.expected)
            << c.text;
    }
    // None of these is a tie: 4495 / 1000 lies just under 4.5 and goes to 4, 4505 / 1000 just
    // above and goes to 5. Negative values also go to the nearest whole number, -4.515 to -5.
    EXPECT_EQ(DivideHalfEven(4485, 1000), 4);
    EXPECT_EQ(DivideHalfEven(4495, 1000), 4);
    EXPECT_EQ(DivideHalfEven(4505, 1000), 5);
    EXPECT_EQ(DivideHalfEven(-4515, 1000), -5);
}

TEST(OrderPricing, AmountsShowInTheUserLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // The decimal comma comes from the locale, but thousands are not grouped, not even in German.
    EXPECT_EQ(
        FormatAmountWithCurrency(123456, QStringLiteral("€"), german), QStringLiteral("1234,56 €"));
    // Amounts under one unit keep the leading zero and both decimals.
    EXPECT_EQ(FormatAmount(5, QLocale::c()), QStringLiteral("0.05"));
    EXPECT_EQ(FormatAmount(-1234, QLocale::c()), QStringLiteral("-12.34"));
    // Has a decimal point whatever the locale, the form that the shipping line of an order
    // description shows.
    EXPECT_EQ(AmountToInvariantText(195), QStringLiteral("1.95"));
}

TEST(OrderPricing, BindingLimitsMatchWholePageCounts)
{
    // Each binding has its allowed page counts, separated by semicolons; a trailing semicolon does
    // no harm. An empty text, or a binding that is not in the map, allows every page count.
    const TBindingLimits limits{
        {0, QStringLiteral("20;24;28")}, {1, QStringLiteral("100;124;")}, {2, QString()}};
    struct Case {
        int binding, pages;
        bool allowed;
    } cases[] = {
        {0, 24, true},
        {0, 26, false},
        {1, 24, false}, // 24 is not 124
        {1, 124, true},
        {2, 26, true},
        {3, 26, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BindingAllowed(limits, c.binding, c.pages), c.allowed)
            << c.binding << " / " << c.pages;
    }
}

// FilterBindings changes both lists in place. The limits go first, and the format rules then
// remove by position in what is left, so swapping the two steps would remove other items.
TEST(OrderPricing, FilterBindingsAppliesLimitsThenTheFormatRules)
{
    // Each item carries its original index, so the expected lists show which items survived and
    // not just how many.
    const auto items = [](std::initializer_list<int> indexes) {
        QList<TOfferedItem> list;
        for (int i : indexes)
            list.append({QStringLiteral("item%1").arg(i), i});
        return list;
    };
    const TBindingLimits limits{{1, QStringLiteral("20;24;28")}};
    // In the first row the limit takes out binding 1 at 26 pages, leaving 0, 2, 3, 4; position 2
    // is then item 3, which leaves 0, 2, 4. At 24 pages binding 1 is allowed, so the other rows
    // show the format rules alone.
    struct Case {
        const char* name;
        int pages, format;
        QList<TOfferedItem> bindings, papers;
    } cases[] = {
        {"limits, then position 2", 26, 7, items({0, 2, 4}), items({0, 1, 2})},
        {"24 drops the first two", 24, 24, items({2, 3, 4}), items({0, 1, 2})},
        {"35 drops positions 2 and 1", 24, 35, items({0, 3, 4}), items({0, 1, 2})},
        {"37 drops the second paper", 24, 37, items({0, 1, 3, 4}), items({0, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row because the call shortens them.
        QList<TOfferedItem> bindings = items({0, 1, 2, 3, 4});
        QList<TOfferedItem> papers = items({0, 1, 2});
        FilterBindings(bindings, papers, limits, c.pages, c.format);
        EXPECT_EQ(bindings, c.bindings);
        EXPECT_EQ(papers, c.papers);
    }
    QList<TOfferedItem> one = items({0}), none;
    // Format 37 would remove binding position 2 and paper position 1; a list of one and an empty
    // list have neither.
    FilterBindings(one, none, {}, 24, 37); // positions past the end remove nothing
    EXPECT_EQ(one, items({0}));
    EXPECT_TRUE(none.isEmpty());
}

TEST(OrderPricing, CountriesAndTiersComeFromTheList)
{
    const TPriceList prices = listWith(samplePrices);
    const QList<TCountry> countries = prices.Countries();
    // Stops the test on a wrong count, since the lines below index up to 2.
    ASSERT_EQ(countries.size(), 3);
    EXPECT_EQ(countries[0].Name, QStringLiteral("Deutschland"));
    EXPECT_EQ(countries[0].Code, 276);
    EXPECT_EQ(countries[1].Name, QStringLiteral("Réunion"));
    EXPECT_EQ(countries[2].Code, 0);
    EXPECT_EQ(prices.Version(), QStringLiteral("3"));

    // A count far beyond the lines there stops at them instead of stalling.
    const QList<TCountry> damaged
        = listWith("[country]\r\ncount=5000000\r\n0=Deutschland;276\r\n").Countries();
    // One country line is there. One item too many is tolerated, five million are not.
    ASSERT_LE(damaged.size(), 2);
    EXPECT_EQ(damaged[0].Name, QStringLiteral("Deutschland"));
}

// A German or Hebrew window never shows the list's English country names: the list's own
// names for the language first, then Qt's name for the code, and only where neither exists
// the list's name; the order keeps the list's name, which the service knows.
TEST(OrderPricing, CountriesAreNamedInTheInterfaceLanguage)
{
    // The keys of [country_german] are those of [country], so 0 names Germany and 2 names France.
    // The blank name for 2 has to count as missing.
    const TPriceList prices = listWith("[country]\r\ncount=5\r\n0=Germany;276\r\n"
                                       "1=Austria;40\r\n2=France;250\r\n3=Israel;376\r\n"
                                       "4=Atlantis;999\r\n"
                                       "[country_german]\r\n0=Deutschland (Liste)\r\n2= \r\n");
    // The names shown stand in the order of the list. The language is matched without regard to
    // case: GERMAN finds [country_german], and both Hebrew and HEBREW are accepted.
    struct Case {
        const char* language;
        std::array<const char*, 5> shown;
    };
    const Case cases[] = {
        // [country_german] where it names one; Qt's German name of Austria; France has no
        // German locale in Qt and the list's German name is blank, so the list's own stays.
        {"GERMAN", {"Deutschland (Liste)", "Österreich", "France", "Israel", "Atlantis"}},
        {"Hebrew", {"Germany", "Austria", "France", "ישראל", "Atlantis"}},
        // Qt's English names are plainer than a list's own: the list's stand.
        {"ENGLISH", {"Germany", "Austria", "France", "Israel", "Atlantis"}},
        {"", {"Germany", "Austria", "France", "Israel", "Atlantis"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const QList<TCountry> countries = prices.Countries(QString::fromLatin1(c.language));
        ASSERT_EQ(countries.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(countries[i].DisplayName, QString::fromUtf8(c.shown[std::size_t(i)]));
        // Choosing a language changes DisplayName only; Name and Code stay as the list has them.
        EXPECT_EQ(countries[0].Name, QStringLiteral("Germany"));
        EXPECT_EQ(countries[1].Code, 40);
    }

    // The sample lists carry every country in German and Hebrew.
    for (const char* product : {"00", "01"}) {
        TPriceList list;
        ASSERT_TRUE(
            list.LoadFromFile(test::sourceDir() + QStringLiteral("/data/edition/data/prices")
                + QLatin1String(product) + QStringLiteral(".dat")));
        // The English result serves as the baseline: a country whose name is still the same in
        // German or Hebrew has no translation.
        const QList<TCountry> english = list.Countries(QStringLiteral("ENGLISH"));
        for (const char* language : {"GERMAN", "HEBREW"}) {
            const QList<TCountry> named = list.Countries(QString::fromLatin1(language));
            ASSERT_EQ(named.size(), english.size());
            for (int i = 0; i < named.size(); ++i) {
                if (named[i].DisplayName != QStringLiteral("Réunion")) { // the same in German
                    EXPECT_NE(named[i].DisplayName, english[i].DisplayName)
                        << product << " " << language << " " << i;
                }
            }
        }
    }
}

TEST(OrderPricing, CurrencyOutsideTheTableFallsBackToTheFirstRow)
{
    // Row 6 still has a currency of its own; 7 and -1 have none and get the first row instead of
    // reading past the table.
    EXPECT_EQ(OrderCurrency(1).isoCode, QStringLiteral("ILS"));
    EXPECT_EQ(OrderCurrency(6).isoCode, QStringLiteral("AED"));
    EXPECT_EQ(OrderCurrency(7).isoCode, QStringLiteral("EUR"));
    EXPECT_EQ(OrderCurrency(-1).isoCode, QStringLiteral("EUR"));
}

TEST(OrderPricing, TheUsersPriceListComesFirstAndOfferedItemsFollowTheConfiguration)
{
    test::TransferSandbox sandbox;
    QTemporaryDir dir;
    // Both paths point into the temporary folder, so the lists found are the ones this test
    // writes. The file under _data wins over the one under data.
    RegisterVirtualPath(QStringLiteral("data"), dir.path() + QStringLiteral("/edition"));
    RegisterVirtualPath(QStringLiteral("_data"), dir.path() + QStringLiteral("/user"));
    QDir().mkpath(dir.path() + QStringLiteral("/edition"));
    QDir().mkpath(dir.path() + QStringLiteral("/user"));
    // Load expects these files enciphered with SettingsKey, unlike the plain text given to
    // LoadFromText. A failed ASSERT_TRUE in here leaves only the lambda; the test is marked as
    // failed but goes on.
    const auto write = [&](const QString& file, const QByteArray& version) {
        ASSERT_TRUE(test::WriteFileBytes(
            file, PC1Encrypt("[common]\r\nversion=" + version + "\r\n", SettingsKey)));
    };
    write(dir.path() + QStringLiteral("/edition/prices01.dat"), "edition");
    TPriceList list;
    ASSERT_TRUE(list.Load(QStringLiteral("01")));
    EXPECT_EQ(list.Version(), QStringLiteral("edition"));
    write(dir.path() + QStringLiteral("/user/prices01.dat"), "user");
    // Loading again into the same object replaces the edition's list; both files exist by now.
    ASSERT_TRUE(list.Load(QStringLiteral("01")));
    EXPECT_EQ(list.Version(), QStringLiteral("user"));
    // Neither folder has a list for 02. A product text with path parts gets none either.
    EXPECT_FALSE(list.Load(QStringLiteral("02")));
    EXPECT_FALSE(list.Load(QStringLiteral("../01")));
    // An empty file holds no list.
    ASSERT_TRUE(test::WriteFileBytes(dir.path() + QStringLiteral("/user/prices03.dat"), ""));
    EXPECT_FALSE(list.Load(QStringLiteral("03")));

    // Without a setting all items are offered in their own order, each with its position as index.
    EXPECT_EQ(ArrangeOfferedItems(QStringLiteral("a;b;c"), QStringLiteral("cover")),
        (QList<TOfferedItem>{{"a", 0}, {"b", 1}, {"c", 2}}));
    // The setting selects and orders by original position: 2;0 gives c, then a, and leaves out b.
    // The items keep the indexes 2 and 0, so a choice still refers to the full list.
    sandbox.SetConfig(QStringLiteral("settings"), QStringLiteral("cover"), QStringLiteral("2;0"));
    EXPECT_EQ(ArrangeOfferedItems(QStringLiteral("a;b;c"), QStringLiteral("cover")),
        (QList<TOfferedItem>{{"c", 2}, {"a", 0}}));
    // A configured currency outside the table ends at the same fallback as OrderCurrency.
    sandbox.SetConfig(QStringLiteral("settings"), QStringLiteral("currency"), QStringLiteral("9"));
    EXPECT_EQ(ConfiguredOrderCurrency().isoCode, QStringLiteral("EUR"));

    // The cover id comes from the book's cover template, named by a stored path.
    RegisterVirtualPath(QStringLiteral("cover"), dir.path() + QStringLiteral("/edition"));
    // The template is written as plain text, not enciphered like the price lists above.
    ASSERT_TRUE(test::WriteFileBytes(dir.path() + QStringLiteral("/edition/Blue.data"),
        "[common]\r\nversion=2\r\ncoverid=binder\r\n"));
    // The stored path names the virtual path in braces and uses a backslash; both must resolve to
    // the file just written. With the flag set, or without a path, the id is empty.
    EXPECT_EQ(CoverId(QStringLiteral("{cover}\\Blue.data"), false), QStringLiteral("binder"));
    EXPECT_EQ(CoverId(QStringLiteral("{cover}\\Blue.data"), true), QString());
    EXPECT_EQ(CoverId(QString(), false), QString());
}

TEST(OrderPricing, TheSampleEditionPricesEveryOffer)
{
    for (const char* product : {"00", "01"}) {
        SCOPED_TRACE(product);
        TPriceList list;
        ASSERT_TRUE(
            list.LoadFromFile(test::sourceDir() + QStringLiteral("/data/edition/data/prices")
                + QLatin1String(product) + QStringLiteral(".dat")));
        EXPECT_EQ(list.Version(), QStringLiteral("1"));
        EXPECT_GE(list.Countries().size(), 3);
        EXPECT_FALSE(list.DiscountTiers().empty());
    }
    // The sample list for product 00 is the one with the book prices.
    TPriceList books;
    ASSERT_TRUE(
        books.LoadFromFile(test::sourceDir() + QStringLiteral("/data/edition/data/prices00.dat")));
    // Covers 2 formats, 39 even page counts from 24 to 100 and 4 bindings, 312 prices in all. A
    // binding without a price field costs 0 and raises no error, so a gap in the sample list shows
    // only through this check.
    for (int format : {1, 2})
        for (int pages = 24; pages <= 100; pages += 2)
            for (int binding = 0; binding < 4; ++binding) {
                TOrderPricingInput input = book(pages, binding, 1);
                // Replaces the format 7 that book sets.
                input.FormatNumber = format;
                EXPECT_GT(ProductPrice(books, input), 0)
                    << format << " " << pages << " " << binding;
            }
}

} // namespace
} // namespace albumen
