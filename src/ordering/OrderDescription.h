#pragma once

// The order description: the "[order]" ini text that tells the print service who orders
// what at which price. It travels enciphered as the ZIP comment of the order archive.

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace albumen {

// Everything the description holds, as the order wizard has it when its summary page has
// been filled.
struct TOrderDescriptionInput {
    int ProductCode = 0; // 0 photo book, 1 photo page
    QString ProjectFileName; // with or without folder
    QDateTime Created;
    QLocale Locale; // the user's: time separator of `created`
    QString CreatedWith; // "<application> <version>", see UserCreatedWith()

    QString Title; // text of the chosen invoice title
    int TitleIndex = 0; // index 2 is a company
    QString Company;
    QString LastName;
    QString FirstName;
    QString Street;
    QString ZipCode;
    QString City;
    QString Country; // the chosen country's name
    QString Email;
    QString Phone;
    QString Message;

    QString ProductDetails;
    int FormatNumber = 0;
    QString FormatDetails;
    int PageCount = 0;

    int BindingIndex = 0; // base index, photo book
    int PaperIndex = 0; // base index, photo page
    QString CoverId; // photo page
    QString QuantityText; // the quantity as the spin box shows it

    QString Coupon; // the accepted coupon's groups joined by "-", empty when none

    // The summary's amounts as shown ("%0.2f %s" with the display currency).
    QString PriceShown;
    QString BonusShown;
    QString DiscountShown;
    QString OrderValueShown;
    QString IsoCode; // ISO code of the order currency
};

// The shown amount text up to its first blank, a blank and the ISO code; empty for an
// empty text. The service has always received amounts in the user's locale form.
QString MoneyText(const QString& shownAmount, const QString& isoCode);

// "yyyy-mm-dd hh:nn:ss" with the locale's time separator in place of ":".
QString OrderCreatedText(const QDateTime& time, const QLocale& locale);

// The user settings' [common] `application`, a blank and [common] `version`.
QString UserCreatedWith();

// The plain text, every line ended by CR LF. A value cannot open a line, key or section of
// its own: line breaks and other control characters in typed values become blanks.
QString OrderDescriptionText(const TOrderDescriptionInput& input);
// The stored form: the plain text enciphered with the archive comment key (letters "a" to
// "p").
QByteArray WriteOrderDescription(const TOrderDescriptionInput& input);

} // namespace albumen
