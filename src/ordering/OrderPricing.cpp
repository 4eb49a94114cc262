#include "ordering/OrderPricing.h"

#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/QtTranslations.h"
#include "ordering/CountryNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace albumen {

namespace {

const QString commonSection = QStringLiteral("common");

// The number of places a ";"-field of a price list may carry beyond the cent before it is
// rounded; percentages keep four.
constexpr int percentDecimals = 4;
constexpr qint64 percentScale = 10000;

qint64 powerOfTen(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

qint64 DivideHalfEven(qint64 numerator, qint64 denominator)
{
    const bool negative = numerator < 0;
    const quint64 n = negative ? quint64(0) - quint64(numerator) : quint64(numerator);
    const auto d = quint64(denominator);
    quint64 q = n / d;
    const quint64 r = n % d;
    if (r * 2 > d || (r * 2 == d && (q & 1) != 0))
        ++q;
    return negative ? -qint64(q) : qint64(q);
}

namespace {

// The number of a decimal text scaled by 10^decimals; none for a number too long for any
// price list, 0 for a text without digits.
std::optional<qint64> readScaled(const QString& text, int decimals)
{
    // The same reading as the foundation's locale-free number reader: the first "," is the
    // decimal point, only "-", "." and digits count, the longest leading number is read.
    QString filtered;
    bool commaSeen = false;
    for (QChar c : text) {
        if (c == u',' && !commaSeen) {
            commaSeen = true;
            c = u'.';
        }
        if (c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'))
            filtered += c;
    }
    qsizetype i = 0;
    const bool negative = i < filtered.size() && filtered[i] == u'-';
    if (negative)
        ++i;
    QString whole, fraction;
    while (i < filtered.size() && filtered[i].isDigit())
        whole += filtered[i++];
    if (i < filtered.size() && filtered[i] == u'.') {
        ++i;
        while (i < filtered.size() && filtered[i].isDigit())
            fraction += filtered[i++];
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return 0;
    // Nothing on a price list comes near this; a longer number is no price.
    qsizetype leadingZeros = 0;
    while (leadingZeros + 1 < whole.size() && whole[leadingZeros] == u'0')
        ++leadingZeros;
    whole.remove(0, leadingZeros);
    if (whole.size() > 15 - decimals)
        return std::nullopt;
    const qint64 scale = powerOfTen(decimals);
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong() * scale;
    const QString kept = fraction.left(decimals).leftJustified(decimals, u'0');
    if (decimals > 0)
        value += kept.toLongLong();
    const QString rest = fraction.mid(decimals);
    if (!rest.isEmpty()) {
        // Beyond the kept places: above a half rounds up, exactly a half to the even value.
        const QChar first = rest[0];
        const QString afterFirst = rest.mid(1);
        const bool beyondHalf = first > u'5'
            || (first == u'5' && std::any_of(afterFirst.cbegin(), afterFirst.cend(), [](QChar c) {
                   return c != u'0';
               }));
        const bool exactlyHalf = first == u'5' && !beyondHalf;
        if (beyondHalf || (exactlyHalf && (value & 1) != 0))
            ++value;
    }
    return negative ? -value : value;
}

// What a price list can mean: prices of one item from 0 to a million in its currency,
// percentages from 0 to 100. Anything else is a damaged or forged list, refused whole.
constexpr TCents largestListPrice = TCents(1000000) * 100;

bool priceFits(const QString& text)
{
    const std::optional<qint64> cents = readScaled(text, 2);
    return cents && *cents >= 0 && *cents <= largestListPrice;
}

bool percentFits(const QString& text)
{
    const std::optional<qint64> scaled = readScaled(text, percentDecimals);
    return scaled && *scaled >= 0 && *scaled <= 100 * percentScale;
}

// a x b held to the largest order amount, so that no sum, difference or percentage of
// amounts leaves 64 bits.
TCents multiplyAmount(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? -LargestOrderAmount : LargestOrderAmount;
    return std::clamp(product, -LargestOrderAmount, LargestOrderAmount);
}

} // namespace

qint64 DecimalTextToScaled(const QString& text, int decimals)
{
    return readScaled(text, decimals).value_or(0);
}

QString FormatAmount(TCents amount, const QLocale& locale)
{
    const bool negative = amount < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(amount) : quint64(amount);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100)
        + locale.decimalPoint()
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString FormatAmountWithCurrency(TCents amount, const QString& currencyText, const QLocale& locale)
{
    return FormatAmount(amount, locale) + u' ' + currencyText;
}

QString AmountToInvariantText(TCents amount)
{
    return FormatAmount(amount, QLocale::c());
}

// ---- price list

QString TPriceList::FileNameFor(const QString& productText)
{
    return QStringLiteral("prices%1.dat").arg(productText);
}

QString TPriceList::FindFile(const QString& productText)
{
    // The product text comes from the book; one that would leave the folder names no list.
    if (productText.isEmpty() || productText.contains(u'/') || productText.contains(u'\\')
        || productText.contains(u'.'))
        return {};
    const QString name = FileNameFor(productText);
    for (const char* folder : {"{_data}\\", "{data}\\"}) {
        const QString file = ExpandToNativePath(QLatin1String(folder) + name);
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

bool TPriceList::Load(const QString& productText)
{
    const QString file = FindFile(productText);
    if (file.isEmpty()) {
        DebugLog(QStringLiteral("Price list %1 not found").arg(FileNameFor(productText)));
        m_ini.clear();
        m_loaded = false;
        return false;
    }
    return LoadFromFile(file);
}

bool TPriceList::LoadFromFile(const QString& fileName)
{
    m_ini.clear();
    m_loaded = false;
    m_fileName = fileName;
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray plain = PC1Decrypt(in.readAll().trimmed(), SettingsKey);
    if (plain.isEmpty()) {
        DebugLog(QStringLiteral("Price list %1 cannot be deciphered").arg(fileName));
        return false;
    }
    return LoadFromText(plain);
}

bool TPriceList::LoadFromText(const QByteArray& plain)
{
    m_ini = ini::IniFile(AnsiIniCodePage());
    m_ini.parse(plain);
    m_loaded = false;
    for (const QString& section : m_ini.sectionNames()) {
        const QString lower = section.toLower();
        const bool prices = lower.startsWith(QLatin1String("unitprice"))
            || lower.startsWith(QLatin1String("coverprice"));
        const bool percents = lower == QLatin1String("discount");
        if (!prices && !percents)
            continue;
        for (const auto& [key, value] : m_ini.sectionValues(section)) {
            const QStringList fields = value.split(u';');
            const bool fits
                = std::all_of(fields.cbegin(), fields.cend(), [percents](const QString& field) {
                      return field.trimmed().isEmpty()
                          || (percents ? percentFits(field) : priceFits(field));
                  });
            if (!fits) {
                DebugLog(QStringLiteral("Price list %1: [%2] %3=%4 is beyond what a price list "
                                        "holds; the list is refused")
                             .arg(m_fileName, section, key, value));
                m_ini.clear();
                return false;
            }
        }
    }
    m_loaded = true;
    return true;
}

QString TPriceList::Value(const QString& section, const QString& key) const
{
    return m_ini.text(section, key);
}

QString TPriceList::Version() const
{
    return Value(commonSection, QStringLiteral("version"));
}

QList<TCountry> TPriceList::Countries(const QString& language) const
{
    QList<TCountry> countries;
    const QString section = QStringLiteral("country");
    const QString named = section + u'_' + language.toLower();
    const QLocale::Language qtLanguage = InterfaceLocale(language).language();
    // The list cannot name more countries than it has lines: a damaged count of millions
    // would have the order wizard fill its country box with millions of empty rows.
    const qsizetype count
        = std::min<qsizetype>(IniTextToInteger(Value(section, QStringLiteral("count")), 0),
            qsizetype(m_ini.sectionValues(section).size()));
    for (qsizetype n = 0; n < count; ++n) {
        // The names are UTF-8 whatever the list's code page.
        const QString key = QString::number(n);
        const QString value = QString::fromUtf8(m_ini.value(section, key)).trimmed();
        TCountry country{
            GetToken(1, value, u';'), IniTextToInteger(GetToken(2, value, u';'), 0), QString()};
        if (!language.isEmpty())
            country.DisplayName = QString::fromUtf8(m_ini.value(named, key)).trimmed();
        // Qt's English names are plainer than a list's own ("Reunion"), which is English
        // more often than not.
        if (country.DisplayName.isEmpty() && !language.isEmpty() && qtLanguage != QLocale::English)
            country.DisplayName = TerritoryNameInLanguage(country.Code, qtLanguage);
        if (country.DisplayName.isEmpty())
            country.DisplayName = country.Name;
        countries.append(country);
    }
    return countries;
}

std::vector<TDiscountTier> TPriceList::DiscountTiers() const
{
    std::vector<TDiscountTier> tiers;
    for (const auto& [key, value] : m_ini.sectionValues(QStringLiteral("discount")))
        tiers.push_back({IniTextToInteger(key, 0), DecimalTextToScaled(value, percentDecimals)});
    return tiers;
}

// ---- offered lists

QList<TOfferedItem> ArrangeOfferedItems(const QString& languageText, const QString& configKey)
{
    QStringList items = languageText.split(u';');
    QList<int> baseIndexes;
    ApplyConfigOrder(items, baseIndexes, configKey);
    QList<TOfferedItem> offered;
    for (qsizetype i = 0; i < items.size(); ++i)
        offered.append({items[i], GetOriginalIndex(baseIndexes, int(i))});
    return offered;
}

TBindingLimits ReadBindingLimits(const ini::IniFile& styleDescription)
{
    TBindingLimits limits;
    for (const auto& [key, value] :
        styleDescription.sectionValues(QStringLiteral("bindinglimits"))) {
        bool ok = false;
        const int index = key.trimmed().toInt(&ok);
        if (ok)
            limits.insert(index, value);
    }
    return limits;
}

bool BindingAllowed(const TBindingLimits& limits, int baseIndex, int pageCount)
{
    const QString list = limits.value(baseIndex);
    if (list.trimmed().isEmpty())
        return true;
    // Whole fields only: a list holding 124 does not admit 24.
    const QString count = QString::number(pageCount);
    const QStringList fields = list.split(u';');
    return std::any_of(fields.cbegin(), fields.cend(),
        [&count](const QString& field) { return field.trimmed() == count; });
}

void FilterBindings(QList<TOfferedItem>& bindings, QList<TOfferedItem>& papers,
    const TBindingLimits& limits, int pageCount, int formatNumber)
{
    bindings.removeIf([&](const TOfferedItem& item) {
        return !BindingAllowed(limits, item.BaseIndex, pageCount);
    });
    const auto removeAt = [](QList<TOfferedItem>& items, qsizetype position) {
        if (position < items.size())
            items.removeAt(position);
    };
    // Fixed rules of the print service's formats, by position after the limits.
    if (formatNumber == 24) {
        removeAt(bindings, 0);
        removeAt(bindings, 0);
    } else {
        removeAt(bindings, 2);
        if (formatNumber == 35)
            removeAt(bindings, 1);
        if (formatNumber == 37)
            removeAt(papers, 1);
    }
}

// ---- amounts

int QuantityFromSpinValue(double value)
{
    return RoundHalfEvenToInt(value);
}

namespace {

// The price of one copy (photo book) or one sheet (photo page) as the list holds it.
TCents UnitPrice(const TPriceList& prices, const TOrderPricingInput& input)
{
    const QString unitSection = QStringLiteral("unitprice%1").arg(input.FormatNumber);
    switch (input.ProductCode) {
    case ProductPhotoBook: {
        const QString line = prices.Value(unitSection, QString::number(input.PageCount));
        return PriceTextToCents(GetToken(input.BindingIndex + 1, line, u';'));
    }
    case ProductPhotoPage:
        return PriceTextToCents(prices.Value(unitSection, QString::number(input.PaperIndex)));
    default:
        return 0;
    }
}

} // namespace

bool HasUnitPrice(const TPriceList& prices, const TOrderPricingInput& input)
{
    return UnitPrice(prices, input) > 0;
}

TCents ProductPrice(const TPriceList& prices, const TOrderPricingInput& input)
{
    switch (input.ProductCode) {
    case ProductPhotoBook:
        return multiplyAmount(input.Quantity, UnitPrice(prices, input));
    case ProductPhotoPage: {
        TCents copy = multiplyAmount(input.PageCount / 2, UnitPrice(prices, input));
        if (!input.WithoutCover)
            copy += PriceTextToCents(prices.Value(
                QStringLiteral("coverprice%1").arg(input.FormatNumber), input.CoverId));
        return multiplyAmount(input.Quantity, copy);
    }
    default:
        return 0;
    }
}

TCents Discount(const TPriceList& prices, const TOrderPricingInput& input)
{
    // Each tier's percentage holds from its threshold to the next tier's; the first tier's
    // also below its own threshold (the service has always granted that), the last one's
    // up from its threshold. Tiers are taken in file order, as the service reads them.
    std::vector<TDiscountTier> tiers = prices.DiscountTiers();
    if (tiers.empty())
        return 0;
    tiers.insert(tiers.begin(), TDiscountTier{-1, 0});
    tiers.push_back(TDiscountTier{9999999, 0});
    for (size_t i = 1; i + 1 < tiers.size(); ++i) {
        if (tiers[i - 1].Threshold <= input.Quantity && tiers[i + 1].Threshold > input.Quantity) {
            // A loaded list holds percentages of 0..100 only; the product price is at most
            // LargestOrderAmount, so the product stays below 10^18.
            const qint64 percent
                = std::clamp<qint64>(tiers[i].PercentScaled, 0, 100 * percentScale);
            return DivideHalfEven(ProductPrice(prices, input) * percent, 100 * percentScale);
        }
    }
    return 0;
}

TCents OrderValue(const TPriceList& prices, const TOrderPricingInput& input)
{
    return ProductPrice(prices, input) + HandlingFee - Discount(prices, input) - input.CouponValue;
}

QString CoverId(const QString& coverTemplateFile, bool withoutCover)
{
    if (withoutCover || coverTemplateFile.isEmpty())
        return {};
    return IniReadString(
        ExpandToNativePath(coverTemplateFile), commonSection, QStringLiteral("coverid"));
}

const TFBCurrency& OrderCurrency(int index)
{
    const auto& table = Currencies();
    if (index < 0 || size_t(index) >= table.size()) {
        DebugLog(QStringLiteral("Currency index %1 is outside the table; using %2")
                     .arg(index)
                     .arg(table[0].isoCode));
        return table[0];
    }
    return table[size_t(index)];
}

const TFBCurrency& ConfiguredOrderCurrency()
{
    return OrderCurrency(IniTextToInteger(ReadConfigValue(QStringLiteral("currency")), 0));
}

} // namespace albumen
