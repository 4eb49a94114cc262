#pragma once

#include "platform/ini/IniFile.h"

#include <QByteArray>
#include <QString>

namespace albumen {

// The fixed password of "CRYP" ini and script files.
inline const QByteArray ZTIniPassword = QByteArrayLiteral("q4tm7wzb2nx6vr");

// An ini file held in memory, stored either as plain text or, behind the four bytes
// "CRYP", encrypted with the ini password. It is written back in the form it was read.
class TZTIniFile : public ini::IniFile {
public:
    // Raises EReadError when the file exists but cannot be read; a file of at most 4
    // bytes, or none, gives an empty ini.
    explicit TZTIniFile(const QString& fileName);

    bool Encrypted = false;

    // "." as the decimal point whatever the locale; the default for an empty value or
    // text that is not a number.
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;

    // Writes the file back atomically; raises EWriteError on failure.
    void UpdateFile();

    // The text behind "CRYP", or the file itself when it is plain.
    static QByteArray ReadPossiblyEncrypted(const QString& fileName, bool* encrypted = nullptr);
    static QByteArray DecodeBytes(const QByteArray& stored, bool* encrypted = nullptr);

private:
    QString m_name;
};

} // namespace albumen
