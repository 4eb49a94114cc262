/*
 * Checks the chunk format: nested chunks with id and size, numbers, texts and image blobs, mostly
 * written and read back through one TChunkMgr over a memory buffer. Writer and reader share the
 * buffer's position, so tests seek or search before they change from one to the other. Finding a
 * chunk or reading its header fills Header and leaves the stream at the payload, from which the
 * read calls continue. Crafted lengths and picture headers have to end in EReadError and not in
 * large allocations or long decoding.
 */
#include "foundation/files/ChunkMgr.h"

#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ImageCodec.h"

#include "ContainerTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <ctime>

using namespace albumen;

namespace {

struct Memory {
    // The order of the members matters: buffer points to bytes and chunks refers to buffer, and
    // members are built from the top down.
    QByteArray bytes;
    QBuffer buffer{&bytes};
    TChunkMgr chunks{buffer};
    Memory() { buffer.open(QIODevice::ReadWrite); }
    explicit Memory(const QByteArray& data) : bytes(data) { buffer.open(QIODevice::ReadWrite); }
};

// BeginChunk puts the start on a stack and the header goes out before the size is known. After the
// payload, PopPosition takes the start back and EndChunk fills in the size. The stack is what lets
// payload call writeChunk again for nested chunks.
void writeChunk(TChunkMgr& chunks, const char* id, const std::function<void()>& payload)
{
    chunks.BeginChunk();
    TChunkHeader header;
    TChunkMgr::CopyId(header.Id, 4, id);
    chunks.WriteChunkHeader(header);
    payload();
    chunks.EndChunk(chunks.PopPosition(), header);
}

// Four bytes of id, four of integer and two of small integer make 10, which is where the first
// chunk starts and why the tests seek to 10.
void writeFileHeader(TChunkMgr& chunks, const char* id)
{
    chunks.WriteBuffer(id, 4);
    chunks.WriteInteger(0);
    chunks.WriteSmallInt(1);
}

Bitmap32 gradient(int w, int h)
{
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        Color32* row = b.scanLine(y);
        // Alpha changes fast from column to column, while red and green rise by one per pixel,
        // gentle enough for the JPEG tolerance below. Blue stays at 0x40.
        for (int x = 0; x < w; ++x)
            row[x] = Color32((quint32((x * 37 + y) & 0xFF) << 24) | (quint32(x & 0xFF) << 16)
                | (quint32(y & 0xFF) << 8) | 0x40);
    }
    return b;
}

} // namespace

TEST(ChunkMgr, NestedSizesAndWritingContinuesAfterChunk)
{
    Memory m;
    writeFileHeader(m.chunks, "TEST");
    writeChunk(m.chunks, "OUTR", [&] {
        writeChunk(m.chunks, "INNA", [&] { m.chunks.WriteInteger(7); }); // 4 bytes
        writeChunk(m.chunks, "INNB", [&] { m.chunks.WriteText("hello"); }); // 9 bytes
    });
    const qint64 chunkEnd = m.buffer.pos();
    // 10 for the file header, 8 for OUTR, 16 for the two inner headers, then 4 for the integer and
    // 4 + 5 for the text: 47.
    EXPECT_EQ(chunkEnd, 10 + 8 + 16 + 4 + 9);

    // Inner ids are not found by the top-level search; a short id matches as a prefix.
    EXPECT_FALSE(m.chunks.FindChunk("INNA"));
    EXPECT_TRUE(m.chunks.FindChunk("OU"));

    m.buffer.seek(chunkEnd);
    m.chunks.WriteDouble(2.5);
    ASSERT_TRUE(m.chunks.FindChunk("OUTR"));
    EXPECT_EQ(m.chunks.Header.Size, 16 + 4 + 9);
    // A found chunk leaves the stream at its payload, so the next header read is the first inner
    // chunk. Reading each payload fully leads to the next header without SkipChunk.
    ASSERT_TRUE(m.chunks.ReadChunkHeader());
    EXPECT_TRUE(TChunkMgr::SameId(m.chunks.Header.Id, "INNA"));
    EXPECT_EQ(m.chunks.Header.Size, 4);
    EXPECT_EQ(m.chunks.ReadInteger(), 7);
    ASSERT_TRUE(m.chunks.ReadChunkHeader());
    EXPECT_EQ(m.chunks.ReadText(), QByteArray("hello"));
    EXPECT_EQ(m.chunks.ReadDouble(), 2.5);
    EXPECT_EQ(m.buffer.pos(), m.bytes.size());
}

