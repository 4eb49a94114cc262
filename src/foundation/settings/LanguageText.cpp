/*
 * Picks one language's text from a ";"-separated list; a missing or blank field gives the
 * fallback.
 */
#include "foundation/settings/LanguageText.h"

#include "foundation/text/StringFields.h"

namespace albumen {

QString LanguageText(const QString& perLanguage, int languageIndex, const QString& fallback)
{
    // GetToken counts fields from 1 here, languageIndex from 0.
    const QString field = GetToken(languageIndex + 1, perLanguage, u';');
    return field.trimmed().isEmpty() ? fallback : field;
}

} // namespace albumen
