/*
 * Encrypts and decrypts streams with a password, using AES in counter mode and an HMAC-SHA1 code
 * over the cipher text. A stored stream is salt, password verifier, cipher text and code, in that
 * order. InitKeys has to come first, since it derives both keys from password and salt and resets
 * the counter; the data then passes through EncryptData or DecryptData in sequence, and FinishMac
 * closes the code. The stream methods keep this order and turn exceptions into a false result.
 */
#include "foundation/crypto/Aes.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace albumen {

namespace {

// Part of the stored form: with another count the derived keys and verifier differ, and existing
// streams can no longer be read.
constexpr int Iterations = 1000;
constexpr int BlockSize = 16;
// Key-stream blocks produced per AES call: one call per 4 KiB keeps EVP overhead small.
constexpr int BlocksPerBatch = 256;

// OpenSSL objects must go back through their own free functions, so unique_ptr needs these
// deleters instead of delete.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
struct MacAlgorithmFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};

// Reads until `length` bytes came or the source has no more: a short read then means
// the end of the data, whatever kind of device it is.
qint64 readFull(QIODevice& source, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 got = source.read(data + done, length - done);
        // An error wins over bytes already read: the caller gets -1, not a partial count.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The stream methods catch this and return false; code that calls InitKeys, EncryptData or
// FinishMac directly gets the exception.
[[noreturn]] void cryptoFailure(const char* what)
{
    throw std::runtime_error(std::string("Encryption library failure: ") + what);
}

// ECB is applied to counter blocks only, never to the data itself. XORing the data with the result
// is what makes this counter mode, so decryption needs the encrypting cipher too.
const EVP_CIPHER* ecbCipher(int keyLength)
{
    switch (keyLength) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    default:
        return EVP_aes_256_ecb();
    }
}

} // namespace

// What one stream carries between calls. Equal keyStreamLength and keyStreamPosition mean that no
// key stream is left and a new batch is due.
struct TCrypt::State {
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher;
    std::unique_ptr<EVP_MAC_CTX, MacFree> mac;
    std::array<unsigned char, 8> counter{}; // little-endian; bytes 8..15 stay zero
    std::array<unsigned char, BlockSize * BlocksPerBatch> counterBlocks{};
    std::array<unsigned char, BlockSize * BlocksPerBatch> keyStream{};
    int keyStreamLength = 0; // valid bytes in keyStream
    int keyStreamPosition = 0; // next unused byte
    bool keysReady = false;
};

// Up to 31 bytes select AesMode128, 32 to 47 AesMode192, and 48 or more AesMode256.
int TCrypt::ModeForPasswordLength(int length)
{
    if (length <= 31)
        return AesMode128;
    if (length <= 47)
        return AesMode192;
    return AesMode256;
}

TCrypt::TCrypt(const QByteArray& password, int chunkSize, int mode)
    : m_chunkSize(chunkSize > 0 ? chunkSize : AesDefaultChunkSize),
      m_password(password.left(AesMaxPasswordLength)),
      m_state(std::make_unique<State>())
{
    // A mode outside the range means "choose by password length", measured after the password was
    // cut to AesMaxPasswordLength. Writer and reader must arrive at the same mode, because it sets
    // the key length.
    m_mode = (mode >= AesMode128 && mode <= AesMode256)
        ? mode
        : ModeForPasswordLength(int(m_password.size()));
    m_buffer.resize(m_chunkSize);
}

TCrypt::~TCrypt() = default;

