#pragma once

#include <QString>

namespace albumen {

// 32 lower-case hexadecimal digits, new on every call; names page objects and temporary
// files.
QString NewUniqueId();

// Replaces every span from a "{" to the next "}" by `replacement`; a "{" with no "}"
// after it leaves the rest of the text as it is.
QString ReplaceTokens(const QString& text, const QString& replacement);

// The value of `key` in `section` of an ini text held in memory (names compared ignoring
// case, blanks around names and values dropped); empty when missing.
QString ReadIniTextValue(const QString& iniText, const QString& section, const QString& key);

} // namespace albumen
