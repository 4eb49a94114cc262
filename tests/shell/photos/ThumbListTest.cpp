// The photo list's rules, its store and its model over real files.

#include "imaging/photo/ExifDate.h"
#include "platform/bitmap/DecodeMemory.h"
#include "platform/system/Processors.h"
#include "shell/photos/ThumbListModel.h"
#include "shell/photos/ThumbListView.h"
#include "shell/photos/ThumbStore.h"
#include "shell/photos/ZTThumb.h"

#include "PeakMemory.h"
#include "ProfiledJpeg.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ExifJpeg.h"
#include "FullDecodeBudget.h"
#include "HostilePictures.h"
#include "InChild.h"
#include "NoMoreThreads.h"
#include "RestrictedAffinity.h"
#include "StateWait.h"
#include "TestSupport.h"

namespace albumen {
QImage MakeThumbnail(const QString& fileName);
}

namespace albumen::test {
namespace {

// A JPEG of the size with an EXIF block whose DateTimeOriginal is `taken` (empty: none).
QByteArray jpegWithDate(int width, int height, const QByteArray& taken)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    if (taken.isEmpty())
        return jpeg;
    // Little-endian TIFF: IFD0 with one entry (ExifIFD pointer), Exif IFD with
    // DateTimeOriginal (20 ASCII bytes stored after the directories).
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&](int v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xFF));
    };
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(26); // IFD0 at 8: 2 + 12 + 4 = 18 bytes -> next at 26
    u32(0);
    u16(1);
    u16(0x9003), u16(2), u32(20), u32(44); // Exif IFD at 26: 18 bytes -> value at 44
    u32(0);
    QByteArray value = taken.left(19);
    value.append('\0');
    tiff.append(value);
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    QByteArray segment("\xFF\xE1", 2);
    const int length = int(app1.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TThumbItem item(const char* name, int width, int height, qint64 size = 0)
{
    TThumbItem it;
    it.Name = QString::fromLatin1(name);
    it.FileName = QStringLiteral("/photos/") + it.Name;
    it.Width = width;
    it.Height = height;
    it.HasInfo = width > 0;
    it.Size = size;
    return it;
}

TEST(ThumbRules, AcceptedNames)
{
    const QString accepted = QStringLiteral(".jpg.jpeg.jpe.");
    const struct {
        const char* name;
        bool listed;
    } cases[] = {{"photo.JPG", true}, {"photo.jpeg", true}, {"a.b.jpe", true}, {"photo.jp", false},
        {"photo", false}, {".jpg", false}, {"photo.", false}, {"photo.png", false},
        {"photo.jpgx", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsAcceptedListFile(QString::fromLatin1(c.name), accepted), c.listed) << c.name;
}

TEST(ThumbRules, LowResolution)
{
    EXPECT_FALSE(IsLowResolution(item("a", 800, 800)));
    EXPECT_TRUE(IsLowResolution(item("b", 1600, 799)));
    EXPECT_TRUE(IsLowResolution(item("c", 799, 1600)));
    EXPECT_TRUE(IsLowResolution(item("d", 0, 0))); // no information
}

TEST(ThumbRules, SortKindsAndDirections)
{
    TThumbItem a = item("b.jpg", 1024, 768, 300), b = item("A.jpg", 1280, 720, 100),
               c = item("c.jpg", 1024, 600, 200), d = item("d.jpg", 1024, 768, 300);
    a.Modified = QDateTime::fromSecsSinceEpoch(3000);
    b.Modified = QDateTime::fromSecsSinceEpoch(1000);
    c.Modified = QDateTime::fromSecsSinceEpoch(2000);
    d.Modified = QDateTime::fromSecsSinceEpoch(3000);
    a.DateTaken = QDateTime::fromSecsSinceEpoch(50);
    c.DateTaken = QDateTime::fromSecsSinceEpoch(10); // b and d: no date
    a.EnumIndex = 3, b.EnumIndex = 0, c.EnumIndex = 2, d.EnumIndex = 1;
    const std::vector<TThumbItem> items{a, b, c, d};
    const struct {
        int kind;
        SortDirection direction;
        const char* order;
    } cases[] = {
        {0, SortDirection::Ascending, "A.jpg b.jpg c.jpg d.jpg"},
        {0, SortDirection::Descending, "d.jpg c.jpg b.jpg A.jpg"},
        {0, SortDirection::None, "A.jpg b.jpg c.jpg d.jpg"},
        {1, SortDirection::Ascending, "A.jpg c.jpg b.jpg d.jpg"}, // ties by name
        {2, SortDirection::Ascending, "c.jpg b.jpg d.jpg A.jpg"}, // 1024 before 1280, lower first
        {2, SortDirection::Descending, "A.jpg d.jpg b.jpg c.jpg"},
        {3, SortDirection::Ascending, "A.jpg c.jpg b.jpg d.jpg"},
        {4, SortDirection::Ascending, "c.jpg b.jpg A.jpg d.jpg"}, // no date last
        {4, SortDirection::Descending, "d.jpg A.jpg b.jpg c.jpg"},
        {5, SortDirection::Ascending, "A.jpg d.jpg c.jpg b.jpg"},
    };
    for (const auto& c : cases) {
        std::vector<TThumbItem> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& x, const auto& y) {
            return CompareThumbItems(x, y, c.kind, c.direction) < 0;
        });
        QStringList names;
        for (const auto& it : sorted)
            names << it.Name;
        EXPECT_EQ(names.join(' ').toStdString(), c.order) << "kind " << c.kind;
    }
}