// Derives one run of bytes and splits it: k bytes of AES key, k bytes of HMAC key, then the
// verifier it returns. With k = 32 the AES key is bytes 0 to 31, the HMAC key 32 to 63, and the
// verifier starts at 64. Calling it again starts a new stream.
QByteArray TCrypt::InitKeys(const QByteArray& salt)
{
    const int k = KeyLength();
    QByteArray derived(2 * k + AesVerifierLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(m_password.constData(), int(m_password.size()),
            reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), Iterations,
            EVP_sha1(), int(derived.size()), reinterpret_cast<unsigned char*>(derived.data()))
        != 1)
        cryptoFailure("PBKDF2");

    State& s = *m_state;
    s.cipher.reset(EVP_CIPHER_CTX_new());
    if (!s.cipher
        || EVP_EncryptInit_ex(s.cipher.get(), ecbCipher(k), nullptr,
               reinterpret_cast<const unsigned char*>(derived.constData()), nullptr)
            != 1)
        cryptoFailure("AES key");
    EVP_CIPHER_CTX_set_padding(s.cipher.get(), 0);

    std::unique_ptr<EVP_MAC, MacAlgorithmFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!hmac)
        cryptoFailure("HMAC");
    // The context holds its own reference to the algorithm, so hmac may be released when this
    // method returns.
    s.mac.reset(EVP_MAC_CTX_new(hmac.get()));
    // A writable array because the parameter constructor takes a char pointer; the length 0 makes
    // it measure the string itself.
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end()};
    if (!s.mac
        || EVP_MAC_init(s.mac.get(),
               reinterpret_cast<const unsigned char*>(derived.constData()) + k, size_t(k), params)
            != 1)
        cryptoFailure("HMAC key");

    // The counter is raised before use, so zero here makes the first block number 1. Clearing
    // counterBlocks matters as well, since later only the first 8 bytes of each block are written.
    s.counter.fill(0);
    s.counterBlocks.fill(0);
    s.keyStreamLength = 0;
    s.keyStreamPosition = 0;
    s.keysReady = true;
    // Copied out before the derived bytes, which hold both keys, are wiped.
    const QByteArray verifier = derived.mid(2 * k, AesVerifierLength);
    OPENSSL_cleanse(derived.data(), size_t(derived.size()));
    return verifier;
}

// XORs the data in place, so the same call encrypts and decrypts. Unused key stream is kept for
// the next call, which makes the result independent of how the data is cut into pieces. For 5000
// bytes on a fresh state, the first batch is 256 blocks (4096 bytes); the other 904 bytes need 57
// blocks (912 bytes), leaving 8 for the next call.
void TCrypt::applyKeyStream(char* data, qint64 length)
{
    State& s = *m_state;
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    qint64 done = 0;
    while (done < length) {
        if (s.keyStreamPosition == s.keyStreamLength) {
            // Next batch of counter blocks: the counter counts from 1, little-endian over
            // its first 8 bytes.
            const qint64 blocksLeft = (length - done + BlockSize - 1) / BlockSize;
            const int blocks = int(std::min<qint64>(blocksLeft, BlocksPerBatch));
            for (int b = 0; b < blocks; ++b) {
                // Adds one with carry: a byte that wraps to 0 passes the carry on, and the first
                // non-zero byte ends the loop. After 255 the bytes go from FF 00 to 00 01.
                for (int i = 0; i < 8 && ++s.counter[i] == 0; ++i) {}
                std::memcpy(&s.counterBlocks[size_t(b) * BlockSize], s.counter.data(), 8);
            }
            int produced = 0;
            if (EVP_EncryptUpdate(s.cipher.get(), s.keyStream.data(), &produced,
                    s.counterBlocks.data(), blocks * BlockSize)
                    != 1
                || produced != blocks * BlockSize)
                cryptoFailure("AES");
            s.keyStreamLength = produced;
            s.keyStreamPosition = 0;
        }
        const qint64 n = std::min<qint64>(length - done, s.keyStreamLength - s.keyStreamPosition);
        const unsigned char* key = s.keyStream.data() + s.keyStreamPosition;
        for (qint64 i = 0; i < n; ++i)
            bytes[done + i] ^= key[i];
        done += n;
        s.keyStreamPosition += int(n);
    }
}

// Encrypts first and then feeds the code, which therefore covers the cipher text.
void TCrypt::EncryptData(char* data, qint64 length)
{
    applyKeyStream(data, length);
    if (EVP_MAC_update(
            m_state->mac.get(), reinterpret_cast<const unsigned char*>(data), size_t(length))
        != 1)
        cryptoFailure("HMAC");
}

void TCrypt::DecryptData(char* data, qint64 length)
{
    // The reverse order of EncryptData: the code must see the cipher text before the XOR replaces
    // it in the same buffer.
    if (EVP_MAC_update(
            m_state->mac.get(), reinterpret_cast<const unsigned char*>(data), size_t(length))
        != 1)
        cryptoFailure("HMAC");
    applyKeyStream(data, length);
}

// Ends the code and cuts it to its first AesMacLength bytes. It can close a stream once; InitKeys
// must run before the next one.
QByteArray TCrypt::FinishMac()
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_MAC_final(m_state->mac.get(), mac, &length, sizeof mac) != 1 || length < AesMacLength)
        cryptoFailure("HMAC");
    return QByteArray(reinterpret_cast<const char*>(mac), AesMacLength);
}

