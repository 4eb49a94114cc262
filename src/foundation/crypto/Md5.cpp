/*
 * Computes MD5 digests of byte strings and files as hexadecimal text through OpenSSL. Both public
 * functions take a freshly started context, feed it bytes and finish it once. The file version
 * feeds it block by block and reports trouble with the file as EFileOpenError, while a missing
 * digest shows up as a plain runtime_error.
 */
#include "foundation/crypto/Md5.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace albumen {

namespace {

// Lets the unique_ptr release the context on every way out, including the exceptions thrown while
// a file is being read.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext newMd5Context()
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return context;
}

QString finalHex(EVP_MD_CTX* context)
{
    // The buffer has room for OpenSSL's largest digest; length tells how much of it was filled, 16
    // bytes for MD5, which become 32 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        throw std::runtime_error("MD5 is not available");
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

QString StrMD5Hex(const QByteArray& text)
{
    DigestContext context = newMd5Context();
    EVP_DigestUpdate(context.get(), text.constData(), size_t(text.size()));
    return finalHex(context.get());
}

QString FileMD5Hex(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(fileName, file.errorString())
                                 .toStdString());
    DigestContext context = newMd5Context();
    // Read in blocks: the digest is the same as over the whole file, without holding a
    // large photo in memory.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            throw EFileOpenError(QStringLiteral("Cannot read file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
        // Zero marks the end of the file, so an empty file gives the digest of no bytes instead of
        // an error.
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), block.constData(), size_t(got));
    }
    return finalHex(context.get());
}

} // namespace albumen
