#pragma once

// The decisions of the order wizard and the upload dialog that need no window: names,
// texts and service choices, so they can be checked one by one.

#include "ordering/OrderPricing.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace albumen {

// The most characters the message to the print service may hold.
inline constexpr int OrderMessageMaxLength = 198;
// Each of the five coupon boxes.
inline constexpr int CouponGroupLength = 5;

// The invoice address as the wizard's page "0" holds it.
struct TInvoiceAddress {
    QString Title; // the chosen title's text
    int TitleIndex = -1; // 2 is a company
    QString Company;
    QString LastName;
    QString FirstName;
    QString Street;
    QString ZipCode;
    QString City;
    QString Country;
    QString Email;
    QString Phone;
};

// The six lines of the summary's invoice text, joined by CR LF; the name line carries the
// company and " / " for title index 2.
QString InvoiceSummaryText(const TInvoiceAddress& address);

// "<orders folder>/<prefix> - <project name>.zto" (native path). The project name is the
// file name without folder and extension (either separator); an unnamed book takes
// `unknownName`, so no order is ever called "<prefix> - .zto".
QString OrderFileNameFor(const QString& ordersFolder, const QString& prefix,
    const QString& projectFile, const QString& unknownName);

// The first occurrence of `what`, ignoring case, replaced by `with`.
QByteArray ReplaceFirstIgnoringCase(
    const QByteArray& text, const QByteArray& what, const QByteArray& with);
// A text as RTF source: the specials escaped, everything beyond ASCII as \uN?.
QByteArray TextToRtfSource(const QString& text);
// The order instructions with the order value (" %0.2f", leading blank, user's locale)
// and the display currency put in for the first "\{ORDERVALUE\}" and "\{CURRENCY\}".
QByteArray FillOrderPlaceholders(const QByteArray& rtf, TCents orderValue,
    const QString& currencyText, const QLocale& locale = QLocale());

// The configured `pricelink` filled with the product code (upper-case hex, at least two
// digits), the page count, the interface language in lower case and the format number
// as text. A pattern whose conversions do not fit gives an empty text.
QString PriceLinkUrl(const QString& pattern, int productCode, int pageCount,
    const QString& languageName, int formatNumber);

// Typed message text: line breaks and other control characters become blanks.
QString NeutralisedOrderMessage(const QString& text);
// The neutralised message cut to the most the service takes: the last guard of what goes
// into an order. The message box itself refuses a paste that would not fit.
QString CleanOrderMessage(const QString& text);

// The coupon code the order carries: the five groups joined by "-" when all five are
// filled, else empty.
QString CouponCodeText(const QStringList& groups);

// The service an order goes to: "stagingserver" when the user's [common] `stagingserver`
// holds any text, else "upload".
QString UploadServiceSection(const QString& stagingServerSetting);
// The same from the user settings.
QString UploadServiceSection();

} // namespace albumen
