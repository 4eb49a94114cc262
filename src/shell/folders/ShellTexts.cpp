#include "shell/folders/ShellTexts.h"

#include "foundation/ui/Language.h"

namespace albumen {

QString LanguageTextOr(const TLanguageSource* language, const QString& key, const QString& fallback)
{
    const QString value = language ? language->GetText(key) : QString();
    return value.isEmpty() || value.startsWith(QLatin1String("$ERROR:")) ? fallback : value;
}

} // namespace albumen