TEST(ChunkMgr, EndOfDataAtTheLastChunk)
{
    Memory m;
    writeFileHeader(m.chunks, "TEST");
    writeChunk(m.chunks, "DATA", [&] { m.chunks.WriteInteger(1); });
    writeChunk(m.chunks, "LAST", [] {});

    m.buffer.seek(10);
    ASSERT_TRUE(m.chunks.ReadChunkHeader());
    ASSERT_TRUE(m.chunks.SkipChunk());
    // A final chunk with an empty payload is still found.
    ASSERT_TRUE(m.chunks.ReadChunkHeader());
    EXPECT_TRUE(TChunkMgr::SameId(m.chunks.Header.Id, "LAST"));
    EXPECT_EQ(m.chunks.Header.Size, 0);
    EXPECT_FALSE(m.chunks.ReadChunkHeader());
    // FindChunk starts from the front again, so it works even though the stream is at its end.
    EXPECT_TRUE(m.chunks.FindChunk("LAST"));

    // Skipping the last chunk answers false and stays put.
    Memory one;
    writeFileHeader(one.chunks, "TEST");
    writeChunk(one.chunks, "ONLY", [&] { one.chunks.WriteInteger(5); });
    one.buffer.seek(10);
    ASSERT_TRUE(one.chunks.ReadChunkHeader());
    const qint64 at = one.buffer.pos();
    EXPECT_FALSE(one.chunks.SkipChunk());
    EXPECT_EQ(one.buffer.pos(), at);

    Memory tiny(QByteArray("SHORT"));
    EXPECT_FALSE(tiny.chunks.FindChunk("DATA"));
}

TEST(ChunkMgr, TextsEmptyAndScrambled)
{
    Memory m;
    m.chunks.WriteText({});
    m.chunks.WriteWideText({});
    EXPECT_EQ(m.bytes, QByteArray(8, '\0'));
    m.chunks.WriteText("Secret id", true);
    // Written twice so that one copy can be read unscrambled and the other raw. Scrambling keeps
    // the length and, as the first byte shows, combines with ScrambleByte by XOR.
    m.chunks.WriteText("Secret id", true);
    m.chunks.WriteWideText(QStringLiteral("Grüße ✓"));
    m.buffer.seek(0);
    EXPECT_TRUE(m.chunks.ReadText().isEmpty());
    EXPECT_TRUE(m.chunks.ReadWideText().isEmpty());
    EXPECT_EQ(m.chunks.ReadText(true), QByteArray("Secret id"));
    const QByteArray scrambled = m.chunks.ReadText(false);
    EXPECT_NE(scrambled, QByteArray("Secret id"));
    EXPECT_EQ(scrambled.size(), 9);
    EXPECT_EQ(quint8(scrambled[0]), quint8('S' ^ TChunkMgr::ScrambleByte));
    EXPECT_EQ(m.chunks.ReadWideText(), QStringLiteral("Grüße ✓"));
}

