#pragma once

// Texts the edition gives in each of its languages, ";"-separated in the order of its
// languages list: the category captions of the template library, the names of its templates
// and of the text editor's format templates.

#include <QString>

namespace albumen {

// The field at `languageIndex` (0-based, as GetLanguageIndex counts) of "Frames;Rahmen;מסגרות",
// or `fallback` where the list has no such field or leaves it blank.
QString LanguageText(const QString& perLanguage, int languageIndex, const QString& fallback);

} // namespace albumen
