/*
 * Checks the salted stream encryption in memory, on files and against a separate Python program.
 * The helpers encrypt and decrypt whole byte arrays through buffers; a subclass with a fixed salt
 * makes two runs comparable. The sizes and changed bytes rest on one layout: salt, two verifier
 * bytes, data as long as the plain text, and ten code bytes at the end. The verifier stops a wrong
 * password early, while damage to the data is noticed at the end, so plain bytes may already have
 * been written when decryption fails.
 */
#include "foundation/crypto/Aes.h"

#include "FileTestHelpers.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

QByteArray encrypt(const QByteArray& plain, const QByteArray& password,
    int chunkSize = AesDefaultChunkSize, int mode = AesModeFromPassword)
{
    QByteArray in = plain, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    TEncryption encryption(password, chunkSize, mode);
    EXPECT_TRUE(encryption.EncryptStream(source, target));
    return out;
}

// The two results are kept apart because a failed decryption can still leave plain bytes behind.
struct Decrypted {
    bool ok;
    QByteArray plain;
};

// No mode is passed, so decryption has to derive it from the password length just as encryption
// does by default.
Decrypted decrypt(
    const QByteArray& stored, const QByteArray& password, int chunkSize = AesDefaultChunkSize)
{
    QByteArray in = stored, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    TEncryption encryption(password, chunkSize);
    const bool ok = encryption.DecryptStream(source, &target, in.size());
    return {ok, out};
}

QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // Adding i >> 8 keeps the data from repeating every 256 bytes: index 0 gives 0 and index 256
    // gives 1. A misplaced stretch therefore shows up in a comparison.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131u + (i >> 8)) & 0xFF);
    return data;
}

// Fixed salt, so the layout of two runs can be compared byte for byte.
class FixedSaltEncryption : public TEncryption {
public:
    using TEncryption::TEncryption;

protected:
    // SaltLength fits the salt to the mode in use; the constant bytes take the randomness out of
    // the result.
    QByteArray NewSalt() override { return QByteArray(SaltLength(), '\x5a'); }
};

QByteArray encryptWithFixedSalt(const QByteArray& plain, const QByteArray& password, int chunkSize)
{
    QByteArray in = plain, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    FixedSaltEncryption encryption(password, chunkSize);
    EXPECT_TRUE(encryption.EncryptStream(source, target));
    return out;
}

QString referenceScript()
{
    return albumen::test::sourceDir() + QStringLiteral("/tests/foundation/crypto/aes_reference.py");
}

// The password travels as hex so that any byte survives the command line. The answer is the
// script's exit code, or -1 when it does not start, crashes or takes longer than 60 seconds.
int runReference(const QString& action, const QByteArray& password, int mode, const QString& in,
    const QString& out)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {referenceScript(), action, QString::fromLatin1(password.toHex()), QString::number(mode),
            in, out});
    if (!python.waitForFinished(60000))
        return -1;
    if (python.exitStatus() != QProcess::NormalExit)
        return -1;
    return python.exitCode();
}

bool referenceAvailable()
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import cryptography")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
}

} // namespace

TEST(Aes, EmptySourceGivesTwentyBytesAndDecrypts)
{
    const QByteArray stored = encrypt({}, "short");
    // Twenty bytes are 8 of salt, 2 of verifier and 10 of code.
    EXPECT_EQ(stored.size(), 20);
    const Decrypted d = decrypt(stored, "short");
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(d.plain.isEmpty());
}

