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

// The locale of a Windows language identifier (0x407 German, 0x40D Hebrew, ...), by its
// primary language; English for one the program offers no language of.
QLocale LocaleOfLanguageId(quint32 id);

// The Windows language identifier of the user's interface language (its row of the language
// table); English's while the user settings name none the table knows.
quint32 InterfaceLanguageId();

} // namespace albumen
