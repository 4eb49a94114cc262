#pragma once

#include <QString>

namespace albumen {

class TLanguageSource;

// The language text of the key, or the fallback when there is no language component or
// the file lacks the key (the component answers an error marker then).
QString LanguageTextOr(
    const TLanguageSource* language, const QString& key, const QString& fallback);

} // namespace albumen
