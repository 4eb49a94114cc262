#include "platform/bitmap/DecodeWatch.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"

#include "CpuTime.h"
#include "FullDecodeBudget.h"
#include "HostilePictures.h"
#include "StateWait.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>
#include <vector>

namespace albumen::test {
namespace {

QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x + y) & 0xFF, (x * 3) & 0xFF, (y * 5) & 0xFF);
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A 16-bit RGB PNG with a transparent colour: the kind our own libpng reader takes.
QByteArray deepPngWithTransparentColour(int width, int height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 16;
    header[9] = 2;
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows += char(0);
        for (int x = 0; x < width * 3; ++x) {
            rows += char((x * 7 + y) & 0xFF);
            rows += char(x & 0xFF);
        }
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
        reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()));
    packed.resize(qsizetype(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + hostile::pngChunk("IHDR", header)
        + hostile::pngChunk("tRNS", QByteArray(6, '\0')) + hostile::pngChunk("IDAT", packed)
        + hostile::pngChunk("IEND", {});
}

// An uncompressed 24-bit TGA, bottom-up.
QByteArray tga(const QImage& image)
{
    QByteArray out(18, '\0');
    out[2] = 2;
    qToLittleEndian<quint16>(quint16(image.width()), out.data() + 12);
    qToLittleEndian<quint16>(quint16(image.height()), out.data() + 14);
    out[16] = 24;
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out += char(qBlue(c));
            out += char(qGreen(c));
            out += char(qRed(c));
        }
    return out;
}

// An uncompressed 8-bit grey PCX (one plane, the grey ramp as its palette).
QByteArray pcx(int width, int height)
{
    QByteArray h(128, '\0');
    h[0] = 0x0A;
    h[1] = 5;
    h[3] = 8;
    qToLittleEndian<quint16>(quint16(width - 1), h.data() + 8);
    qToLittleEndian<quint16>(quint16(height - 1), h.data() + 10);
    h[65] = 1;
    qToLittleEndian<quint16>(quint16(width), h.data() + 66);
    QByteArray out = h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out += char((x + y) & 0xFF);
    out += char(0x0C);
    for (int i = 0; i < 256; ++i)
        out += QByteArray(3, char(i));
    return out;
}

// A raw RGB PSD without layers.
QByteArray psd(const QImage& image)
{
    QByteArray d("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
    char size[8];
    qToBigEndian<quint32>(quint32(image.height()), size);
    qToBigEndian<quint32>(quint32(image.width()), size + 4);
    d += QByteArray(size, 8);
    d += QByteArray("\0\x08\0\x03", 4); // 8 bits, RGB
    d += QByteArray(12, '\0'); // no colour data, resources or layers
    d += QByteArray(2, '\0'); // raw
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                d += char(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
            }
    return d;
}

QByteArray gif(int width, int height)
{
    QProcess convert;
    convert.start(QStringLiteral("convert"),
        {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height),
            QStringLiteral("gradient:red-blue"), QStringLiteral("gif:-")});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    return convert.readAllStandardOutput();
}

// 20 megapixels of noise, stored: a decode long enough to be cut short, of a picture that no
// rule refuses.
QByteArray slowPicture()
{
    QImage noise(4500, 4500, QImage::Format_RGB32);
    std::uint32_t state = 1;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[x] = 0xFF000000u | (state & 0xFFFFFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 100);
    return bytes;
}

struct Kind {
    const char* name;
    QByteArray data;
    ImageKind kind;
};

std::vector<Kind> everyKind()
{
    const QImage picture = stripes(900, 700);
    std::vector<Kind> kinds = {
        {"JPEG", encoded(picture, "jpeg"), ImageKind::Jpeg},
        {"PNG (Qt)", encoded(picture, "png"), ImageKind::Png},
        {"PNG (libpng)", deepPngWithTransparentColour(900, 700), ImageKind::Png},
        {"BMP", encoded(picture, "bmp"), ImageKind::Bmp},
        {"TIFF", encoded(picture, "tiff"), ImageKind::Tiff},
        {"ICO", hostile::icoOfOnePngManyTimes(encoded(stripes(256, 256), "png"), 8),
            ImageKind::Ico},
        {"PSD", psd(picture), ImageKind::Psd},
        {"PCX", pcx(900, 700), ImageKind::Pcx},
        {"TGA", tga(picture), ImageKind::Tga},
    };
    const QByteArray gifData = gif(900, 700);
    if (!gifData.isEmpty())
        kinds.push_back({"GIF", gifData, ImageKind::Gif});
    return kinds;
}