TEncryption::TEncryption(const QByteArray& password, int chunkSize, int mode)
    : TCrypt(password, chunkSize, mode)
{
}

// A fresh salt gives each stream its own keys. As the counter always starts at 1, the same
// password with the same salt would repeat the key stream.
QByteArray TEncryption::NewSalt()
{
    QByteArray salt(SaltLength(), Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        cryptoFailure("random salt");
    return salt;
}

bool TEncryption::WriteHeader(QIODevice& target)
{
    const QByteArray salt = NewSalt();
    const QByteArray verifier = InitKeys(salt);
    return target.write(salt) == salt.size() && target.write(verifier) == verifier.size();
}

bool TEncryption::WriteMac(QIODevice& target)
{
    const QByteArray mac = FinishMac();
    return target.write(mac) == mac.size();
}

// Rebuilds the keys from the stored salt and compares verifiers, so a wrong password is normally
// noticed before any data is decrypted. A verifier cut short differs in size and fails as well.
bool TEncryption::ReadHeader(QIODevice& source)
{
    const QByteArray salt = source.read(SaltLength());
    if (salt.size() != SaltLength())
        return false;
    const QByteArray verifier = InitKeys(salt);
    const QByteArray stored = source.read(AesVerifierLength);
    return stored == verifier;
}

bool TEncryption::CheckMac(QIODevice& source)
{
    const QByteArray stored = source.read(AesMacLength);
    const QByteArray computed = FinishMac();
    // The size is tested first because the comparison reads AesMacLength bytes from both sides.
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return stored.size() == AesMacLength
        && CRYPTO_memcmp(stored.constData(), computed.constData(), AesMacLength) == 0;
}

bool TEncryption::EncryptStream(QIODevice& source, QIODevice& target)
{
    try {
        if (!WriteHeader(target))
            return false;
        for (;;) {
            const qint64 got = readFull(source, m_buffer.data(), ChunkSize());
            if (got < 0)
                return false;
            EncryptData(m_buffer.data(), got);
            if (got > 0 && target.write(m_buffer.constData(), got) != got)
                return false;
            // A short chunk marks the end of the source. If the length is an exact multiple of the
            // chunk size, one more round with 0 bytes follows and changes nothing; an empty source
            // still gets a header and a code.
            if (got < ChunkSize())
                break;
        }
        return WriteMac(target);
    } catch (const std::exception&) {
        return false;
    }
}

// Reads storedLength bytes from the current position, header and code included. A null target only
// checks the stream. Decrypted chunks are written before the code at the end is compared, so the
// target's content may be used only when this returns true.
bool TEncryption::DecryptStream(QIODevice& source, QIODevice* target, qint64 storedLength)
{
    const qint64 dataLength = storedLength - SaltLength() - AesVerifierLength - AesMacLength;
    if (dataLength < 0)
        return false; // too short to be a stored stream at all
    try {
        if (!ReadHeader(source))
            return false;
        qint64 remaining = dataLength;
        while (remaining > 0) {
            // Never asks for more than the data that is left, or the code behind it would be
            // decrypted as data.
            const qint64 want = std::min<qint64>(remaining, ChunkSize());
            const qint64 got = readFull(source, m_buffer.data(), want);
            if (got <= 0)
                return false; // truncated: never wait for bytes that will not come
            DecryptData(m_buffer.data(), got);
            if (target && target->write(m_buffer.constData(), got) != got)
                return false;
            remaining -= got;
        }
        return CheckMac(source);
    } catch (const std::exception&) {
        return false;
    }
}

bool EncryptStream(QIODevice& source, QIODevice& target, const QByteArray& password)
{
    TEncryption encryption(password);
    return encryption.EncryptStream(source, target);
}

bool DecryptStream(
    QIODevice& source, QIODevice& target, qint64 storedLength, const QByteArray& password)
{
    TEncryption encryption(password);
    return encryption.DecryptStream(source, &target, storedLength);
}

// Treats the whole file as one stored stream. The result is empty when the file cannot be opened,
// when decryption fails and when the text itself is empty, so callers cannot tell these cases
// apart.
QByteArray DecryptFileToString(const QString& fileName, const QByteArray& password)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text;
    QBuffer target(&text);
    target.open(QIODevice::WriteOnly);
    TEncryption encryption(password);
    // Text whose code check failed is damaged or forged: it is never handed out as if it
    // were good.
    if (!encryption.DecryptStream(file, &target, file.size()))
        return {};
    return text;
}

} // namespace albumen