TEST(ThumbRules, CaptionsCellsAndHints)
{
    TThumbItem it = item("photo.jpg", 1024, 768, 2048);
    EXPECT_EQ(ThumbCaption(it, 0), QStringLiteral("photo.jpg"));
    EXPECT_EQ(ThumbCaption(it, 2), QStringLiteral("photo.jpg|1024 x 768"));
    EXPECT_EQ(ThumbCaption(it, 1), QStringLiteral("photo.jpg|2 KB"));
    EXPECT_EQ(ThumbCaption(it, 4), QStringLiteral("photo.jpg|")); // no date taken
    EXPECT_EQ(ThumbCaption(it, 5), QStringLiteral("photo.jpg"));
    const struct {
        int size;
        bool captions;
        QSize cell;
    } cells[] = {{0, true, {40, 40}}, {0, false, {40, 40}}, {1, true, {80, 112}},
        {1, false, {80, 80}}, {2, true, {120, 152}}, {2, false, {120, 120}}};
    for (const auto& c : cells)
        EXPECT_EQ(ThumbCellSize(c.size, c.captions), c.cell) << c.size << c.captions;
    EXPECT_FALSE(CaptionsShown(0, true));
    EXPECT_EQ(ThumbDetailsHint(QStringLiteral("%s\t%d%s%d"), it),
        QStringLiteral("photo.jpg\t1024 x 768"));
    // A translation whose placeholders do not fit still gives a hint: the name.
    EXPECT_EQ(ThumbDetailsHint(QStringLiteral("%d %d"), it), QStringLiteral("photo.jpg"));
}

TEST(ExifDate, ReadsDateTakenAndSurvivesDamage)
{
    const QByteArray jpeg = jpegWithDate(16, 16, "2021:07:04 10:20:30");
    EXPECT_EQ(ReadExifDateTaken(jpeg), QDateTime(QDate(2021, 7, 4), QTime(10, 20, 30)));
    EXPECT_FALSE(ReadExifDateTaken(jpegWithDate(16, 16, {})).isValid());
    EXPECT_FALSE(ReadExifDateTaken(jpegWithDate(16, 16, "    :  :     :  :  ")).isValid());
    // Every truncation of the EXIF block gives no date or the date, never a crash.
    for (int cut = 0; cut < 120; ++cut)
        (void)ReadExifDateTaken(jpeg.left(cut));
    QByteArray broken = jpeg;
    broken[30] = char(0xFF), broken[31] = char(0xFF); // offsets far out of range
    (void)ReadExifDateTaken(broken);
}

// A photo the camera stored turned shows upright in the browser, as Qt's own EXIF
// reading turns it, for each of the eight orientation values.
TEST(ThumbListModel, ThumbnailsStandUprightByTheExifOrientation)
{
    QImage photo(256, 128, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(224, 0, 0), qRgb(0, 192, 0), qRgb(0, 0, 224), qRgb(224, 224, 0)};
    for (int q = 0; q < 4; ++q)
        QPainter(&photo).fillRect(QRect((q % 2) * 128, (q / 2) * 64, 128, 64), colours[q]);
    QTemporaryDir dir;
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE(exif);
        const QString file = dir.filePath(QStringLiteral("turned%1.jpg").arg(exif));
        writeFile(file, JpegWithExifOrientation(photo, exif));
        QImageReader reader(file);
        reader.setAutoTransform(true);
        const QImage upright = reader.read().scaled(128, 128, Qt::KeepAspectRatio);
        const QImage thumb = MakeThumbnail(file);
        ASSERT_EQ(thumb.size(), upright.size());
        for (const QPointF at :
            {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
            const QPoint p(int(at.x() * thumb.width()), int(at.y() * thumb.height()));
            const QColor got = thumb.pixelColor(p), want = upright.pixelColor(p);
            EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green())
                    + std::abs(got.blue() - want.blue()),
                60)
                << got.name().toStdString() << " for " << want.name().toStdString();
        }
    }
}

