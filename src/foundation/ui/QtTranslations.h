#pragma once

#include <QString>

namespace albumen {

// Qt's own texts (file dialogs, key names in menus, standard buttons) in the interface
// language: loads Qt's translation for the language and replaces the one loaded before.
// English, a language Qt has no translation for, or a missing file leave Qt's texts English
// (false).
bool InstallQtTranslations(const QString& language);

} // namespace albumen