class TimeAllowance {
public:
    TimeAllowance(
        std::int64_t fixedMs, std::int64_t nanosecondsPerPixel, std::int64_t nanosecondsPerByte = 0)
    {
        DecodeWatch::setTimeAllowance(fixedMs, nanosecondsPerPixel, nanosecondsPerByte);
    }
    ~TimeAllowance() { DecodeWatch::resetTimeAllowance(); }
};

} // namespace

// Every reader asks, as it decodes, whether its picture is still wanted, and ends there: the
// picture is first wanted (the decode's own first question) and then no longer. Each kind
// also decodes whole while it stays wanted.
TEST(DecodeWatch, EveryReaderEndsADecodeThatIsNoLongerWanted)
{
    for (const Kind& kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        {
            const DecodeWatch::Scope wanted([] { return true; });
            EXPECT_FALSE(decodeImage(kind.data, kind.kind).empty());
        }
        int asked = 0;
        const DecodeWatch::Scope watched([&asked] { return ++asked <= 1; });
        try {
            const Bitmap32 picture = decodeImage(kind.data, kind.kind);
            ADD_FAILURE() << "decoded whole: " << picture.width() << " x " << picture.height();
        } catch (const DecodeStopped& stopped) {
            EXPECT_EQ(stopped.reason(), DecodeStopReason::Unwanted);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "ended otherwise: " << error.what();
        }
        EXPECT_GE(asked, 2);
    }
}

// A decode has CPU time in proportion to the pixels it was granted, whatever its shape:
// with none to spare a real picture is refused for its time and says its size; with the
// time every decode has, the same picture decodes.
TEST(DecodeWatch, ADecodeBeyondItsTimeIsRefusedWithItsSize)
{
    const QByteArray png = encoded(stripes(3000, 2000), "png");
    {
        const TimeAllowance none(0, 0);
        try {
            decodeImage(png, ImageKind::Png);
            ADD_FAILURE() << "decoded without time";
        } catch (const PictureRefused& refused) {
            EXPECT_EQ(refused.reason(), PictureRefusalReason::TookTooLong);
            EXPECT_EQ(refused.width(), 3000);
            EXPECT_EQ(refused.height(), 2000);
        }
    }
    EXPECT_EQ(decodeImage(png, ImageKind::Png).width(), 3000);
}

// Work of `ms` milliseconds of this thread's CPU time.
void spinThreadCpu(std::int64_t ms)
{
    const auto now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    const std::int64_t until = now() + ms;
    while (now() < until) {}
}

