/*
 * Pins the PC1 cipher in its letter, wide-text and stream forms and the MD5 digests of strings and
 * files. Known vectors fix the exact output, and round trips, key limits and short or empty inputs
 * fix the behaviour around it. Trouble is reported in two ways: a key of unsuitable length gives
 * an empty result, while a stream that ends partway through the stated count throws. The MD5 part
 * compares with published vectors and with the md5sum program.
 */
#include "foundation/crypto/PC1.h"
#include "foundation/crypto/Md5.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace albumen;

namespace {

// Vectors computed by an independent register-level transcription of the published PC1
// code, so the cipher's arithmetic is pinned, not just its symmetry.
struct TextVector {
    const char* plain;
    const char* key;
    // Two letters stand for each plain byte, so "Hello, world" with 12 bytes becomes 24 letters.
    const char* letters;
};

const TextVector textVectors[] = {
    {"Hello, world", "key", "nkkjkhklgdlffeadlmpdaale"},
    {"[common]\r\nversion=3", "0123456789abcdef", "mfifkeaolhlffaggapkceoojkbfdibmapfjnjd"},
    {"a", "z", "in"},
};

// Encryption and decryption share one signature, so either can be passed as fn. The count is
// separate from the data so that tests can state more or fewer bytes than there are; exceptions
// pass through.
QByteArray runStream(void (*fn)(QIODevice&, QIODevice&, qint64, const QByteArray&),
    const QByteArray& data, qint64 count, const QByteArray& key)
{
    QByteArray in = data, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    fn(source, target, count, key);
    return out;
}

} // namespace

TEST(PC1, LetterFormMatchesKnownVectorsAndRoundTrips)
{
    for (const TextVector& v : textVectors) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(PC1Encrypt(v.plain, v.key), QByteArray(v.letters));
        EXPECT_EQ(PC1Decrypt(v.letters, v.key), QByteArray(v.plain));
    }
}

TEST(PC1, LettersStayInRangeAndAreDeterministic)
{
    QByteArray plain;
    // Zero is left out because decryption stops at a zero byte and the round trip would be cut
    // short.
    for (int i = 1; i < 256; ++i)
        plain.append(char(i));
    const QByteArray letters = PC1Encrypt(plain, "sixteen-byte-key");
    ASSERT_EQ(letters.size(), plain.size() * 2);
    for (char c : letters)
        EXPECT_TRUE(c >= 'a' && c <= 'p') << c;
    EXPECT_EQ(PC1Encrypt(plain, "sixteen-byte-key"), letters);
    EXPECT_EQ(PC1Decrypt(letters, "sixteen-byte-key"), plain);

    // The plain byte feeds back into the key: one changed byte changes its cipher byte
    // and scrambles the key stream after it (a few bytes may match by chance).
    QByteArray changed = plain;
    changed[100] = char(changed[100] ^ 1);
    const QByteArray other = PC1Encrypt(changed, "sixteen-byte-key");
    // Plain byte 100 is coded by letters 200 and 201, so the 200 letters before it have to stay
    // equal.
    EXPECT_EQ(other.left(200), letters.left(200));
    EXPECT_NE(other.mid(200, 2), letters.mid(200, 2));
    int differing = 0;
    for (int n = 101; n < plain.size(); ++n)
        differing += other.mid(2 * n, 2) != letters.mid(2 * n, 2);
    // 154 bytes follow the changed one and 154 * 9 / 10 is 138, so at least 139 have to differ;
    // requiring all of them could fail on chance matches.
    EXPECT_GT(differing, (plain.size() - 101) * 9 / 10);
}

TEST(PC1, KeyLengthLimitsAndEmptyTexts)
{
    // Sixteen key bytes are the limit: seventeen give an empty result in both directions, and so
    // does encrypting with no key.
    EXPECT_FALSE(PC1Encrypt("text", "0123456789abcdef").isEmpty());
    EXPECT_TRUE(PC1Encrypt("text", "0123456789abcdefg").isEmpty());
    EXPECT_TRUE(PC1Encrypt("text", "").isEmpty());
    EXPECT_TRUE(PC1Decrypt(PC1Encrypt("text", "k"), "0123456789abcdefg").isEmpty());
    EXPECT_TRUE(PC1Encrypt("", "k").isEmpty());
    EXPECT_TRUE(PC1Decrypt("", "k").isEmpty());
    EXPECT_TRUE(PC1EncryptW(QString(), "k").isEmpty());
    EXPECT_TRUE(PC1DecryptW("", "k").isEmpty());
}

