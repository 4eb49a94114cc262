#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace albumen {

// MD5 digests as 32 lower-case hexadecimal digits.
QString StrMD5Hex(const QByteArray& text);

// Throws EFileOpenError when the file cannot be opened or read.
QString FileMD5Hex(const QString& fileName);

class EFileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace albumen
