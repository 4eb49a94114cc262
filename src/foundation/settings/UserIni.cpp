/*
 * Reads and writes the user's settings file through the one-shot ini routines, and manages that
 * file's life. Each accessor works out the file name from the `_ini` token on each call, so
 * nothing works until that token is registered. Writes turn the value into text first, then retry
 * the whole load, edit and replace cycle. At start-up RetireOutdatedUserIni has to run before
 * EnsureUserIni, which then copies fresh defaults into the place of the retired file.
 */
#include "foundation/settings/UserIni.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <cstdio>

namespace albumen {

namespace {

constexpr int writeAttempts = 5;
constexpr int writeRetryMilliseconds = 20;

QString userIniText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Because -1 becomes an empty text, ReadUserIniInteger gives 0 for it afterwards, not -1.
        return value.toLongLong() == -1 ? QString() : value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    default:
        return value.toString();
    }
}

// The file behind a token, or nothing while the token is not registered: an unexpanded
// "{_ini}" would otherwise be taken as a file name in the working folder and written there.
QString registeredFile(const QString& name)
{
    // Callers get an empty name in this case and have to test for it before they write.
    if (VirtualPathFolder(name).isEmpty())
        return {};
    return ExpandToNativePath(u'{' + name + u'}');
}

// The settings file is this program's own: a value its ANSI code page cannot hold (a
// folder name in another script) turns the file into the Unicode form, which every
// reader here takes as well, rather than into question marks.
bool writeUserText(
    const QString& fileName, const QString& section, const QString& key, const QString& text)
{
    return UpdateIniFile(fileName, [&](ini::IniFile& ini) {
        if (ini.encoding() == ini::IniEncoding::Ansi) {
            for (const QString& part : {section, key, text}) {
                // The round trip finds characters the code page lacks: if a part comes back
                // changed, the file has to switch form. Section and key are tested as well as the
                // text, since they are written to the same file.
                if (FromAnsi(ToAnsi(part)) != part) {
                    ini.setEncoding(ini::IniEncoding::Utf16LittleEndian);
                    break;
                }
            }
        }
        ini.setText(section, key, text);
        return true;
    });
}

} // namespace

QString UserIniFileName()
{
    return registeredFile(QStringLiteral("_ini"));
}

QString DefaultIniFileName()
{
    const QString installed = registeredFile(QStringLiteral("ini"));
    // The installed file must exist to be chosen, but the one beside the program is answered
    // untested, so callers that need a real file check again.
    if (!installed.isEmpty() && QFileInfo(installed).isFile())
        return installed;
    return registeredFile(QStringLiteral("ini_"));
}

QString ReadUserIniString(const QString& section, const QString& key)
{
    return IniReadString(UserIniFileName(), section, key);
}

int ReadUserIniInteger(const QString& section, const QString& key)
{
    return IniReadInteger(UserIniFileName(), section, key);
}

bool ReadUserIniBool(const QString& section, const QString& key)
{
    return ReadUserIniInteger(section, key) == 1;
}

double ReadUserIniFloat(const QString& section, const QString& key)
{
    bool ok = false;
    // QLocale::c() fixes "." as the separator, so "1.5" reads as 1.5 under a German locale too.
    // The trim removes blanks around the number first.
    const double value = QLocale::c().toDouble(ReadUserIniString(section, key).trimmed(), &ok);
    return ok ? value : 0.0;
}

void WriteUserIniValue(const QString& section, const QString& key, const QVariant& value)
{
    const QString text = userIniText(value);
    if (UserIniFileName().isEmpty())
        return;
    // Five attempts have four pauses between them, so a write that keeps failing holds the calling
    // thread asleep for about 80 ms and then returns without a report.
    for (int attempt = 1; attempt <= writeAttempts; ++attempt) {
        if (writeUserText(UserIniFileName(), section, key, text))
            return;
        if (attempt < writeAttempts)
            QThread::msleep(writeRetryMilliseconds);
    }
}

void DeleteUserIniKey(const QString& section, const QString& key)
{
    IniDeleteKey(UserIniFileName(), section, key);
}

bool RetireOutdatedUserIni()
{
    const QString user = UserIniFileName();
    const QString defaults = DefaultIniFileName();
    if (user.isEmpty() || defaults.isEmpty())
        return false;
    const QString defaultVersion
        = IniReadString(defaults, QStringLiteral("common"), QStringLiteral("version"));
    const QString userVersion
        = IniReadString(user, QStringLiteral("common"), QStringLiteral("version"));
    // A version missing on either side counts as no difference, so a settings file that carries
    // none is kept.
    if (defaultVersion.isEmpty() || userVersion.isEmpty() || defaultVersion == userVersion)
        return false;
    // The suffix is appended to the full name: "albumen.ini" becomes "albumen.ini.bak" in the same
    // folder, which lets rename() work within one file system.
    const QString backup = user + QStringLiteral(".bak");
    // rename() replaces an older backup in one step; the settings are never just gone.
    return std::rename(QFile::encodeName(user).constData(), QFile::encodeName(backup).constData())
        == 0;
}

bool EnsureUserIni()
{
    const QString user = UserIniFileName();
    if (user.isEmpty())
        return false;
    if (QFileInfo(user).isFile())
        return true;
    const QString installed = registeredFile(QStringLiteral("ini"));
    // A failed copy does not end the search; the defaults beside the program are tried next.
    if (!installed.isEmpty() && QFileInfo(installed).isFile() && CopyFiles(installed, user, 0))
        return true;
    const QString beside = registeredFile(QStringLiteral("ini_"));
    return !beside.isEmpty() && QFileInfo(beside).isFile() && CopyFiles(beside, user, 0);
}

} // namespace albumen