TEST(PC1, DecryptStopsAtZeroByte)
{
    // The explicit length 7 is needed because construction from a plain C string would end at the
    // zero.
    const QByteArray plain("abc\0def", 7);
    EXPECT_EQ(PC1Decrypt(PC1Encrypt(plain, "key"), "key"), QByteArray("abc"));
}

TEST(PC1, WideFormKnownVectorAndRoundTrip)
{
    const QString text = QString::fromUtf8("Grüße Ωμέγα 日本");
    // The text is 25 bytes in UTF-8, which Base64 turns into 36 characters and the letter form
    // into 72 letters.
    const QByteArray letters = PC1EncryptW(text, "Comment-Key");
    EXPECT_EQ(letters,
        QByteArray("fdhkhnbnihdcodgbpediphdfbeaejpnjmncnbedophlmbllfhhbnnomafamodolmjpjkfecp"));
    EXPECT_EQ(PC1DecryptW(letters, "Comment-Key"), text);
    // The inner form is plain Base64 of the UTF-8 bytes.
    EXPECT_EQ(PC1Decrypt(letters, "Comment-Key"), text.toUtf8().toBase64());
}

TEST(PC1, StreamFormKnownVectorsAndRoundTrip)
{
    // The stream form keeps the length: 29 bytes in, 29 bytes out.
    const QByteArray plain("frame drawing data 0123456789");
    // A long key replaces the "abcd" prefill; a short one keeps its tail.
    const QByteArray sealedWithLongKey
        = QByteArray::fromHex("6d1e5c7d8ca001213a8d33f72de7fa909e3406a74dfedf40ebc9fb1b44");
    const QByteArray sealedWithShortKey
        = QByteArray::fromHex("3a08ae32c9d146a6f5f2c6f664c9ac30af3e69998b7647a17190c7651b");
    EXPECT_EQ(runStream(PC1EncryptStream, plain, plain.size(), "my-frame-key"), sealedWithLongKey);
    EXPECT_EQ(runStream(PC1EncryptStream, plain, plain.size(), "ab"), sealedWithShortKey);
    EXPECT_EQ(
        runStream(PC1DecryptStream, sealedWithLongKey, sealedWithLongKey.size(), "my-frame-key"),
        plain);
    EXPECT_EQ(
        runStream(PC1DecryptStream, sealedWithShortKey, sealedWithShortKey.size(), "ab"), plain);

    // A large run crosses the internal block size and still round trips.
    QByteArray big(200000, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 9));
    // 32 bytes is the longest key the stream form takes; the next test shows 33 giving no output.
    const QByteArray key32(32, 'K');
    const QByteArray sealed = runStream(PC1EncryptStream, big, big.size(), key32);
    EXPECT_EQ(runStream(PC1DecryptStream, sealed, sealed.size(), key32), big);
}

TEST(PC1, StreamFormEdges)
{
    EXPECT_TRUE(runStream(PC1DecryptStream, "abc", 0, "key").isEmpty());
    // An already exhausted source yields nothing, but three bytes where five are stated throw, so
    // callers can tell a cut stream from an absent one.
    EXPECT_TRUE(
        runStream(PC1DecryptStream, "", 5, "key").isEmpty()); // at the end: nothing, no throw
    EXPECT_TRUE(runStream(PC1DecryptStream, "abc", 3, QByteArray(33, 'k')).isEmpty());
    EXPECT_THROW(runStream(PC1DecryptStream, "abc", 5, "key"), EPC1StreamError);

    // Only the stated count is consumed.
    QByteArray in("0123456789"), out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    PC1DecryptStream(source, target, 4, "key");
    EXPECT_EQ(out.size(), 4);
    EXPECT_EQ(source.pos(), 4);
}

TEST(Md5, Rfc1321Vectors)
{
    // The 62-character text leaves no room for MD5's padding in its 64-byte block and the
    // 80-character one spans two, so both take a second block.
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors)
        EXPECT_EQ(StrMD5Hex(text), QString::fromLatin1(digest)) << text;
}

TEST(Md5, FileDigestEqualsMd5sum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("photo ä.bin"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized); // crosses the read block size
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 2654435761u) >> 24);
    file.write(data);
    // Closing flushes the buffered data; md5sum could otherwise read an incomplete file.
    file.close();

    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {name});
    ASSERT_TRUE(md5sum.waitForFinished());
    // md5sum prints the 32 hex digits first, followed by the name.
    const QString expected = QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
    EXPECT_EQ(FileMD5Hex(name), expected);
    EXPECT_THROW(FileMD5Hex(dir.filePath(QStringLiteral("missing"))), EFileOpenError);
}