// Thumbnails are made by one thread fewer than the processors the program may use (two at
// least): on a machine shared by restricting each program to some of its cores, the list
// does not start a thread for every core of the machine.
TEST(ThumbListModel, MakesThumbnailsOnTheProcessorsTheProgramMayUse)
{
    for (const int count : {1, 3, 4}) {
        RestrictedAffinity affinity(count);
        if (!affinity.applied(count))
            GTEST_SKIP() << "this machine does not let the test run on " << count << " processors";
        TThumbListModel model{QString()};
        EXPECT_EQ(model.ThumbnailThreads(), std::max(2, UsableProcessorCount() - 1)) << count;
        EXPECT_LE(model.ThumbnailThreads(), std::max(2, count - 1)) << count;
    }
}

TEST(ThumbStore, RoundTripAndDamagedStoreRebuilt)
{
    QTemporaryDir dir;
    {
        TThumbStore store(dir.path());
        store.Load();
        TThumbStoreEntry entry;
        entry.Size = 10;
        entry.ModifiedMs = 20;
        entry.HasInfo = true;
        entry.Width = 1024;
        entry.Height = 768;
        entry.Jpeg = "thumb";
        store.Put(QStringLiteral("/p/ä.jpg"), entry);
        ASSERT_TRUE(store.Save());
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("albumlist.txt"))));
    {
        TThumbStore store(dir.path());
        store.Load();
        const auto found = store.Find(QStringLiteral("/p/ä.jpg"), 10, 20);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->Width, 1024);
        EXPECT_EQ(found->Jpeg, QByteArray("thumb"));
        EXPECT_FALSE(store.Find(QStringLiteral("/p/ä.jpg"), 10, 21).has_value()); // changed file
    }
    // Every truncation and a wild count are refused, not trusted.
    QFile file(dir.filePath(QStringLiteral("Thumbnails.album")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QHash<QString, TThumbStoreEntry> entries;
    EXPECT_TRUE(TThumbStore::Parse(bytes, entries));
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(TThumbStore::Parse(bytes.left(cut), entries)) << cut;
    QByteArray wild = bytes;
    wild[8] = char(0xFF), wild[9] = char(0xFF), wild[10] = char(0xFF), wild[11] = char(0x7F);
    EXPECT_FALSE(TThumbStore::Parse(wild, entries));
    writeFile(file.fileName(), "garbage");
    TThumbStore store(dir.path());
    store.Load();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(store.Save()); // rebuilt as a sound (empty) store
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(TThumbStore::Parse(file.readAll(), entries));
}

void waitFor(TThumbListModel& model, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < test::kStateWaitMs) {
        model.WaitForWork();
        QCoreApplication::processEvents();
    }
}

// Asks for every row's thumbnail and waits until each has one or is known to have none.
void requestEveryThumbnailAndWait(TThumbListModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row)
        model.RequestThumbnail(row);
    waitFor(model, [&] {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.Item(row).Thumb.isNull() && !model.Item(row).ThumbFailed)
                return false;
        return true;
    });
}

TEST(ThumbListModel, ListsSortsAndThumbnailsAFolderWithDamagedFiles)
{
    QTemporaryDir photos, cache;
    writeFile(photos.filePath(QStringLiteral("wide.jpg")),
        jpegWithDate(1280, 720, "2020:01:01 00:00:00"));
    writeFile(
        photos.filePath(QStringLiteral("b.JPG")), jpegWithDate(1024, 768, "2019:01:01 00:00:00"));
    // Its size and date lie behind a megabyte and a half of colour profile.
    writeFile(photos.filePath(QStringLiteral("profiled.jpg")),
        JpegWithLargeColourProfile(jpegWithDate(425, 250, "2018:05:06 07:08:09"), 1500 * 1024));
    writeFile(photos.filePath(QStringLiteral("notes.txt")), "text");
    writeFile(photos.filePath(QStringLiteral("text.jpg")), "this is no picture");
    QByteArray truncated = jpegWithDate(800, 600, {});
    writeFile(
        photos.filePath(QStringLiteral("truncated.jpg")), truncated.left(truncated.size() / 3));
    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".jpg.jpeg.jpe."));
    model.SetSortKind(4);
    bool headers = false;
    QObject::connect(&model, &TThumbListModel::HeadersReady, [&] { headers = true; });
    model.SetFolder(photos.path());
    waitFor(model, [&] { return headers; });
    ASSERT_EQ(model.rowCount(), 5);
    QStringList order;
    for (int row = 0; row < model.rowCount(); ++row)
        order << model.Item(row).Name;
    EXPECT_EQ(order.mid(0, 3),
        QStringList(
            {QStringLiteral("profiled.jpg"), QStringLiteral("b.JPG"), QStringLiteral("wide.jpg")}));
    const TThumbItem& profiled
        = model.Item(model.RowOfFile(photos.filePath(QStringLiteral("profiled.jpg"))));
    EXPECT_EQ(QSize(profiled.Width, profiled.Height), QSize(425, 250));
    EXPECT_TRUE(profiled.HasInfo);
    requestEveryThumbnailAndWait(model);
    const TThumbItem& wide
        = model.Item(model.RowOfFile(photos.filePath(QStringLiteral("wide.jpg"))));
    EXPECT_EQ(wide.Thumb.size(), QSize(128, 72));
    EXPECT_EQ(wide.Width, 1280);
    EXPECT_TRUE(
        model.Item(model.RowOfFile(photos.filePath(QStringLiteral("text.jpg")))).ThumbFailed);
    ASSERT_TRUE(model.SaveStore());

    // The second visit takes thumbnails and facts from the store.
    TThumbListModel again(cache.path());
    again.SetAcceptedExtensions(QStringLiteral(".jpg."));
    bool listed = false;
    QObject::connect(&again, &TThumbListModel::EnumerationFinished, [&] { listed = true; });
    again.SetFolder(photos.path());
    waitFor(again, [&] { return listed; });
    const int row = again.RowOfFile(photos.filePath(QStringLiteral("wide.jpg")));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(again.Item(row).Thumb.isNull());
    EXPECT_EQ(again.Item(row).DateTaken.date(), QDate(2020, 1, 1));
}

