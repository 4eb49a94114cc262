/*
 * Saves byte maps as MASK records, loads them back, and feeds the loader damaged records that have
 * to end in EReadError. A record is a 19-byte little-endian header (tag, size, the fixed 256,
 * width, height, the fixed 1); for a map with pixels a 4-byte packed length and a bzip2 stream
 * follow. Most tests work in memory through a QBuffer and patch or read bytes at fixed offsets, so
 * a change of layout breaks those offsets too.
 */
#include "foundation/files/Mask32.h"

#include "ContainerTestSupport.h"
#include "HeapWatch.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

using namespace albumen;

namespace {

// The record of `map` with the header's width and height replaced.
QByteArray recordClaiming(const TMask32& map, qint32 width, qint32 height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    map.SaveToStream(buffer);
    // Width is at offset 10 and height at 14. Size field and packed data stay as saved, so the
    // record is sound except for its claim; even an empty map's 19 bytes reach this far.
    qToLittleEndian(width, bytes.data() + 10);
    qToLittleEndian(height, bytes.data() + 14);
    return bytes;
}

} // namespace

// A damaged record may claim a map of 16384 x 16384 (256 MiB): the packed data is decoded
// first and memory is taken only for what it gives.
TEST(Mask32, HugeClaimsCostOnlyWhatTheDataDecodesTo)
{
    QByteArray tiny("MASK", 4);
    // Size 5 is the 4-byte packed length plus the single packed byte, and 00 01 is the fixed 256.
    // The sizes agree with each other, so nothing but the packed data itself gives the record
    // away.
    tiny += QByteArray("\x05\0\0\0\0\x01", 6);
    tiny += QByteArray("\0\x40\0\0\0\x40\0\0\x01", 9); // 16384 x 16384, then 1
    tiny += QByteArray("\x01\0\0\0B", 5); // one byte of "packed data"
    ASSERT_EQ(tiny.size(), 24);
    const struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"24-byte record", tiny},
        {"a real stream of 1000 bytes", recordClaiming(TMask32(1000, 1), 16384, 16384)},
        {"a real stream of 1000 bytes, claiming one more",
            recordClaiming(TMask32(1000, 1), 1001, 1)},
        {"a real stream of 1000 bytes, claiming one less",
            recordClaiming(TMask32(1000, 1), 999, 1)},
    };
    for (const Case& c : cases) {
        // The cases are const and QBuffer needs an array it may change; the copy has to outlive
        // the buffer, which only points to it.
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TMask32 map(3, 3);
        std::size_t largest = 0;
        {
            const test::HeapWatch heap;
            try {
                map.LoadFromStream(buffer);
                ADD_FAILURE() << c.what << ": loaded";
            } catch (const EReadError& e) {
                EXPECT_NE(std::string(e.what()).find("MASK"), std::string::npos) << e.what();
            }
            // Read while the watch still exists, and kept outside its block for the check below.
            largest = heap.largest();
        }
        // The bzip2 decoder's own state for its largest blocks (3.6 MB) is the most any
        // record costs; a watch that sees malloc as well (the sanitizer build's) counts it.
        EXPECT_LE(largest, std::size_t(3600000)) << c.what;
        EXPECT_EQ(map.width(), 3) << c.what; // a refused record leaves the map alone
    }

    // A large map that is really there still loads.
    TMask32 large(3000, 700);
    for (int y = 0; y < 700; ++y)
        large.setValue(y % 3000, y, std::uint8_t(y));
    // The true width and height are written over themselves, so this is the record exactly as
    // saved.
    QByteArray bytes = recordClaiming(large, 3000, 700);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TMask32 back;
    back.LoadFromStream(buffer);
    EXPECT_TRUE(static_cast<const ByteMap&>(back) == static_cast<const ByteMap&>(large));
}