TEST(Aes, ModeFollowsPasswordLength)
{
    // Modes change at 32 and 48 characters, so the table tests both sides of each limit; beyond
    // 128 the password is cut.
    const std::pair<int, int> cases[]
        = {{0, 1}, {31, 1}, {32, 2}, {47, 2}, {48, 3}, {128, 3}, {200, 3}};
    for (const auto& [length, mode] : cases) {
        TCrypt crypt(QByteArray(length, 'p'), 16, AesModeFromPassword);
        EXPECT_EQ(crypt.Mode(), mode) << length;
        EXPECT_EQ(crypt.Password().size(), std::min(length, 128));
        // The salt takes 4 * mode + 4 bytes and verifier plus code take 12, so one plain byte
        // becomes 21, 25 or 29 bytes in modes 1 to 3.
        EXPECT_EQ(encrypt("x", QByteArray(length, 'p')).size(), 1 + 4 * mode + 4 + 12) << length;
    }
    // A caller's explicit mode wins over the password length.
    EXPECT_EQ(TCrypt("short", 16, AesMode256).Mode(), 3);
    // Characters beyond 128 do not take part in the key.
    const QByteArray stored = encrypt("data", QByteArray(128, 'p') + "tail");
    EXPECT_TRUE(decrypt(stored, QByteArray(128, 'p') + "other").ok);
}

TEST(Aes, FreshSaltEachTimeAndRoundTripsAcrossChunkSizes)
{
    const QByteArray plain = pattern(3 * 65536); // an exact multiple of the chunk below
    const QByteArray a = encrypt(plain, "pass", 65536);
    const QByteArray b = encrypt(plain, "pass", 65536);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), plain.size() + 20);
    // A chunk of 7 does not line up with the 16-byte AES block, so the key stream has to carry on
    // in mid-block between chunks.
    for (int chunk : {16, 7, 65536, AesDefaultChunkSize}) {
        const Decrypted d = decrypt(a, "pass", chunk);
        EXPECT_TRUE(d.ok) << chunk;
        EXPECT_EQ(d.plain, plain) << chunk;
    }
    EXPECT_EQ(decrypt(b, "pass").plain, plain);
}

TEST(Aes, LayoutDoesNotDependOnChunkSize)
{
    for (int size : {0, 1, 16, 17, 1000, 70000}) {
        const QByteArray plain = pattern(size);
        const QByteArray small = encryptWithFixedSalt(plain, "pass", 16);
        EXPECT_EQ(small, encryptWithFixedSalt(plain, "pass", AesDefaultChunkSize)) << size;
        EXPECT_EQ(small, encryptWithFixedSalt(plain, "pass", 5)) << size;
    }
}

TEST(Aes, WrongPasswordTamperingAndTruncationFail)
{
    const QByteArray plain = pattern(1000);
    const QByteArray stored = encrypt(plain, "secret");

    const Decrypted wrong = decrypt(stored, "Secret");
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.plain.isEmpty()); // stopped by the verifier before any data

    // One changed data byte changes one plain byte and fails the code.
    QByteArray tampered = stored;
    // Salt and verifier take the first 10 bytes for this short password, so this is plain byte
    // 500. The cipher combines data with a key stream, which is why flipping one bit leaves the
    // neighbours intact.
    tampered[8 + 2 + 500] = char(tampered[8 + 2 + 500] ^ 0x40);
    const Decrypted t = decrypt(tampered, "secret");
    EXPECT_FALSE(t.ok);
    // The whole text was delivered although ok is false, so callers must discard the output after
    // a failure.
    ASSERT_EQ(t.plain.size(), plain.size());
    EXPECT_EQ(t.plain[500], char(plain[500] ^ 0x40));
    EXPECT_EQ(t.plain.left(500), plain.left(500));
    EXPECT_EQ(t.plain.mid(501), plain.mid(501));

    QByteArray badMac = stored;
    badMac[badMac.size() - 1] = char(badMac[badMac.size() - 1] ^ 1);
    EXPECT_FALSE(decrypt(badMac, "secret").ok);

    // Truncated input and stated lengths too short for salt, verifier and code.
    QByteArray in = stored.left(600), out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    // 600 of 1020 stored bytes are present while the full length is stated, so the stream runs
    // dry. Below, 19 is one less than the smallest valid length.
    EXPECT_FALSE(TEncryption("secret").DecryptStream(source, &target, stored.size()));
    for (int length : {0, 19}) {
        QByteArray shortIn = stored.left(length);
        QBuffer s(&shortIn);
        s.open(QIODevice::ReadOnly);
        EXPECT_FALSE(TEncryption("secret").DecryptStream(s, nullptr, length)) << length;
    }
}

