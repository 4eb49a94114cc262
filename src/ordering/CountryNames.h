#pragma once

#include <QLocale>
#include <QString>

namespace albumen {

// The name Qt's locale data give a country, by its ISO 3166 numeric code (the code the price
// lists carry), in the given language: the country's own name in that language where Qt has
// a locale of that language for the country, and for English every country's English name.
// Empty when the code names no country or Qt has no name for it in the language; the caller
// then keeps the name the price list gives.
QString TerritoryNameInLanguage(int isoNumericCode, QLocale::Language language);

} // namespace albumen