TEST(Mask32, EmptyAndOnePixelRecords)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    TMask32 empty;
    empty.SaveToStream(buffer);
    // An empty map is the header alone, with size 0 and not even a packed length.
    ASSERT_EQ(bytes.size(), 19);
    EXPECT_EQ(bytes.left(4), QByteArray("MASK"));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray(4, '\0'));

    TMask32 one(1, 1);
    one.setValue(0, 0, 255);
    buffer.seek(19);
    one.SaveToStream(buffer);
    const qint32 size = qFromLittleEndian<qint32>(bytes.constData() + 19 + 4);
    const qint32 packed = qFromLittleEndian<qint32>(bytes.constData() + 19 + 19);
    // The size field counts what follows the header: the packed length's own 4 bytes and the
    // packed data.
    EXPECT_EQ(size, 4 + packed);
    EXPECT_EQ(bytes.size(), 19 + 19 + 4 + packed);
    EXPECT_EQ(buffer.pos(), bytes.size()); // the stream stands right after the record

    buffer.seek(0);
    TMask32 back(5, 5);
    back.LoadFromStream(buffer);
    // The empty record replaces the 5 x 5 map, and the load stops at byte 19, where the next one
    // starts.
    EXPECT_TRUE(back.empty());
    back.LoadFromStream(buffer);
    ASSERT_EQ(back.width(), 1);
    EXPECT_EQ(back.value(0, 0), 255);
}

TEST(Mask32, FileRoundTripReadByPythonBz2)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.mask"));
    TMask32 map(300, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 300; ++x)
            map.setValue(x, y, std::uint8_t((x * y) & 0xFF));
    map.SaveToFile(path);
    TMask32 back;
    back.LoadFromFile(path);
    EXPECT_TRUE(static_cast<const ByteMap&>(back) == static_cast<const ByteMap&>(map));

    QString error;
    const QByteArray out = albumen::test::runPython(
        QStringLiteral("import struct,sys,bz2\nd=open(sys.argv[1],'rb').read()\n"
                       "tag,size,fixed,w,h,one=struct.unpack_from('<4sihiib',d,0)\n(n,)=struct."
                       "unpack_from('<i',d,19)\n"
                       "m=bz2.decompress(d[23:23+n])\nprint(tag.decode(),size==len(d)-19,fixed,w,h,"
                       "one,len(m),m[6*300+299],d[23:27].decode())"),
        {path}, &error);
    // Only a missing interpreter skips the test; after another error the comparison below fails
    // and shows its text.
    if (out.isNull() && error == QLatin1String("python3 missing"))
        GTEST_SKIP() << "python3 missing";
    // The last pixel, x 299 and y 6, is 1794 & 0xFF = 2, found at 6 * 300 + 299: rows are stored
    // without padding.
    EXPECT_EQ(QString::fromLatin1(out).trimmed(),
        QStringLiteral("MASK True 256 300 7 1 2100 %1 BZh9").arg((299 * 6) & 0xFF))
        << error.toStdString();
}

TEST(Mask32, DamagedRecordsAreRefused)
{
    TMask32 map(20, 20);
    map.clear(9);
    QByteArray good;
    {
        QBuffer b(&good);
        b.open(QIODevice::WriteOnly);
        map.SaveToStream(b);
    }
    QByteArray otherFixed = good;
    otherFixed[8] = 7; // the fixed 256 and 1 are not looked at
    otherFixed[18] = 0;
    QByteArray wrongTag = good;
    wrongTag[0] = 'X';
    QByteArray badPacked = good;
    // The bzip2 stream starts at 23, so this hits its first block's header and leaves the lengths
    // true.
    for (int i = 30; i < 40; ++i)
        badPacked[i] = char(badPacked[i] ^ 0x33);
    QByteArray hugeSize = good;
    // These four bytes are the width, now 0x7FFFFFFF; the record's size field at offset 4 is
    // unchanged.
    hugeSize[10] = char(0xFF);
    hugeSize[11] = char(0xFF);
    hugeSize[12] = char(0xFF);
    hugeSize[13] = char(0x7F);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        // Null where any EReadError will do; not looked at when ok is true.
        const char* message;
    };
    const Case cases[] = {
        {"other fixed fields", otherFixed, true, ""},
        {"wrong tag", wrongTag, false, "Invalid MASK detected"},
        {"truncated", good.left(good.size() - 5), false, "Stream read error"},
        {"damaged bzip2", badPacked, false, nullptr},
        {"huge size", hugeSize, false, "Invalid MASK detected"},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        TMask32 back;
        if (c.ok) {
            back.LoadFromStream(b);
            EXPECT_EQ(back.value(19, 19), 9) << c.what;
            continue;
        }
        try {
            back.LoadFromStream(b);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const EReadError& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
    }
}
