#pragma once

// The user's settings file `{_ini}`: every accessor expands the token anew and goes to
// the file, so a value written is seen at once by every later read.

#include <QString>
#include <QVariant>

namespace albumen {

// `{_ini}` as a native path.
QString UserIniFileName();
// The installed default settings: `{ini}` when it exists, else `{ini_}` beside the program.
QString DefaultIniFileName();

QString ReadUserIniString(const QString& section, const QString& key);
// 0 when the key is missing or holds no number.
int ReadUserIniInteger(const QString& section, const QString& key);
// True only for the integer 1 ("true" and "2" are false).
bool ReadUserIniBool(const QString& section, const QString& key);
// "." is the decimal separator whatever the locale; 0 for an empty value or one that is
// no number in that form.
double ReadUserIniFloat(const QString& section, const QString& key);

// An integer -1 is stored as the empty text, other integers in decimal, Booleans as "1"
// and "0", doubles in the general number form with ".", anything else as its text.
// A write that fails is tried 5 times, 20 ms apart, then dropped.
void WriteUserIniValue(const QString& section, const QString& key, const QVariant& value);
void DeleteUserIniKey(const QString& section, const QString& key);

// The migration check: when the default settings and the user settings both carry a
// [common] version and the two differ, the user file is retired. It is renamed to
// "<name>.ini.bak" (replacing an older copy) rather than deleted, so nothing the user set
// is lost for good. True when the user file was retired.
bool RetireOutdatedUserIni();

// Provides `{_ini}`: true when it exists or could be copied from `{ini}` or, failing
// that, from `{ini_}` (missing folders are created).
bool EnsureUserIni();

} // namespace albumen