// A JPEG written by Qt, of one colour, progressive or not, with its frame header's size
// replaced by a claim.
QByteArray jpegClaiming(
    int width, int height, bool progressive, int claimedWidth, int claimedHeight)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 60));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    const qsizetype frame = jpeg.indexOf(QByteArray(progressive ? "\xFF\xC2" : "\xFF\xC0", 2));
    if (frame > 0 && (claimedWidth != width || claimedHeight != height)) {
        jpeg[frame + 5] = char(claimedHeight >> 8);
        jpeg[frame + 6] = char(claimedHeight & 0xFF);
        jpeg[frame + 7] = char(claimedWidth >> 8);
        jpeg[frame + 8] = char(claimedWidth & 0xFF);
    }
    return jpeg;
}

// The thumbnail workers share the decode budget: large progressive photos (75 MB of
// coefficients each) are decoded as many at a time as the budget holds rather than all at
// once, and a folder of files claiming pictures their data cannot hold (each took a gigabyte
// or more) costs next to nothing.
TEST(ThumbListModel, ThumbnailWorkersWaitForMemory)
{
    QTemporaryDir photos, cache;
    const QByteArray large = jpegClaiming(5000, 5000, true, 5000, 5000);
    for (int i = 0; i < 8; ++i)
        writeFile(photos.filePath(QStringLiteral("large%1.jpg").arg(i)), large);
    const QByteArray baseline = jpegClaiming(16, 16, false, 32000, 32000);
    const QByteArray progressive = jpegClaiming(16, 16, true, 16000, 16000);
    for (int i = 0; i < 20; ++i)
        writeFile(photos.filePath(QStringLiteral("claim%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
            i % 2 ? baseline : progressive + QByteArray(640 * 1024, '\0'));

    const std::int64_t capacity = DecodeMemory::capacity();
    DecodeMemory::setCapacity(160 << 20);
    DecodeMemory::resetMostHeld();
    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".jpg."));
    bool headers = false;
    QObject::connect(&model, &TThumbListModel::HeadersReady, [&] { headers = true; });
    const qint64 growth = peakMemoryGrowth([&] {
        model.SetFolder(photos.path());
        waitFor(model, [&] { return headers; });
        requestEveryThumbnailAndWait(model);
    });
    DecodeMemory::setCapacity(capacity);
    ASSERT_EQ(model.rowCount(), 28);
    for (int row = 0; row < model.rowCount(); ++row) {
        const TThumbItem& item = model.Item(row);
        SCOPED_TRACE(item.Name.toStdString());
        EXPECT_EQ(item.ThumbFailed, item.Name.startsWith(QLatin1String("claim")));
        if (!item.ThumbFailed) {
            EXPECT_EQ(item.Thumb.size(), QSize(128, 128));
        }
    }
    EXPECT_LE(DecodeMemory::mostHeld(), 160 << 20);
    EXPECT_LT(growth, 300 << 20);
}

