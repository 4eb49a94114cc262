// A picture from outside is read only from a regular file, through the one descriptor it was
// opened with: a name that leads to a FIFO, a device, a socket or a folder is refused at once
// on every reading, with what it leads to, and never waits in an open or a read.

#include "platform/bitmap/PictureSource.h"
#include "HostilePictures.h"
#include "PeakMemory.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/PictureClaims.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace albumen::test {
namespace {

using namespace std::chrono_literals;

// What one reading did: refused with a reason, failed otherwise, answered, or still waiting.
struct Outcome {
    enum { Answered, Refused, Failed, Waiting } what = Waiting;
    int leadsTo = 0;
    std::string text;
};

// Runs `reading` on a thread of its own and waits for it a while: a reading that blocks in an
// open or a read of a FIFO or a terminal never returns, and is left behind rather than hanging
// the test. The thread holds its own copies of all it uses.
Outcome runBounded(std::function<void()> reading)
{
    auto result = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> future = result->get_future();
    std::thread([result, reading = std::move(reading)] {
        Outcome outcome;
        try {
            reading();
            outcome.what = Outcome::Answered;
        } catch (const PictureRefused& refused) {
            outcome.what = refused.reason() == PictureRefusalReason::NotAFile ? Outcome::Refused
                                                                              : Outcome::Failed;
            outcome.leadsTo = int(refused.count());
            outcome.text = refused.what();
        } catch (const std::exception& error) {
            outcome.what = Outcome::Failed;
            outcome.text = error.what();
        }
        result->set_value(outcome);
    }).detach();
    if (future.wait_for(10s) != std::future_status::ready)
        return {};
    return future.get();
}

class NoFilePictures : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    void TearDown() override
    {
        // A reading left waiting on a FIFO ends once a writer came and went.
        for (const char* fifo : {"pipe.jpg", "pipe.png"}) {
            const int writer = ::open(
                QFile::encodeName(path(fifo)).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
    }
};

TEST_F(NoFilePictures, EveryReadingRefusesWhatIsNoRegularFileAtOnce)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("pipe.png"), path("linked-pipe.tif")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(path("socket.png"));
    ASSERT_LT(socketName.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), socketName.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A terminal's master side: its read waits for ever for a side that never writes.
    const bool terminals = QFile::exists(QStringLiteral("/dev/ptmx"));
    if (terminals) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ptmx"), path("terminal.jpg")));
    }

    const struct {
        const char* name;
        NotAFileKind leadsTo;
    } shapes[] = {
        {"pipe.jpg", NotAFileKind::Pipe},
        {"linked-pipe.tif", NotAFileKind::Pipe},
        {"folder.jpg", NotAFileKind::Folder},
        {"socket.png", NotAFileKind::Socket},
        {"terminal.jpg", NotAFileKind::Device},
    };
    // Each reading of a picture file there is, as the browser, the preview, a drop, the editor,
    // a book's photo and the order call it.
    const struct {
        const char* reading;
        bool refuses; // raises the refusal; the others answer "nothing there"
        std::function<void(const QString&)> run;
    } readings[] = {
        {"DecodeImageFile", true,
            [](const QString& name) { DecodeImageFile(name, ImageKind::Unknown); }},
        {"DecodeImageFile small", true,
            [](const QString& name) { DecodeImageFile(name, ImageKind::Jpeg, QSize(160, 120)); }},
        {"ReadImageFileBytes", true, [](const QString& name) { ReadImageFileBytes(name); }},
        {"LoadBitmap32FromFile", true,
            [](const QString& name) {
                Bitmap32 bitmap;
                LoadBitmap32FromFile(bitmap, name, QSize(100, 100));
            }},
        {"TiffDirectoryOfFile", true, [](const QString& name) { TiffDirectoryOfFile(name); }},
        {"ImageSizeOfFile", false,
            [](const QString& name) {
                if (ImageSizeOfFile(name).isValid())
                    throw std::runtime_error("a size");
            }},
        {"GetImageDimensions", false,
            [](const QString& name) {
                if (GetImageDimensions(name).isValid())
                    throw std::runtime_error("a size");
            }},
        {"ImageKindOfFile", false,
            [](const QString& name) {
                if (ImageKindOfFile(name) != ImageKind::Unknown)
                    throw std::runtime_error("a kind");
            }},
        {"LoadPictureOrNone", false,
            [](const QString& name) {
                if (!LoadPictureOrNone(name).isNull())
                    throw std::runtime_error("a picture");
            }},
    };
    for (const auto& shape : shapes) {
        if (!terminals && shape.leadsTo == NotAFileKind::Device)
            continue;
        const QString name = path(shape.name);
        for (const auto& reading : readings) {
            SCOPED_TRACE(std::string(shape.name) + " by " + reading.reading);
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = runBounded([run = reading.run, name] { run(name); });
            ASSERT_NE(outcome.what, Outcome::Waiting) << "still waiting in an open or a read";
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            if (reading.refuses) {
                EXPECT_EQ(outcome.what, Outcome::Refused) << outcome.text;
                EXPECT_EQ(outcome.leadsTo, int(shape.leadsTo)) << outcome.text;
            } else {
                EXPECT_EQ(outcome.what, Outcome::Answered) << outcome.text;
            }
        }
    }
    ::close(sock);
}