// A decode also has time for the picture's data it read: a 16-bit or CMYK photo costs with
// its data far more than with its pixels. The data is counted once, up to the furthest byte
// read, and no further than a picture can hold, so reading the same bytes again or a tail
// of zeros behind a small claim buys no time. Measured in CPU time of the thread: with half
// of its time used a decode goes on, with half as much again as it has it is refused.
TEST(DecodeWatch, TheDataReadGrantsTimeOnce)
{
    struct Case {
        const char* what;
        std::int64_t nanosecondsPerByte;
        std::vector<std::int64_t> readsUpTo;
        std::int64_t spinMs;
        bool refused;
    };
    const Case cases[] = {
        {"2000 bytes read: 20 ms", 10000, {2000}, 10, false},
        {"1000 bytes read twice: 10 ms", 10000, {1000, 1000, 600}, 15, true},
        {"nothing read: no time", 10000, {}, 5, true},
        {"a gigabyte read beside no pixels counts as 16 MB: 16 ms", 1, {std::int64_t(1) << 30}, 30,
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeAllowance allowance(0, 0, c.nanosecondsPerByte);
        const DecodeWatch::Decode decode;
        for (std::int64_t end : c.readsUpTo)
            DecodeWatch::readUpTo(end);
        spinThreadCpu(c.spinMs);
        bool refused = false;
        try {
            DecodeWatch::check();
        } catch (const PictureRefused& refusal) {
            EXPECT_EQ(refusal.reason(), PictureRefusalReason::TookTooLong);
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
    }

    // A picture read from its file through its one source is given the time for what it read.
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("stripes.png"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(stripes(3000, 2000), "png"));
    file.close();
    const PictureSource source(name);
    {
        const TimeAllowance onlyData(0, 0, 1000000);
        EXPECT_EQ(decodeImage(source, ImageKind::Png).width(), 3000);
    }
    const TimeAllowance none(0, 0, 0);
    EXPECT_THROW(decodeImage(source, ImageKind::Png), PictureRefused);
}

// A decode that is no longer wanted ends wherever it is: mid-way through a large picture,
// and while it waits for room in the decode budget. When the program ends, every decode
// running ends, and none starts. Each is caught in its state (asked by its reader, waiting
// for room) before it is let go; a decode that went on to the end would say so.
TEST(DecodeWatch, UnwantedAndEndingDecodesEnd)
{
    const QByteArray slow = slowPicture();
    std::atomic<bool> wanted{true};
    std::atomic<int> asked{0};
    const auto decodeOnAThread = [&](const QByteArray& data) {
        asked = 0;
        return std::async(std::launch::async, [&wanted, &asked, &data] {
            const DecodeWatch::Scope watched([&] {
                ++asked;
                return wanted.load();
            });
            try {
                decodeImage(data, ImageKind::Unknown);
            } catch (const DecodeStopped& stopped) {
                return int(stopped.reason());
            } catch (const std::exception&) {
                return -1;
            }
            return -2; // decoded whole
        });
    };
    // The decode's own first question is asked before its reader starts: a second one comes
    // from the reader, mid-way.
    const auto untilItsReaderAsks = [&asked] {
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateWaitMs);
        while (asked < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return asked >= 2;
    };
    const auto outcome = [](std::future<int>& decode) {
        const bool ended
            = decode.wait_for(std::chrono::milliseconds(kStateWaitMs)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "still decoding";
        return ended ? decode.get() : -3;
    };

    auto decode = decodeOnAThread(slow);
    ASSERT_TRUE(untilItsReaderAsks());
    wanted = false;
    EXPECT_EQ(outcome(decode), int(DecodeStopReason::Unwanted));

    // The budget held in full by another decode: this one waits for room until unwanted.
    {
        const QByteArray png = encoded(stripes(1800, 1800), "png");
        const FullDecodeBudget full;
        wanted = true;
        auto waiting = decodeOnAThread(png);
        ASSERT_TRUE(FullDecodeBudget::waitForWaitingDecodes(1));
        wanted = false;
        EXPECT_EQ(outcome(waiting), int(DecodeStopReason::Unwanted));
        EXPECT_FALSE(full.gaveWay()) << "the decode waited for room it would not use";
    }

    // The program ends: the decode running ends, and so does one started later.
    wanted = true;
    decode = decodeOnAThread(slow);
    ASSERT_TRUE(untilItsReaderAsks());
    DecodeWatch::endEveryDecode();
    EXPECT_EQ(outcome(decode), int(DecodeStopReason::ProgramEnding));
    EXPECT_THROW(decodeImage(encoded(stripes(8, 8), "png"), ImageKind::Png), DecodeStopped);
    DecodeWatch::resumeDecodes();
    EXPECT_EQ(decodeImage(encoded(stripes(8, 8), "png"), ImageKind::Png).width(), 8);
}

// Qt's readers may not take more for one picture than one decode may hold of the budget
// (they took up to 4 GB whatever the budget).
TEST(DecodeWatch, QtReadersAreHeldToWhatOneDecodeMayHold)
{
    const std::int64_t before = DecodeMemory::capacity();
    DecodeMemory::setCapacity(std::int64_t(256) << 20);
    decodeImage(encoded(stripes(8, 8), "bmp"), ImageKind::Bmp);
    EXPECT_EQ(QImageReader::allocationLimit(), 192);
    DecodeMemory::setCapacity(before);
    decodeImage(encoded(stripes(8, 8), "bmp"), ImageKind::Bmp);
    EXPECT_EQ(std::int64_t(QImageReader::allocationLimit()), DecodeMemory::largestLease() >> 20);
}

} // namespace albumen::test