// The bytes this process has read from files (and pipes) so far.
qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A folder of files that start like pictures of each kind and go on with a gigabyte of
// zeros (sparse: no disk is spent) is shown without reading them to their ends: the header
// probes, the thumbnails and the store's reading each stop after a few megabytes.
TEST(ThumbListModel, FilesThatGoOnForAGigabyteAreReadNoFurtherThanTheirPictures)
{
    if (bytesReadByProcess() < 0)
        GTEST_SKIP() << "this system has no /proc/self/io to count the bytes read";
    QTemporaryDir photos, cache;
    const qint64 gigabyte = qint64(1) << 30;
    // "\xFF\xD8" and zeros is what a card reader leaves of a photo; the others are what
    // each kind's reader takes as its own.
    const std::pair<const char*, QByteArray> heads[] = {
        {"stray.jpg", QByteArray("\xFF\xD8", 2)},
        {"stray-marker.jpg",
            QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20)},
        {"stray.png",
            QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x02\0\0\0", 29)},
        {"stray.gif", QByteArray("GIF89a\x00\x01\x00\x01\x00\x00\x00", 13)},
        {"stray.bmp",
            QByteArray(
                "BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\x01\0\0\0\x01\0\0\x01\0\x18\0\0\0", 32)},
        {"stray.tif", QByteArray("II*\0\x08\0\0\0", 8)},
        {"stray.psd", QByteArray("8BPS\0\x01", 6)},
        {"stray.tga", QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0\0\x01\0\x01\x18\0", 18)},
        {"stray.ico", QByteArray("\0\0\x01\0\x01\0", 6)},
    };
    for (const auto& [name, head] : heads) {
        QFile file(photos.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head);
        ASSERT_TRUE(file.resize(gigabyte));
    }
    const qint64 before = bytesReadByProcess();
    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".jpg.png.gif.bmp.tif.psd.tga.ico."));
    bool headers = false;
    QObject::connect(&model, &TThumbListModel::HeadersReady, [&] { headers = true; });
    model.SetFolder(photos.path());
    waitFor(model, [&] { return headers; });
    ASSERT_EQ(model.rowCount(), int(std::size(heads)));
    requestEveryThumbnailAndWait(model);
    const qint64 read = bytesReadByProcess() - before;
    EXPECT_LT(read, qint64(std::size(heads)) * (qint64(20) << 20))
        << read / (1 << 20) << " MB read for " << std::size(heads) << " files";
}

// A picture that cannot be shown is marked as refused and says why, on hover, also on the
// next visit, when the store remembers it; a photo beside it is shown as ever. A JPEG cut
// short is marked as damaged (it showed as a grey tile with no mark), a file that holds no
// picture says so in the interface language.
TEST(ThumbListModel, ARefusedPictureIsMarkedWithItsReason)
{
    QTemporaryDir photos, cache;
    // 35 bytes claiming a logical screen of 16384 x 16383 around one pixel
    QByteArray gif("GIF89a\x00\x40\xFF\x3F\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
                   "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
        35);
    writeFile(photos.filePath(QStringLiteral("card.gif")), gif);
    writeFile(photos.filePath(QStringLiteral("photo.jpg")), jpegWithDate(640, 480, {}));
    const QByteArray whole = jpegWithDate(640, 480, {});
    writeFile(photos.filePath(QStringLiteral("cut.jpg")), whole.left(whole.size() / 2));
    writeFile(photos.filePath(QStringLiteral("text.jpg")), "this is no picture");
    const auto visit = [&](const std::function<void(TThumbListModel&)>& check) {
        TThumbListModel model(cache.path());
        model.SetAcceptedExtensions(QStringLiteral(".jpg.gif."));
        bool headers = false;
        QObject::connect(&model, &TThumbListModel::EnumerationFinished, [&] { headers = true; });
        model.SetFolder(photos.path());
        waitFor(model, [&] { return headers; });
        ASSERT_EQ(model.rowCount(), 4);
        requestEveryThumbnailAndWait(model);
        check(model);
        EXPECT_TRUE(model.SaveStore());
    };
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "first visit" : "from the store");
        visit([&](TThumbListModel& model) {
            const TThumbItem& card
                = model.Item(model.RowOfFile(photos.filePath(QStringLiteral("card.gif"))));
            EXPECT_TRUE(card.ThumbFailed);
            EXPECT_TRUE(card.Thumb.isNull());
            const QString why = ThumbRefusalText(card.ThumbRefusal);
            EXPECT_TRUE(why.contains(QStringLiteral("16384"))) << why.toStdString();
            for (const auto& [name, words] :
                {std::pair{"cut.jpg", "640 \u00D7 480 pixels is damaged"},
                    std::pair{"text.jpg", "no picture header begins its 18 bytes"}}) {
                const TThumbItem& item
                    = model.Item(model.RowOfFile(photos.filePath(QLatin1String(name))));
                EXPECT_TRUE(item.ThumbFailed) << name;
                const QString reason = ThumbRefusalText(item.ThumbRefusal);
                EXPECT_TRUE(reason.contains(QString::fromUtf8(words))) << reason.toStdString();
            }
            const TThumbItem& photo
                = model.Item(model.RowOfFile(photos.filePath(QStringLiteral("photo.jpg"))));
            EXPECT_FALSE(photo.ThumbFailed);
            EXPECT_EQ(photo.Thumb.size(), QSize(128, 96));
        });
    }

    // The cell shows a mark where a picture would be, unlike one still loading.
    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".gif."));
    bool listed = false;
    QObject::connect(&model, &TThumbListModel::EnumerationFinished, [&] { listed = true; });
    model.SetFolder(photos.path());
    waitFor(model, [&] { return listed; });
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(model.Item(0).ThumbFailed);
    TZTEasyThumb painter;
    const QSize cell = painter.sizeHint(QStyleOptionViewItem(), model.index(0));
    const auto redPixels = [&](TThumbListModel& of) {
        QImage image(cell, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), cell);
        option.fontMetrics = QFontMetrics(QFont());
        painter.paint(&p, option, of.index(0));
        p.end();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return red;
    };
    EXPECT_GT(redPixels(model), cell.width() * cell.height() / 40) << "the no-entry sign";
    // a picture still loading has none
    TThumbListModel loading(QString{});
    loading.SetAcceptedExtensions(QStringLiteral(".jpg."));
    listed = false;
    QObject::connect(&loading, &TThumbListModel::EnumerationFinished, [&] { listed = true; });
    loading.SetFolder(photos.path());
    waitFor(loading, [&] { return listed; });
    ASSERT_EQ(loading.rowCount(), 3);
    loading.WaitForWork();
    EXPECT_EQ(redPixels(loading), 0);
}