TEST(Aes, DecryptReadsExactlyItsLengthFromTheMiddleOfAStream)
{
    const QByteArray stored = encrypt("payload", "pw");
    QByteArray in = QByteArray("HEAD") + stored + QByteArray("TAIL"), out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    // Decryption starts at the current position, here behind HEAD, and must stop before TAIL: 4 +
    // 27 puts the source at 31.
    source.seek(4);
    EXPECT_TRUE(DecryptStream(source, target, stored.size(), "pw"));
    EXPECT_EQ(out, QByteArray("payload"));
    EXPECT_EQ(source.pos(), 4 + stored.size());

    // Without a target only password and code are checked.
    source.seek(4);
    EXPECT_TRUE(TEncryption("pw").DecryptStream(source, nullptr, stored.size()));
}

TEST(Aes, DecryptFileToStringRefusesDamagedFiles)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("license.dat"));
    QByteArray plain = "[license]\r\ntitle=Albumen\r\n";
    QByteArray in = plain, stored;
    QBuffer source(&in), target(&stored);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    ASSERT_TRUE(EncryptStream(source, target, "edition-key"));
    writeFile(name, stored);
    EXPECT_EQ(DecryptFileToString(name, "edition-key"), plain);
    EXPECT_TRUE(DecryptFileToString(name, "other-key").isEmpty());
    EXPECT_TRUE(
        DecryptFileToString(dir.filePath(QStringLiteral("missing")), "edition-key").isEmpty());

    // Byte 12 is the third data byte behind 8 of salt and 2 of verifier. Unlike the stream call,
    // this function returns nothing of the damaged text.
    stored[12] = char(stored[12] ^ 1);
    writeFile(name, stored);
    EXPECT_TRUE(DecryptFileToString(name, "edition-key").isEmpty());
    writeFile(name, {});
    EXPECT_TRUE(DecryptFileToString(name, "edition-key").isEmpty());
}

TEST(Aes, InteroperatesWithIndependentReference)
{
    if (!referenceAvailable())
        GTEST_SKIP() << "/usr/bin/python3 with python3-cryptography is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray plain = pattern(40000 + 3);
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    writeFile(plainFile, plain);

    // Lengths 16, 40 and 60 fall into modes 1, 2 and 3, which is why mode - 1 picks the password.
    const QByteArray passwords[] = {"edition-password", QByteArray(40, 'm'), QByteArray(60, 'l')};
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        const QByteArray& password = passwords[mode - 1];

        // Ours, read by the reference.
        const QString ours = dir.filePath(QStringLiteral("ours%1").arg(mode));
        writeFile(ours, encrypt(plain, password, 4096));
        const QString back = dir.filePath(QStringLiteral("back%1").arg(mode));
        EXPECT_EQ(runReference(QStringLiteral("decrypt"), password, mode, ours, back), 0);
        EXPECT_EQ(readFile(back), plain);

        // The reference's, read by us.
        const QString theirs = dir.filePath(QStringLiteral("theirs%1").arg(mode));
        ASSERT_EQ(runReference(QStringLiteral("encrypt"), password, mode, plainFile, theirs), 0);
        const QByteArray stored = readFile(theirs);
        const Decrypted d = decrypt(stored, password);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.plain, plain);

        // One tampered byte fails on both sides.
        QByteArray tampered = stored;
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x10);
        EXPECT_FALSE(decrypt(tampered, password).ok);
        writeFile(theirs, tampered);
        // Exit code 3 is the script's answer to a failed check, distinct from -1 for a run that
        // broke down.
        EXPECT_EQ(runReference(QStringLiteral("decrypt"), password, mode, theirs, back), 3);
    }
}
