#include "foundation/settings/ZTIniFile.h"

#include "foundation/crypto/Aes.h"
#include "foundation/files/StreamError.h"
#include "platform/files/SafeFileWriter.h"

#include <QBuffer>
#include <QFile>

#include <charconv>
#include <cmath>

namespace albumen {

QByteArray TZTIniFile::ReadPossiblyEncrypted(const QString& fileName, bool* encrypted)
{
    if (encrypted)
        *encrypted = false;
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return DecodeBytes(file.readAll(), encrypted);
}

QByteArray TZTIniFile::DecodeBytes(const QByteArray& stored, bool* encrypted)
{
    if (encrypted)
        *encrypted = false;
    if (stored.size() <= 4)
        return {};
    if (!stored.startsWith("CRYP"))
        return stored;
    if (encrypted)
        *encrypted = true;
    QByteArray cipher = stored.mid(4);
    QBuffer in(&cipher);
    in.open(QIODevice::ReadOnly);
    QByteArray text;
    QBuffer out(&text);
    out.open(QIODevice::WriteOnly);
    // Text whose code check failed is not handed on: a damaged or foreign file reads as empty,
    // like a wrong password, rather than as settings made of scrambled bytes.
    if (!DecryptStream(in, out, cipher.size(), ZTIniPassword))
        return {};
    return text;
}

TZTIniFile::TZTIniFile(const QString& fileName) : m_name(fileName)
{
    if (!fileName.isEmpty())
        parse(ReadPossiblyEncrypted(fileName, &Encrypted));
}

double TZTIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    const QByteArray text = value(section, key).trimmed();
    if (text.isEmpty())
        return defaultValue;
    const char* begin = text.constData();
    const char* end = begin + text.size();
    if (*begin == '+')
        ++begin;
    double result = 0;
    const auto [stop, error] = std::from_chars(begin, end, result);
    // from_chars also takes "inf" and "nan"; no stored number is written so, and a layout
    // value that is not finite would poison every position computed from it.
    if (error != std::errc() || stop != end || !std::isfinite(result))
        return defaultValue;
    return result;
}

void TZTIniFile::UpdateFile()
{
    const QByteArray text = serialize();
    SafeFileWriter file(m_name);
    if (!file.open())
        throw EWriteError();
    if (Encrypted) {
        QByteArray plain = text;
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        if (!file.write("CRYP", 4) || !EncryptStream(in, file.device(), ZTIniPassword))
            throw EWriteError();
    } else if (!file.write(text)) {
        throw EWriteError();
    }
    if (!file.commit())
        throw EWriteError();
}

} // namespace albumen