TEST(ChunkMgr, ImageBlobsRoundTrip)
{
    const Bitmap32 source = gradient(5, 3);
    struct Case {
        int kind;
        int width;
        bool alpha;
        bool exact;
        bool opaque;
    };
    // 19778 is 0x4D42, stored low byte first as 0x42 0x4D, the letters BM. 65536 has two zero low
    // bytes, like the start of an empty image.
    const Case cases[] = {
        {ImageKindRaw, 5, true, true, false},
        {ImageKindRaw, 19778, true, true, false}, // width would read as "BM": stored as BMP
        {ImageKindRaw, 65536, true, true, false}, // low half 0 would read as the empty image
        {ImageKindBmp, 5, true, true, false},
        {ImageKindPng, 5, true, true, false},
        {ImageKindPng, 5, false, false, true},
        {ImageKindJpeg, 5, false, false, true},
    };
    for (const Case& c : cases) {
        Bitmap32 bitmap = c.width == 5 ? source : gradient(c.width, 1);
        bitmap.setMasterAlpha(200);
        Memory m;
        m.chunks.WriteImage(&bitmap, c.alpha, 90, c.kind);
        // The integer keeps the blob from ending the stream, so decoding meets foreign bytes after
        // the picture.
        m.chunks.WriteInteger(0x11223344);
        m.buffer.seek(0);
        Bitmap32 back;
        m.chunks.ReadImage(back);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " width " << c.width);
        ASSERT_EQ(back.width(), bitmap.width());
        ASSERT_EQ(back.height(), bitmap.height());
        EXPECT_EQ(back.masterAlpha(), 200u);
        EXPECT_EQ(back.drawMode(), DrawMode::Blend);
        if (c.exact) {
            EXPECT_EQ(back.toImage(), bitmap.toImage());
        } else {
            for (int y = 0; y < back.height(); ++y)
                for (int x = 0; x < back.width(); ++x) {
                    // Pictures stored without alpha come here; red and green may be off by 12
                    // steps to allow for JPEG loss.
                    EXPECT_NEAR(int(qRed(back.pixel(x, y))), int(qRed(bitmap.pixel(x, y))), 12);
                    EXPECT_NEAR(int(qGreen(back.pixel(x, y))), int(qGreen(bitmap.pixel(x, y))), 12);
                    if (c.opaque) {
                        EXPECT_EQ(qAlpha(back.pixel(x, y)), 255);
                    }
                }
        }
    }
}

