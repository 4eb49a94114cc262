/*
 * Enciphers and deciphers bytes with a key stream that depends on the key, the position and the
 * plain bytes already handled. The public functions check the key length, build one cipher object
 * and push the data through it from first byte to last; a byte cannot be deciphered without those
 * before it. The text functions turn cipher bytes into letters, and the stream functions move raw
 * bytes between devices in blocks.
 */
#include "foundation/crypto/PC1.h"

#include <QIODevice>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace albumen {

namespace {

// The cipher state. Each call starts from the key afresh, so a state per call gives the
// same results as one shared state and keeps concurrent callers apart.
class PC1Cipher {
public:
    // The key overwrites the start of the prefill, so a short key keeps its tail: key "xy" over
    // "abcd" gives "xycd" followed by zero bytes. The copy has no bounds check of its own; callers
    // must pass a key that textKeyFits or streamKeyFits accepted for the chosen size.
    PC1Cipher(const QByteArray& key, int keyBytes, const char* prefill) : m_keyBytes(keyBytes)
    {
        m_key.fill(0);
        if (prefill)
            std::memcpy(m_key.data(), prefill, std::strlen(prefill));
        std::memcpy(m_key.data(), key.constData(), size_t(key.size()));
    }

    // Key-stream byte for the next data byte.
    uint8_t nextKeyByte()
    {
        const int words = m_keyBytes / 2;
        m_x[0] = uint16_t(m_key[0] * 256 + m_key[1]);
        uint16_t inter = step();
        for (int n = 1; n < words; ++n) {
            // step() has already replaced m_x[n - 1], so each key word is chained to the mixed
            // value of the one before it. Filling all words first and stepping afterwards would
            // give another key stream.
            m_x[n] = uint16_t(m_x[n - 1] ^ (m_key[2 * n] * 256 + m_key[2 * n + 1]));
            inter ^= step();
        }
        // Only the index starts again for the next byte; m_si and m_x2 carry over, which makes the
        // stream depend on the position.
        m_i = 0;
        // Folds 16 bits into 8: 0x12F0 gives 0x12 ^ 0xF0 = 0xE2.
        return uint8_t((inter >> 8) ^ (inter & 0xFF));
    }

    // The plain byte feeds back into the key.
    void feedBack(uint8_t plain)
    {
        for (int j = 0; j < m_keyBytes; ++j)
            m_key[j] ^= plain;
    }

    uint8_t encipher(uint8_t plain)
    {
        // The key-stream byte must be drawn before the plain byte changes the key, because
        // decipher() can only do it in that order.
        const uint8_t k = nextKeyByte();
        feedBack(plain);
        return plain ^ k;
    }

    uint8_t decipher(uint8_t cipher)
    {
        const uint8_t plain = cipher ^ nextKeyByte();
        feedBack(plain);
        return plain;
    }

private:
    uint16_t step()
    {
        const uint16_t a = m_x[m_i];
        const uint16_t d = uint16_t(m_x2 + m_i);
        const uint16_t s = m_si;
        // The old m_si was saved in s because the next line still needs it. The unsigned factors
        // keep the products in 32 bits without signed overflow, and the casts keep the low 16
        // bits.
        m_si = uint16_t(346u * a);
        m_x2 = uint16_t(346u * a + 20021u * d + s);
        m_x[m_i] = uint16_t(20021u * a + 1u);
        const uint16_t r = m_x[m_i] ^ m_x2;
        ++m_i;
        return r;
    }

