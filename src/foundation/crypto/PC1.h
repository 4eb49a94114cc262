#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace albumen {

// PC1 stream cipher. The letter text form (128-bit key, 1 to 16 bytes) keeps setting
// values and archive comments safe inside ini files and ZIP comments; the stream form
// (256-bit key, 1 to 32 bytes) protects the drawing of frame files. The cipher has no
// salt: the same text and key always give the same letters.

// Enciphers into lower-case letters "a".."p", two per byte. Empty result when the text
// is empty or the key length is outside 1 to 16.
QByteArray PC1Encrypt(const QByteArray& plain, const QByteArray& key);

// Deciphers a letter text; the result ends before the first zero byte. Empty result when
// the letter text is empty or the key length is outside 1 to 16.
QByteArray PC1Decrypt(const QByteArray& letters, const QByteArray& key);

// Wide text form: UTF-8, then Base64, then the letter form; and back.
QByteArray PC1EncryptW(const QString& text, const QByteArray& key);
QString PC1DecryptW(const QByteArray& letters, const QByteArray& key);

// Deciphers the next `count` bytes of `source` (256-bit form) and appends them to
// `target`. Does nothing when the source stands at its end or the key length is outside
// 1 to 32; throws EPC1StreamError when the source ends before `count` bytes were read.
void PC1DecryptStream(QIODevice& source, QIODevice& target, qint64 count, const QByteArray& key);

// The matching encipherment for our own content tools (frame packer).
void PC1EncryptStream(QIODevice& source, QIODevice& target, qint64 count, const QByteArray& key);

class EPC1StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace albumen