TEST(ChunkMgr, EmptyImageIsFourZeroBytes)
{
    Memory m;
    m.chunks.WriteImage(nullptr, false, 0, ImageKindRaw);
    m.chunks.WriteInteger(42);
    EXPECT_EQ(m.bytes.left(4), QByteArray(4, '\0'));
    m.buffer.seek(0);
    Bitmap32 b(3, 3);
    // Reading has to clear the 3 x 3 bitmap and consume four bytes, no more, or 42 would not
    // follow.
    m.chunks.ReadImage(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(m.chunks.ReadInteger(), 42);
}

TEST(ChunkMgr, JpegBlobIsDecodedFromItsChunkOnly)
{
    Bitmap32 bitmap = gradient(16, 16);
    Memory m;
    writeFileHeader(m.chunks, "TEST");
    writeChunk(m.chunks, "FULL", [&] { m.chunks.WriteImage(&bitmap, false, 80, ImageKindJpeg); });
    writeChunk(m.chunks, "NEXT", [&] { m.chunks.WriteText("after"); });
    ASSERT_TRUE(m.chunks.FindChunk("FULL"));
    Bitmap32 back;
    m.chunks.ReadImage(back);
    EXPECT_EQ(back.width(), 16);
    // The stream stands at the end of the chunk, so decoding did not run on into NEXT.
    EXPECT_EQ(m.buffer.pos(), 10 + 8 + m.chunks.Header.Size);
    ASSERT_TRUE(m.chunks.FindChunk("NEXT"));
    EXPECT_EQ(m.chunks.ReadText(), QByteArray("after"));
}

namespace {

// The bitwise CRC-32 that PNG uses. 0u - (crc & 1u) is all ones for a set low bit and zero
// otherwise, so the polynomial is applied without a branch.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Image blobs whose headers claim side x side pixels while the data holds a few: 16385 is
// more than any blob may hold, 8000 more than a few hundred bytes can code. The decoders
// must not take that memory for them.
QByteArray oversizedJpegBlob(int side)
{
    QByteArray jpeg = encodeImage(gradient(8, 8), ImageKind::Jpeg, 80);
    // FF C0 opens the JPEG frame header. Height follows at offset 5 and width at 7, high byte
    // first: 8000 is 0x1F40, written as 1F 40.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    for (int at : {5, 7}) {
        jpeg[sof + at] = char(side >> 8);
        jpeg[sof + at + 1] = char(side & 0xFF);
    }
    return QByteArray("\xFF\x00", 2) + jpeg;
}

QByteArray oversizedPngBlob(int side)
{
    QByteArray png = encodeImage(gradient(1, 1), ImageKind::Png);
    // In PNG the width is at byte 16 and the height at 20, four bytes each with the high byte
    // first.
    for (int at : {16, 20})
        png.replace(at, 4, QByteArray("\x00\x00", 2) + char(side >> 8) + char(side & 0xFF));
    // The checksum covers the 4 type bytes and 13 data bytes from byte 12 and is stored at 29.
    // Without the new value a decoder could refuse the picture for the checksum before looking at
    // its size.
    const quint32 crc = crc32Of(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return QByteArray("\xFF\x00", 2) + png;
}

} // namespace

TEST(ChunkMgr, HostileCountsFailWithoutHugeAllocations)
{
    auto le32 = [](qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    struct Case {
        const char* what;
        QByteArray bytes;
        std::function<void(TChunkMgr&)> read;
    };
    // Several values sit where 32-bit arithmetic breaks: 0x40000000 characters of two bytes are
    // 2^31 bytes, and 100000 x 100000 pixels at four bytes are 40 billion. A chunk size of -16
    // would lead the search backwards, from byte 18 to byte 2.
    const Case cases[] = {
        {"text longer than the data", le32(0x7FFFFFF0) + "abc", [](TChunkMgr& c) { c.ReadText(); }},
        {"negative text length", le32(-5) + "abc", [](TChunkMgr& c) { c.ReadText(); }},
        {"wide text longer than the data", le32(0x40000000) + "ab",
            [](TChunkMgr& c) { c.ReadWideText(); }},
        {"raw image bigger than the data",
            QByteArray("\xFF\x00", 2) + le32(100000) + le32(100000) + "xx",
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
        {"raw image with negative size", QByteArray("\xFF\x00", 2) + le32(7) + le32(-3),
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
        {"truncated integer", QByteArray("\x01\x02", 2), [](TChunkMgr& c) { c.ReadInteger(); }},
        {"chunk larger than the stream", QByteArray("HEADERxxxx") + "DATA" + le32(1000) + "abcd",
            [](TChunkMgr& c) { c.FindChunk("ZZZZ"); }},
        {"negative chunk size", QByteArray("HEADERxxxx") + "DATA" + le32(-16) + "abcdabcdabcd",
            [](TChunkMgr& c) { c.FindChunk("ZZZZ"); }},
        {"damaged png", QByteArray("\xFF\x00\x89PNG garbage", 13),
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
        {"jpeg claiming a huge picture", oversizedJpegBlob(16385),
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
        {"jpeg claiming more than its bytes code", oversizedJpegBlob(8000),
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
        {"png claiming a huge picture", oversizedPngBlob(16385),
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
        {"png claiming more than its bytes code", oversizedPngBlob(8000),
            [](TChunkMgr& c) {
                Bitmap32 b;
                c.ReadImage(b);
            }},
    };
    for (const Case& c : cases) {
        Memory m(c.bytes);
        EXPECT_THROW(c.read(m.chunks), EReadError) << c.what;
    }
}

TEST(ChunkMgr, PythonReadsWhatWeWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TChunkMgr chunks(file);
        writeFileHeader(chunks, "TEST");
        // The packed format <?hifdi takes 1 + 2 + 4 + 4 + 8 + 4 = 23 bytes, its last field being
        // the text length. The wide text counts UTF-16 units, not bytes, so the script reads 2 *
        // w.
        writeChunk(chunks, "VALS", [&] {
            chunks.WriteBool(true);
            chunks.WriteSmallInt(-2);
            chunks.WriteInteger(-123456);
            chunks.WriteSingle(1.5f);
            chunks.WriteDouble(-0.125);
            chunks.WriteText("abc");
            chunks.WriteWideText(QStringLiteral("Zürich"));
        });
    }
    QString error;
    const QByteArray out = albumen::test::runPython(
        QStringLiteral("import struct,sys\nd=open(sys.argv[1],'rb').read()\n"
                       "assert d[:4]==b'TEST'\ncid,size=struct.unpack_from('<4si',d,10)\nassert "
                       "cid==b'VALS' and size==len(d)-18\n"
                       "b,s,i,f,g,n=struct.unpack_from('<?hifdi',d,18)\np=18+struct.calcsize('<?"
                       "hifdi')\nt=d[p:p+n]\np+=n\n"
                       "(w,)=struct.unpack_from('<i',d,p)\nws=d[p+4:p+4+2*w].decode('utf-16-le')\n"
                       "print(b,s,i,f,g,t.decode(),ws)"),
        {path}, &error);
    if (out.isNull() && error == QLatin1String("python3 missing"))
        GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(
        QString::fromUtf8(out).trimmed(), QStringLiteral("True -2 -123456 1.5 -0.125 abc Zürich"))
        << error.toStdString();
}

namespace {

// A BMP blob of `size` bytes with the given info header size, width, height, bits and
// compression; the rest zero.
QByteArray bmpBlob(
    int size, quint32 headerSize, qint32 width, qint32 height, quint16 bits, quint32 compression)
{
    QByteArray bmp(size, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    const auto put = [&bmp](int at, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    // Pixels start at 54, behind the 14-byte file header and a 40-byte info header.
    put(10, 54, 4);
    put(14, headerSize, 4);
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    return QByteArray("\xFF\x00", 2) + bmp;
}

double threadCpuSeconds()
{
    timespec t{};
    // CPU time of this thread, so a busy machine does not push the measurement over its limit.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// A BMP blob's header is checked before any decoder sees it: a damaged one used to reach
// the stock readers, which spent seconds on a 152-byte chunk.
TEST(ChunkMgr, DamagedBmpHeadersAreRefusedBeforeDecoding)
{
    // After 54 header bytes 96 remain. A 4 x 4 picture of 24 bits needs 48 and would fit, so the
    // rows with that size fail for the one field they spoil; 100 x 100 needs 30000.
    const struct {
        const char* what;
        QByteArray blob;
    } cases[] = {
        {"the fuzzer's find: header size 3", bmpBlob(150, 3, -16753880, 2097153, 24, 0)},
        {"negative width", bmpBlob(150, 40, -16753880, 2097153, 24, 0)},
        {"no height", bmpBlob(150, 40, 4, 0, 24, 0)},
        {"unknown bits", bmpBlob(150, 40, 4, 4, 7, 0)},
        {"embedded JPEG", bmpBlob(150, 40, 4, 4, 24, 4)},
        {"rows missing", bmpBlob(150, 40, 100, 100, 24, 0)},
        {"run-length codes claiming gigapixels", bmpBlob(150, 40, 60000, 60000, 8, 1)},
    };
    const double start = threadCpuSeconds();
    for (const auto& c : cases) {
        Memory m(c.blob);
        Bitmap32 b;
        EXPECT_THROW(m.chunks.ReadImage(b), EReadError) << c.what;
    }
    EXPECT_LT(threadCpuSeconds() - start, 0.5);

    // Our own blobs and a sound 24-bit picture still read.
    const Bitmap32 picture = gradient(3, 2);
    Memory ours;
    ours.chunks.WriteImage(&picture, true, 0, ImageKindBmp);
    ours.buffer.seek(0);
    Bitmap32 back;
    ours.chunks.ReadImage(back);
    EXPECT_EQ(back.width(), 3);
    // Three pixels of 3 bytes make 9, padded to 12 per row, so two rows need 24 bytes behind the
    // 54 of header.
    QByteArray sound = bmpBlob(54 + 2 * 12, 40, 3, 2, 24, 0);
    Memory m(sound);
    m.chunks.ReadImage(back);
    EXPECT_EQ(back.height(), 2);
}
