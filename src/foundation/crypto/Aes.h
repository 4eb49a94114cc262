#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace albumen {

// Password-based, authenticated stream encryption. Stored layout of one stream:
//   salt (8, 12 or 16 bytes) | 2-byte password verifier | data, AES in counter mode |
//   10-byte HMAC-SHA1 code of the encrypted data
// Keys come from the password by PBKDF2-HMAC-SHA1 with 1000 iterations. The stored form
// carries no length or key size: readers are given both the stored length and the
// password, whose length decides the key size unless the caller fixes it.

// Key size: 1 = 128, 2 = 192, 3 = 256 bits; anything else picks it from the password.
enum : int { AesModeFromPassword = 0, AesMode128 = 1, AesMode192 = 2, AesMode256 = 3 };

constexpr int AesDefaultChunkSize = 262144;
constexpr int AesMaxPasswordLength = 128;
constexpr int AesVerifierLength = 2;
constexpr int AesMacLength = 10;

class TCrypt {
public:
    TCrypt(const QByteArray& password, int chunkSize, int mode);
    virtual ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    int Mode() const { return m_mode; }
    int KeyLength() const { return 8 * m_mode + 8; }
    int SaltLength() const { return 4 * m_mode + 4; }
    int ChunkSize() const { return m_chunkSize; }
    const QByteArray& Password() const { return m_password; }

    // Mode for a password of the given length (after cutting it to 128 characters).
    static int ModeForPasswordLength(int length);

protected:
    // Derives the AES key, the HMAC key and the verifier from the password and the salt;
    // resets the counter and starts the authentication code.
    QByteArray InitKeys(const QByteArray& salt);
    // Counter-mode encryption in place, then authentication of the encrypted bytes.
    void EncryptData(char* data, qint64 length);
    // Authentication of the stored bytes, then decryption in place.
    void DecryptData(char* data, qint64 length);
    // The first 10 bytes of the code over everything authenticated so far.
    QByteArray FinishMac();

    QByteArray m_buffer; // one reusable chunk

private:
    void applyKeyStream(char* data, qint64 length);

    struct State;
    int m_mode;
    int m_chunkSize;
    QByteArray m_password;
    std::unique_ptr<State> m_state;
};

class TEncryption : public TCrypt {
public:
    TEncryption(const QByteArray& password, int chunkSize = AesDefaultChunkSize,
        int mode = AesModeFromPassword);

    // Encrypts the source from its current position to its end and appends the stored
    // layout to the target. False when a read or write failed (the output is incomplete).
    bool EncryptStream(QIODevice& source, QIODevice& target);

    // Reads a stored layout of `storedLength` bytes at the source's position. Without a
    // target only password and code are checked. The plain data is written before the
    // code is compared: callers that need integrity must test the result.
    bool DecryptStream(QIODevice& source, QIODevice* target, qint64 storedLength);

    bool WriteHeader(QIODevice& target);
    bool WriteMac(QIODevice& target);
    bool ReadHeader(QIODevice& source);
    bool CheckMac(QIODevice& source);

protected:
    // Unpredictable salt of SaltLength() bytes; a seam for tests that need a fixed one.
    virtual QByteArray NewSalt();
};

bool EncryptStream(QIODevice& source, QIODevice& target, const QByteArray& password);
bool DecryptStream(
    QIODevice& source, QIODevice& target, qint64 storedLength, const QByteArray& password);
// The whole file decrypted; empty for a wrong password, a failed code check, or a file
// that cannot be read or is too short to hold the layout.
QByteArray DecryptFileToString(const QString& fileName, const QByteArray& password);

} // namespace albumen