// A folder left while its pictures are being decoded: their decodes end at once, so the list
// goes (and the program can end) without waiting for them. What was found out of them is
// nothing: the next visit tries them again rather than mark them or show them. The decodes
// are caught mid-way waiting for room in a decode budget held full, where, left to go on,
// they would wait until the budget is let go and then decode whole.
TEST(ThumbListModel, AFolderLeftMidDecodeEndsItsDecodesAndRemembersNothingOfThem)
{
    QTemporaryDir photos, cache;
    // BMP: decoded whole before it is made small (a PNG's thumbnail is made small as it is
    // read, and needs no room to wait for).
    QImage picture(1800, 1800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(picture.save(photos.filePath(QStringLiteral("slow%1.bmp").arg(i)), "BMP"));
    const auto listed = [&](TThumbListModel& model) {
        model.SetAcceptedExtensions(QStringLiteral(".bmp."));
        bool headers = false;
        QObject::connect(&model, &TThumbListModel::EnumerationFinished, [&] { headers = true; });
        model.SetFolder(photos.path());
        waitFor(model, [&] { return headers; });
        ASSERT_EQ(model.rowCount(), 2);
    };
    {
        const test::FullDecodeBudget full;
        {
            TThumbListModel model(cache.path());
            listed(model);
            for (int row = 0; row < model.rowCount(); ++row)
                model.RequestThumbnail(row);
            ASSERT_TRUE(test::FullDecodeBudget::waitForWaitingDecodes(2));
        } // the list goes, once its workers are done
        EXPECT_FALSE(full.gaveWay()) << "the list waited for its decodes";
    }

    TThumbListModel again(cache.path());
    listed(again);
    for (int row = 0; row < again.rowCount(); ++row) {
        EXPECT_FALSE(again.Item(row).ThumbFailed) << again.Item(row).Name.toStdString();
        EXPECT_TRUE(again.Item(row).Thumb.isNull()) << again.Item(row).Name.toStdString();
    }
}

// Lists the folder and waits, with the event loop alone, until the list says it is done.
bool listedAlone(TThumbListModel& model, const QString& folder)
{
    bool finished = false;
    QObject::connect(&model, &TThumbListModel::EnumerationFinished, [&] { finished = true; });
    model.SetFolder(folder);
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < test::kStateWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return finished;
}

// A list whose pool could start no thread still looks at its folder (on the calling thread),
// and one that could not look says so, where an empty list told a person that the folder
// holds no photo; and it ends at once: a listing handed to a pool that could start no thread
// was never run, and the list's end waited for it for ever.
TEST(ThumbListModel, AListThatCannotLookSaysSoAndEndsAtOnce)
{
    QTemporaryDir photos, cache;
    for (int i = 0; i < 3; ++i)
        writeFile(photos.filePath(QStringLiteral("p%1.jpg").arg(i)), jpegWithDate(40, 30, {}));
    // the child gives up root for a user who may start no thread: it must still read them
    QFile::setPermissions(photos.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const int code = RunInChild([&] {
        if (!NoMoreThreadsForThisUser())
            return 90;
        {
            TThumbListModel model(cache.path());
            model.SetAcceptedExtensions(QStringLiteral(".jpg."));
            if (!listedAlone(model, photos.path()))
                return 1;
            if (model.LookOutcome() != FolderLook::Looked || model.rowCount() != 3)
                return 2;
        }
        return 0;
    });
    if (code != 90) { // 90: no thread limit can be set here
        EXPECT_EQ(code, 0) << "no thread";
    }

    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".jpg."));
    ASSERT_TRUE(listedAlone(model, photos.filePath(QStringLiteral("gone"))));
    EXPECT_EQ(model.LookOutcome(), FolderLook::Unreadable);
    ASSERT_TRUE(listedAlone(model, photos.path()));
    EXPECT_EQ(model.LookOutcome(), FolderLook::Looked);
    EXPECT_EQ(model.rowCount(), 3);
}

