#pragma once

#include <QLocale>
#include <QString>

namespace albumen {

// Qt's own texts (file dialogs, key names in menus, standard buttons) in the interface
// language: loads Qt's translation for the language and replaces the one loaded before.
// English, a language Qt has no translation for, or a missing file leave Qt's texts English
// (false). The default locale (dates, month names, numbers) becomes the language's in every
// case; a language Qt does not know leaves the system's.
bool InstallQtTranslations(const QString& language);

// The locale of an interface language ("GERMAN", "Hebrew"; case does not matter); the
// system's for a language Qt does not know.
QLocale InterfaceLocale(const QString& language);

} // namespace albumen
