/*
 * Feeds arbitrary bytes to the price list loader, the order pricing and the binding filter. The
 * numbers parsed from the order go first into the three price calls and later, as page count and
 * format, into FilterBindings. Results are formatted or dropped and never checked, so a run shows
 * trouble only by ending abnormally.
 */
#include "foundation/text/StringFields.h"
#include "ordering/OrderPricing.h"

#include "FuzzSupport.h"

#include <QLocale>

using namespace albumen;

// A deciphered price list and what an order asks of it. The input's first part is the list,
// the second the order: "product;format;pages;quantity;binding;paper;cover id;no cover",
// the third a style description's [bindinglimits] and a text of amounts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzz::parts(fuzz::bytesOf(data, size), 3);
    TPriceList prices;
    prices.LoadFromText(fields[0]);
    (void)prices.Version();
    (void)prices.Countries();
    (void)prices.DiscountTiers();

    const QString order = QString::fromLatin1(fields[1]);
    TOrderPricingInput input;
    // Tokens count from 1. Text that is not a number becomes 0, as toInt returns on failure, so
    // "abc" as product is priced as product 0.
    const auto number = [&order](int n) { return GetToken(n, order, u';').toInt(); };
    input.ProductCode = number(1);
    input.FormatNumber = number(2);
    input.PageCount = number(3);
    // Quantity is parsed as a double, so fractions and values beyond the int range also reach the
    // conversion.
    input.Quantity = QuantityFromSpinValue(GetToken(4, order, u';').toDouble());
    input.BindingIndex = number(5);
    input.PaperIndex = number(6);
    input.CoverId = GetToken(7, order, u';');
    input.WithoutCover = number(8) != 0;
    const TCents price = ProductPrice(prices, input);
    const TCents discount = Discount(prices, input);
    const TCents value = OrderValue(prices, input);
    (void)FormatAmountWithCurrency(price, QStringLiteral("EUR"), QLocale::c());
    (void)AmountToInvariantText(discount);
    (void)FormatAmount(value, QLocale(QLocale::German));

    ini::IniFile style;
    style.parse(fields[2]);
    const TBindingLimits limits = ReadBindingLimits(style);
    QList<TOfferedItem> bindings = ArrangeOfferedItems(QStringLiteral("a;b;c;d"), QString());
    QList<TOfferedItem> papers = ArrangeOfferedItems(QStringLiteral("x;y"), QString());
    FilterBindings(bindings, papers, limits, input.PageCount, input.FormatNumber);
    // The text just parsed as an ini file is used again here, each line tried as an amount.
    for (const QString& amount : QString::fromLatin1(fields[2]).split(u'\n'))
        (void)DecimalTextToScaled(amount, 2);
    return 0;
}