    std::array<uint8_t, 32> m_key{};
    std::array<uint16_t, 16> m_x{};
    uint16_t m_si = 0;
    uint16_t m_x2 = 0;
    int m_i = 0;
    int m_keyBytes;
};

bool textKeyFits(const QByteArray& key)
{
    return key.size() >= 1 && key.size() <= 16;
}
bool streamKeyFits(const QByteArray& key)
{
    return key.size() >= 1 && key.size() <= 32;
}

constexpr qint64 StreamBlock = 65536;

template <typename Transform>
void transformStream(QIODevice& source, QIODevice& target, qint64 count, Transform transform)
{
    if (count <= 0 || source.atEnd())
        return;
    QByteArray buffer;
    qint64 left = count;
    while (left > 0) {
        // The cipher state runs on from block to block, so the block size does not affect the
        // result. A count of 70000 is handled as 65536 and then 4464 bytes; if the second read
        // falls short, the first block is already in the target.
        const qint64 want = std::min(left, StreamBlock);
        buffer.resize(want);
        const qint64 got = source.read(buffer.data(), want);
        if (got != want)
            throw EPC1StreamError("Stream read error");
        auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
        for (qint64 n = 0; n < got; ++n)
            bytes[n] = transform(bytes[n]);
        if (target.write(buffer) != got)
            throw EPC1StreamError("Stream write error");
        left -= got;
    }
}

} // namespace

QByteArray PC1Encrypt(const QByteArray& plain, const QByteArray& key)
{
    if (plain.isEmpty() || !textKeyFits(key))
        return {};
    PC1Cipher cipher(key, 16, nullptr);
    QByteArray letters(plain.size() * 2, Qt::Uninitialized);
    for (qsizetype n = 0; n < plain.size(); ++n) {
        const uint8_t c = cipher.encipher(uint8_t(plain[n]));
        // High half first: 0x3F becomes "dp", and PC1Decrypt gets it back as 3 * 16 + 15.
        letters[2 * n] = char('a' + (c >> 4));
        letters[2 * n + 1] = char('a' + (c & 15));
    }
    return letters;
}

QByteArray PC1Decrypt(const QByteArray& letters, const QByteArray& key)
{
    if (letters.isEmpty() || !textKeyFits(key))
        return {};
    PC1Cipher cipher(key, 16, nullptr);
    QByteArray plain;
    plain.reserve(letters.size() / 2 + 1);
    for (qsizetype n = 0; n < letters.size(); n += 2) {
        // Letters are converted arithmetically, as they always were; an odd last letter
        // pairs with a zero byte. Only texts made by PC1Encrypt are meaningful here.
        const int high = uint8_t(letters[n]);
        const int low = n + 1 < letters.size() ? uint8_t(letters[n + 1]) : 0;
        const uint8_t c = uint8_t((high - 'a') * 16 + (low - 'a'));
        const uint8_t p = cipher.decipher(c);
        // Plain data that itself contains a zero byte therefore comes back cut off at that byte.
        if (p == 0)
            break;
        plain.append(char(p));
    }
    return plain;
}

QByteArray PC1EncryptW(const QString& text, const QByteArray& key)
{
    if (text.isEmpty())
        return {};
    // Base64 text holds no zero bytes, so PC1Decrypt does not stop early, even when the text
    // contains a null character.
    return PC1Encrypt(text.toUtf8().toBase64(), key);
}

QString PC1DecryptW(const QByteArray& letters, const QByteArray& key)
{
    // Qt's decoder skips characters outside the Base64 alphabet, as the stored form needs.
    return QString::fromUtf8(QByteArray::fromBase64(PC1Decrypt(letters, key)));
}

void PC1DecryptStream(QIODevice& source, QIODevice& target, qint64 count, const QByteArray& key)
{
    if (!streamKeyFits(key))
        return;
    // PC1EncryptStream must use the same prefill and size, since both are part of the effective
    // key.
    PC1Cipher cipher(key, 32, "abcd");
    transformStream(source, target, count, [&](uint8_t c) { return cipher.decipher(c); });
}

void PC1EncryptStream(QIODevice& source, QIODevice& target, qint64 count, const QByteArray& key)
{
    if (!streamKeyFits(key))
        return;
    PC1Cipher cipher(key, 32, "abcd");
    transformStream(source, target, count, [&](uint8_t p) { return cipher.encipher(p); });
}

} // namespace albumen
