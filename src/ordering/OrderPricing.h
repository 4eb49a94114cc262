#pragma once

// Pricing of an order: the enciphered price list of the product, the bindings, papers and
// countries the order wizard offers, the currency, and every amount of the order.
//
// Amounts are whole cents (hundredths of the price list's currency). Binary floating point
// cannot hold 89.70 or 4.485 exactly, so percentages of prices would round the wrong way at
// the half cent; integers round exactly, half to the even cent.

#include "foundation/settings/ZTCommonTypes.h"
#include "platform/ini/IniFile.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <vector>

namespace albumen {

using TCents = qint64;

enum TProductCode : int { ProductPhotoBook = 0, ProductPhotoPage = 1 };

// The handling fee of every order: 1.95 in the price list's currency.
inline constexpr TCents HandlingFee = 195;
// Products of amounts are held to this (ten billion in the list's currency), so that a
// percentage of one (up to 100.0000 %, scaled by 10^6) and sums of a few stay inside 64 bits.
inline constexpr TCents LargestOrderAmount = TCents(1000000000000);

// A decimal number text read exactly, scaled by 10^decimals: "," counts as ".", only "-",
// "." and digits are kept, further places round half to even; an empty or unreadable text
// gives 0.
qint64 DecimalTextToScaled(const QString& text, int decimals);
inline TCents PriceTextToCents(const QString& text)
{
    return DecimalTextToScaled(text, 2);
}
// numerator / denominator (denominator > 0), rounded half to even.
qint64 DivideHalfEven(qint64 numerator, qint64 denominator);

// The amount with two decimals and the locale's decimal separator, no group separators
// ("%0.2f").
QString FormatAmount(TCents amount, const QLocale& locale = QLocale());
// "%0.2f %s": the amount, a blank and the display currency text, as the wizard shows it.
QString FormatAmountWithCurrency(
    TCents amount, const QString& currencyText, const QLocale& locale = QLocale());
// The amount with "." and two decimals, whatever the locale (fixed service texts).
QString AmountToInvariantText(TCents amount);

struct TCountry {
    QString Name; // as the list's [country] gives it: what the order tells the service
    int Code = 0; // ISO 3166 numeric
    QString DisplayName; // in the interface language: what the wizard shows
};

struct TDiscountTier {
    int Threshold = 0; // quantity
    qint64 PercentScaled = 0; // percent x 10^4
};

// The price list of one product, deciphered and held in memory while the wizard runs.
class TPriceList {
public:
    // "prices<product text>.dat", the product text being the book's product code in
    // upper-case hexadecimal of at least two digits.
    static QString FileNameFor(const QString& productText);
    // The user's copy in `{_data}` when there is one, else the edition's in `{data}`;
    // empty when neither exists.
    static QString FindFile(const QString& productText);

    // False, with the list left empty, when no file exists, it does not decipher, or its
    // amounts are refused (see LoadFromText).
    bool Load(const QString& productText);
    bool LoadFromFile(const QString& fileName);
    // The plain ini text (tools and tests). A list holding a price outside 0 to 1,000,000.00
    // or a discount outside 0 to 100 percent is refused whole: false, the list stays empty.
    bool LoadFromText(const QByteArray& plain);

    bool IsLoaded() const { return m_loaded; }
    QString FileName() const { return m_fileName; }
    QString Value(const QString& section, const QString& key) const;
    QString Version() const;
    // The countries with their names in the interface language (a name such as "GERMAN"):
    // the list's own [country_<language>] names where it carries them (the service's readers
    // know only [country], so the names per language sit beside it), else Qt's name for the
    // country code in that language, else the [country] name. Without a language the
    // [country] names.
    QList<TCountry> Countries(const QString& language = {}) const;
    std::vector<TDiscountTier> DiscountTiers() const;
    const ini::IniFile& Ini() const { return m_ini; }

private:
    ini::IniFile m_ini;
    QString m_fileName;
    bool m_loaded = false;
};

// An entry of the binding or paper choice with its base index, the position it has in the
// language list.
struct TOfferedItem {
    QString Text;
    int BaseIndex = 0;
    friend bool operator==(const TOfferedItem&, const TOfferedItem&) = default;
};

// The ";"-list of a language text arranged by the configuration value `configKey`.
QList<TOfferedItem> ArrangeOfferedItems(const QString& languageText, const QString& configKey);

// Binding base index -> ";"-list of the page counts it may be ordered with ([bindinglimits]
// of the book's style description).
using TBindingLimits = QHash<int, QString>;
TBindingLimits ReadBindingLimits(const ini::IniFile& styleDescription);

// True when the binding may be ordered for the page count: no entry, an empty entry, or an
// entry naming exactly that count as one of its fields.
bool BindingAllowed(const TBindingLimits& limits, int baseIndex, int pageCount);

// Removes the bindings the book's page count and format exclude, and for format 37 the
// paper at position 1.
void FilterBindings(QList<TOfferedItem>& bindings, QList<TOfferedItem>& papers,
    const TBindingLimits& limits, int pageCount, int formatNumber);

// What the amounts of an order depend on.
struct TOrderPricingInput {
    int ProductCode = ProductPhotoBook;
    int FormatNumber = 0;
    int PageCount = 0;
    int Quantity = 1; // the copies ordered
    int BindingIndex = 0; // base index of the chosen binding (photo book)
    int PaperIndex = 0; // base index of the chosen paper (photo page)
    bool WithoutCover = false; // the photo page's "no cover" box is ticked
    QString CoverId; // `CoverId` of the book, see CoverId()
    TCents CouponValue = 0;
};

// The spin box value as copies.
int QuantityFromSpinValue(double value);

TCents ProductPrice(const TPriceList& prices, const TOrderPricingInput& input);
// Whether the price list prices the book as chosen: a unit price above 0 for its format,
// page count and binding (photo book) or its format and paper (photo page). A missing cover
// price is no gap: a book without a cover id has no cover to price.
bool HasUnitPrice(const TPriceList& prices, const TOrderPricingInput& input);
TCents Discount(const TPriceList& prices, const TOrderPricingInput& input);
TCents OrderValue(const TPriceList& prices, const TOrderPricingInput& input);

// [common] `coverid` of the book's cover template (a stored path); empty without a cover
// template or when the cover is left out.
QString CoverId(const QString& coverTemplateFile, bool withoutCover);

// The currency row of a configured index; an index outside the table gives the first row
// (and a debug-log line), never a read past the table.
const TFBCurrency& OrderCurrency(int index);
// The row named by the configuration value `currency`.
const TFBCurrency& ConfiguredOrderCurrency();

} // namespace albumen