// The descriptor is the picture: a name given another file after the picture was opened (a
// regular file swapped for a FIFO, or for another picture) changes nothing about what is read.
TEST(PictureSource, ReadsTheFileItOpenedWhateverTheNameLeadsToLater)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("photo.png"));
    QImage first(40, 30, QImage::Format_RGB32);
    first.fill(Qt::red);
    ASSERT_TRUE(first.save(name, "PNG"));
    const PictureSource source(name);
    const std::int64_t size = source.size();
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    EXPECT_EQ(source.size(), size);
    const QByteArray bytes = ReadImageBytes(source);
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(ImageSizeOfSource(source), QSize(40, 30));
    const Bitmap32 decoded = decodeImage(bytes, ImageKind::Png);
    EXPECT_EQ(decoded.width(), 40);
    EXPECT_EQ(decoded.scanLine(0)[0], Color32(0xFFFF0000u));
    // Reads past the end give what there is, and nothing before the start.
    char tail[16];
    EXPECT_EQ(source.readAt(size - 4, tail, 16), 4);
    EXPECT_EQ(source.readAt(-1, tail, 4), 0);
    EXPECT_EQ(source.readAt(size, tail, 4), 0);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A PNG of `side` x `side` grey whose rows are zeros, with `before` placed between its header
// and its picture data.
QByteArray greyPng(int side, const QByteArray& before)
{
    QByteArray header;
    for (int i = 0; i < 2; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((side >> shift) & 0xFF));
    header.append("\x08\0\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + hostile::pngChunk("IHDR", header) + before
        + hostile::pngChunk("IDAT", hostile::zlibZeros(std::int64_t(side + 1) * side))
        + hostile::pngChunk("IEND", {});
}

// Shapes whose bytes cost nothing to write and, read as a whole or inflated in full, cost
// seconds and gigabytes: each is read as its decoder needs it, so its header, its thumbnail
// and its preview take well under a second of CPU and little memory. The text chunks are
// passed over uninflated; the tail of zeros after a picture's end is never read. A JPEG
// claiming 14000 x 14000 was read up to its claim (1.5 GB) before libjpeg saw a byte.
TEST(PictureSource, ShapesThatCostOnlyWhenReadWholeCostNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 400 compressed text chunks before the picture, each inflating to just under libpng's
    // limit for a chunk (8 MB): 3 MB of file, 3.2 GB of text.
    QByteArray text("Comment", 7);
    text.append('\0');
    text.append('\0'); // deflate
    text.append(hostile::zlibZeros(7990000));
    QByteArray texts;
    const QByteArray chunk = hostile::pngChunk("zTXt", text);
    for (int i = 0; i < 400; ++i)
        texts += chunk;
    QByteArray itext("Comment", 7);
    itext.append("\0\x01\0\0\0", 5); // compressed, deflate, no language, no keyword
    itext.append(hostile::zlibZeros(7990000));
    QByteArray itexts;
    for (int i = 0; i < 400; ++i)
        itexts += hostile::pngChunk("iTXt", itext);
    // 100000 empty application segments before a photo's own (400 KB): each was read a few
    // bytes at a time, every read a call into the kernel.
    Bitmap32 photo(512, 512);
    photo.clear(0xFF4080C0u);
    QByteArray segmented = encodeImage(photo, ImageKind::Jpeg);
    QByteArray empty;
    for (int i = 0; i < 100000; ++i)
        empty.append("\xFF\xE1\x00\x02", 4);
    segmented.insert(2, empty);
    const struct {
        const char* name;
        QByteArray bytes;
        std::int64_t sparseTail; // zeros after the bytes, as a hole in the file
        QSize size;
        // Its small copy would take more than its data justifies: refused, at once.
        bool refusedSmall = false;
    } shapes[] = {
        {"text-bomb.png", greyPng(2000, texts), 0, QSize(2000, 2000)},
        {"itext-bomb.png", greyPng(2000, itexts), 0, QSize(2000, 2000)},
        {"sparse-tail.png", greyPng(2000, {}), std::int64_t(1900) << 20, QSize(2000, 2000)},
        {"sparse-tail.tif", hostile::tiffDeflateZeros(8000, 8000), std::int64_t(1900) << 20,
            QSize(8000, 8000)},
        {"sparse-tail.jpg", hostile::flatBaselineJpeg(14000, 14000, hostile::JpegColour::Grey),
            std::int64_t(1900) << 20, QSize(14000, 14000)},
        // a DC scan of a bit a block (383 KB) and one empty AC scan
        {"sparse-tail-progressive.jpg",
            hostile::progressiveJpeg(14000, 14000, hostile::JpegColour::Grey, 1),
            std::int64_t(1900) << 20, QSize(14000, 14000), true},
        {"app-segments.jpg", segmented, 0, QSize(512, 512)},
        // Flat pictures of our own readers, whole before their tail: read no further than their
        // rows and made small as they are read, not copied to the size they claim and decoded
        // whole.
        {"sparse-tail.psd", hostile::psdFlatRows(8000, 8000), std::int64_t(1900) << 20,
            QSize(8000, 8000)},
        {"sparse-tail.tga", hostile::tgaRuns(8000, 8000), std::int64_t(1900) << 20,
            QSize(8000, 8000)},
        {"sparse-tail.pcx", hostile::pcxRuns(8000, 8000), std::int64_t(1900) << 20,
            QSize(8000, 8000)},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString name = dir.filePath(QLatin1String(shape.name));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(shape.bytes), shape.bytes.size());
        if (shape.sparseTail > 0) {
            ASSERT_TRUE(file.resize(shape.bytes.size() + shape.sparseTail));
        }
        file.close();
        for (const QSize wanted : {QSize(), QSize(128, 128), QSize(400, 300)}) {
            SCOPED_TRACE(
                wanted.isEmpty() ? "header" : "decoded for " + std::to_string(wanted.width()));
            const double start = threadCpuSeconds();
            const qint64 growth = peakMemoryGrowth([&] {
                if (wanted.isEmpty()) {
                    EXPECT_EQ(ImageSizeOfFile(name), shape.size);
                } else if (shape.refusedSmall) {
                    EXPECT_THROW(DecodeImageFile(name, ImageKind::Unknown, wanted), PictureRefused);
                } else {
                    const Bitmap32 small = DecodeImageFile(name, ImageKind::Unknown, wanted);
                    EXPECT_GE(small.width(), wanted.width());
                    EXPECT_LE(small.width(), wanted.width() * 2);
                }
            });
            EXPECT_LT(threadCpuSeconds() - start, 1.0);
            if (growth >= 0) {
                EXPECT_LT(growth, qint64(256) << 20);
            }
        }
    }
}

} // namespace
} // namespace albumen::test