// A photo that is a link to a FIFO nobody writes: its header read waited in it for ever, and
// the list's end with it. It is refused at its opening now, so the list ends with no worker
// left behind.
TEST(ThumbListModel, APhotoThatIsAFifoHoldsNeitherAWorkerNorTheListsEnd)
{
    QTemporaryDir photos, cache, elsewhere;
    writeFile(photos.filePath(QStringLiteral("a.jpg")), jpegWithDate(40, 30, {}));
    const QByteArray fifo = elsewhere.filePath(QStringLiteral("pipe")).toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(
        QFile::link(QString::fromLocal8Bit(fifo), photos.filePath(QStringLiteral("b.jpg"))));
    const int code = RunInChild([&] {
        {
            TThumbListModel model(cache.path());
            model.SetAcceptedExtensions(QStringLiteral(".jpg."));
            if (!listedAlone(model, photos.path()) || model.rowCount() != 2)
                return 1;
        }
        return WorkerPool::WorkersLeftBehind() == 0 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

// The folder a person merely opens: twenty pictures of every kind that claim far more than
// their data holds (a download, a card from a friend, a card reader's leftover) beside real
// photos. Every photo gets its thumbnail, every picture the rules refuse is marked so, and
// the folder costs little memory and time, where two such files once took 2.2 GB and 90 s.
TEST(ThumbListModel, AFolderOfHostilePicturesBesideRealPhotos)
{
    ALBUMEN_REQUIRE_FIXTURES("images/jpeg");
    namespace hostile = albumen::test::hostile;
    using hostile::JpegColour;
    QTemporaryDir photos, cache;
    const struct {
        const char* name;
        QByteArray data;
        bool refused; // a flat picture is as cheap to show as it is to hold: it is shown
        qint64 sparseTail = 0; // zeros after the data, in a hole of the file
    } hostiles[] = {
        {"scans-2000.jpg", hostile::progressiveJpeg(2048, 2048, JpegColour::Grey, 2000), true},
        {"scans-20000.jpg", hostile::progressiveJpeg(4096, 4096, JpegColour::Grey, 20000), true},
        {"scans-255.jpg", hostile::progressiveJpeg(4096, 4096, JpegColour::Grey, 255), true},
        {"scans-255-colour.jpg", hostile::progressiveJpeg(8192, 8192, JpegColour::Colour, 255),
            true},
        {"flat-16000.jpg", hostile::flatBaselineJpeg(16000, 16000, JpegColour::Grey), false},
        {"flat-26000.jpg", hostile::flatBaselineJpeg(26000, 11400, JpegColour::Colour), false},
        {"flat-progressive.jpg", hostile::progressiveJpeg(19200, 15400, JpegColour::Colour, 3),
            true},
        {"screen.gif", hostile::gifScreenAroundOnePixel(16384, 16384), true},
        {"row-ends.bmp", hostile::bmpRle8(16384, 16383, 32766), true},
        {"end-code.bmp", hostile::bmpRle8(16384, 16383, 0), true},
        // Made small as their rows are read: shown, for the time their rows take to inflate or
        // to be run-length decoded.
        {"one-bit.png", hostile::pngZeroRows(16384, 16384, 1, 0), false},
        {"palette.png", hostile::pngZeroRows(16384, 16384, 8, 3), false},
        {"rgba.png", hostile::pngZeroRows(16384, 16383, 8, 6), false},
        {"one-bit.tif", hostile::tiffDeflateZeros(16384, 16384), false},
        {"empty-rows.psd", hostile::psdEmptyRows(16384, 16384), true},
        {"runs.pcx", hostile::pcxRuns(16384, 16384), false},
        {"runs.tga", hostile::tgaRuns(16384, 16384), false},
        {"png-inside.ico", hostile::icoHolding(hostile::pngZeroRows(16384, 16384, 1, 0)), true},
        {"stray.jpg", QByteArray("\xFF\xD8", 2), true, qint64(1) << 30},
        {"stray.png", QByteArray("\x89PNG\r\n\x1A\n", 8), true, qint64(1) << 30},
    };
    for (const auto& picture : hostiles) {
        QFile file(photos.filePath(QLatin1String(picture.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(picture.data), picture.data.size());
        if (picture.sparseTail) {
            ASSERT_TRUE(file.resize(picture.data.size() + picture.sparseTail));
        }
    }
    QStringList real;
    for (const QString& name : QDir(fixtureDir).entryList({QStringLiteral("*.jpg")}))
        if (name != QLatin1String("truncated_jpeg.jpg")
            && QFile::copy(QDir(fixtureDir).filePath(name), photos.filePath(name)))
            real << name;
    ASSERT_GE(real.size(), 5);

    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".jpg.gif.bmp.png.tif.psd.pcx.tga.ico."));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    const qint64 peak = test::peakMemoryGrowth([&] {
        bool headers = false;
        QObject::connect(&model, &TThumbListModel::EnumerationFinished, [&] { headers = true; });
        model.SetFolder(photos.path());
        // generous: a busy machine may take its time, and a stall shows as a missing thumbnail
        while (!headers && wall.elapsed() < 120000) {
            model.WaitForWork();
            QCoreApplication::processEvents();
        }
        for (int row = 0; row < model.rowCount(); ++row)
            model.RequestThumbnail(row);
        const auto waiting = [&] {
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.Item(row).Thumb.isNull() && !model.Item(row).ThumbFailed)
                    return true;
            return false;
        };
        while (waiting() && wall.elapsed() < 120000) {
            model.WaitForWork();
            QCoreApplication::processEvents();
        }
    });
    getrusage(RUSAGE_SELF, &after);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime)
        - seconds(before.ru_stime);
    std::printf("%d files: %.2f s CPU, %.2f s wall, peak growth %lld MB\n", model.rowCount(), cpu,
        wall.elapsed() / 1000.0, static_cast<long long>(peak >> 20));
    ASSERT_EQ(model.rowCount(), int(std::size(hostiles)) + real.size());
    for (const QString& name : real) {
        const TThumbItem& photo = model.Item(model.RowOfFile(photos.filePath(name)));
        EXPECT_FALSE(photo.Thumb.isNull()) << name.toStdString();
    }
    for (const auto& picture : hostiles) {
        const TThumbItem& item
            = model.Item(model.RowOfFile(photos.filePath(QLatin1String(picture.name))));
        EXPECT_EQ(item.ThumbFailed, picture.refused) << picture.name;
        EXPECT_NE(item.ThumbFailed, !item.Thumb.isNull()) << picture.name << ": still loading";
    }
    EXPECT_LT(peak, qint64(500) << 20);
}

// A name the cell shows shortened is shown whole on hover, also without hints: photos
// whose names differ only in the shortened part are told apart. A name shown whole gets
// no hover text.
TEST(ThumbListView, AShortenedNameIsShownWholeOnHover)
{
    QTemporaryDir photos, cache;
    const QString longName = QStringLiteral("Landscape holiday by the lake 0001.jpg");
    writeFile(photos.filePath(longName), jpegWithDate(64, 48, {}));
    writeFile(photos.filePath(QStringLiteral("a.jpg")), jpegWithDate(64, 48, {}));
    TThumbListModel model(cache.path());
    model.SetAcceptedExtensions(QStringLiteral(".jpg."));
    bool headers = false;
    QObject::connect(&model, &TThumbListModel::HeadersReady, [&] { headers = true; });
    model.SetFolder(photos.path());
    waitFor(model, [&] { return headers; });
    ASSERT_EQ(model.rowCount(), 2);
    TThumbListView view;
    view.SetModel(&model);
    view.SetCell(1, true);
    view.ShowHints = false;
    view.resize(400, 300);
    view.show();
    const auto hover = [&](const QString& name) {
        QToolTip::hideText();
        const QRect cell = view.visualRect(model.index(model.RowOfFile(photos.filePath(name)), 0));
        QHelpEvent event(
            QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(view.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(QStringLiteral("a.jpg")), QString());
    EXPECT_EQ(hover(longName), longName);
    // Hints, where there are some, come first.
    view.ShowHints = true;
    view.HintText = [](int) { return QStringLiteral("hint"); };
    EXPECT_EQ(hover(longName), QStringLiteral("hint"));
    QToolTip::hideText();
}

} // namespace
} // namespace albumen::test
