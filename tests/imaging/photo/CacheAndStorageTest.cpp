/*
 * Checks the two places where pictures are kept outside a plain bitmap: a cache file, which stores
 * pictures in named chunks beside a key, and a pixel store, which holds its pixels in memory or in
 * a swap file. The cache tests save with one object and read with another, then change the file
 * behind the reader's back. The storage tests replace the amounts of free memory and disk space
 * with fixed numbers, so that the choice between memory, swap file and failure does not depend on
 * the machine.
 */
#include "PhotoTestSupport.h"

#include "foundation/text/CommonUtilities.h"
#include "imaging/photo/ZTBitmapStorage.h"
#include "imaging/photo/ZTImageCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace albumen;
using namespace albumen::phototest;

namespace {

// Reads at any byte offset, aligned or not, and does not check the length; the caller makes sure
// that four bytes are there.
qint32 int32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// A file that cannot be opened gives an empty array, so the comparison that follows fails instead
// of the helper.
QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the pair of queries a store asks: free memory, and free disk space for a path. Both
// amounts are captured by value because the store calls them after this function has returned.
TStorageEnvironment environment(qint64 memory, qint64 disk)
{
    return {[=] { return memory; }, [=](const QString&) { return disk; }};
}

} // namespace

TEST(ImageCache, EmptyCacheFileLayout)
{
    QTemporaryDir dir;
    TZTImageCache cache(1, dir.filePath(QStringLiteral("a.cac")), 90);
    cache.CacheKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(cache.Save());
    const QByteArray bytes = fileBytes(cache.FileName);
    // A 10-byte file header, an 8-byte chunk head, a 4-byte string length and the 32 characters of
    // the key: 54 bytes. It is asserted first because the reads below rely on the length.
    ASSERT_EQ(bytes.size(), 10 + 8 + 4 + 32);
    EXPECT_EQ(bytes.left(4), QByteArray("CACH"));
    // The header records the length of the whole file, itself included.
    EXPECT_EQ(int32At(bytes, 4), bytes.size());
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + 8), 1);
    EXPECT_EQ(bytes.mid(10, 4), QByteArray("INFO"));
    // The chunk's size leaves out its own 8-byte head: 4 for the string length plus 32 for the
    // key.
    EXPECT_EQ(int32At(bytes, 14), 36);
    EXPECT_EQ(int32At(bytes, 18), 32);
    EXPECT_EQ(bytes.mid(22), cache.CacheKey.toLatin1());
    EXPECT_EQ(cache.FileSize, bytes.size());
}

TEST(ImageCache, RoundTripAndKeyMismatch)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("b.cac"));
    // The first column is half transparent, so a picture format that drops alpha would fail the
    // comparison.
    const Bitmap32 full = makeBitmap(
        7, 5, [](int x, int y) { return color32(x * 30, y * 40, 9, x == 0 ? 128 : 255); });
    const Bitmap32 filtered = filled(3, 2, color32(1, 2, 3));
    {
        TZTImageCache cache(1, name, 90);
        cache.CacheKey = QStringLiteral("key-1");
        cache.FullBitmap = full;
        cache.FilteredBitmap = filtered;
        ASSERT_TRUE(cache.Save());
    }
    // The reader starts without a name or key; both the key and the file size it compares with
    // later come from Open.
    TZTImageCache cache(1, QString(), 90);
    cache.Open(name);
    EXPECT_EQ(cache.CacheKey, QStringLiteral("key-1"));
    EXPECT_EQ(cache.FileSize, QFileInfo(name).size());
    // The picture is in the file, but the caller asks for another key, so it must not be handed
    // out.
    EXPECT_FALSE(cache.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("key-2")));
    // The key is right this time, but no picture was saved under that chunk name.
    EXPECT_FALSE(cache.LoadBitmap(QStringLiteral("THUM"), QStringLiteral("key-1")));
    ASSERT_TRUE(cache.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("key-1")));
    EXPECT_TRUE(samePixels(cache.FullBitmap, full)); // BMP keeps the alpha
    ASSERT_TRUE(cache.LoadBitmap(QStringLiteral("FILT"), QStringLiteral("key-1")));
    EXPECT_TRUE(samePixels(cache.FilteredBitmap, filtered));

    // Loaded pictures are kept while the file keeps its size ...
    cache.FullBitmap.setPixel(0, 0, 0xFF00FF00u);
    // The green pixel exists only in memory; if it is still there after the call, the file was not
    // read again.
    EXPECT_TRUE(cache.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("key-1")));
    EXPECT_EQ(cache.FullBitmap.pixel(0, 0), 0xFF00FF00u);
    // ... and read again when someone else wrote it with another length.
    {
        TZTImageCache other(1, name, 90);
        other.CacheKey = QStringLiteral("key-1");
        // A 2 x 2 picture without a filtered one makes the file shorter than before, which is how
        // the reader notices the change.
        other.FullBitmap = filled(2, 2, color32(5, 6, 7));
        ASSERT_TRUE(other.Save());
    }
    ASSERT_TRUE(cache.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("key-1")));
    EXPECT_EQ(cache.FullBitmap.width(), 2);
    EXPECT_EQ(cache.FileSize, QFileInfo(name).size());
    // The other writer saved no filtered picture.
    cache.FilteredBitmap.setSize(0, 0);
    // The copy in memory was emptied above, so only the file could supply this picture.
    EXPECT_FALSE(cache.LoadBitmap(QStringLiteral("FILT"), QStringLiteral("key-1")));

    // A file rewritten for other settings is never taken, even under the key we remember.
    {
        TZTImageCache other(1, name, 90);
        other.CacheKey = QStringLiteral("key-9");
        // The size 4 x 4 again gives the file another length than the 2 x 2 picture did.
        other.FullBitmap = filled(4, 4, color32(5, 6, 7));
        ASSERT_TRUE(other.Save());
    }
    EXPECT_FALSE(cache.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("key-1")));
}

TEST(ImageCache, JpegCachesAndDamagedFiles)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("c.cac"));
    TZTImageCache cache(3, name, 70);
    cache.CacheKey = QStringLiteral("k");
    cache.FullBitmap = filled(16, 16, color32(200, 100, 50));
    ASSERT_TRUE(cache.Save());
    // With a one-letter key the INFO chunk ends at 10 + 8 + 4 + 1 = 23, and the JPEG start marker
    // follows at 33. A longer key would move this offset.
    EXPECT_EQ(fileBytes(name).mid(33, 2), QByteArray("\xFF\xD8")); // blob: master alpha, then JPEG
    TZTImageCache reader(3, QString(), 70);
    reader.Open(name);
    ASSERT_TRUE(reader.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("k")));
    // JPEG is lossy, so the level is compared with a tolerance, in the middle of a picture of one
    // colour.
    EXPECT_NEAR(int(redOf(reader.FullBitmap.pixel(8, 8))), 200, 4);

    QByteArray bytes = fileBytes(name);
    // Half the length cuts into the JPEG data but leaves the header and key whole, so the file
    // opens and only the loading of the picture fails.
    bytes.truncate(bytes.size() / 2);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    TZTImageCache damaged(3, QString(), 70);
    damaged.Open(name);
    EXPECT_FALSE(damaged.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("k")));

    // A cache whose first chunk claims more bytes than the file holds opens as a stale one.
    bytes[17] = char(0x7F);
    // Byte 17 is the highest byte of the little-endian chunk size that starts at 14, so INFO now
    // claims about 2 GB.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    TZTImageCache broken(3, QString(), 70);
    // Set beforehand to show that Open clears an old key when the file is damaged; otherwise the
    // load below could match it.
    broken.CacheKey = QStringLiteral("k");
    EXPECT_NO_THROW(broken.Open(name));
    EXPECT_TRUE(broken.CacheKey.isEmpty());
    EXPECT_FALSE(broken.LoadBitmap(QStringLiteral("FULL"), QStringLiteral("k")));

    // Save reports a missing folder by returning false; it does not create the folder.
    TZTImageCache nowhere(1, dir.filePath(QStringLiteral("no/such/d.cac")), 90);
    EXPECT_FALSE(nowhere.Save());
}

TEST(BitmapStorage, SwapStoreRoundTripLargerThanTheMemoryLimit)
{
    // Declared before the stores, so it is destroyed after them and their swap files still have
    // their folder when they are removed.
    EffectLibrary folders; // {wtmp}
    const Bitmap32 picture
        = makeBitmap(300, 200, [](int x, int y) { return color32(x, y, x ^ y, (x + y) & 0xFF); });
    TZTBitmapStorage store(
        TStorageMode::MemoryOrSwap, environment(100000, -1)); // 240000 bytes do not fit
    store.Assign(&picture);
    ASSERT_FALSE(store.SwapFile().isEmpty());
    // A store that lives in a swap file has no pixels in memory to point to.
    EXPECT_EQ(store.Bits(), nullptr);
    EXPECT_TRUE(store.SwapFile().startsWith(folders.path() + QStringLiteral("/wtmp/")));
    // Eight bytes come before the pixels, which take four bytes each.
    EXPECT_EQ(QFileInfo(store.SwapFile()).size(), 8 + 300 * 200 * 4);
    Bitmap32 back;
    store.AssignTo(back);
    EXPECT_TRUE(samePixels(back, picture));

    // Store to store, all four ways.
    TZTBitmapStorage memory(TStorageMode::MemoryOnly, environment(1 << 30, -1));
    memory.Assign(store); // swap file to memory
    ASSERT_NE(memory.Bits(), nullptr);
    // This mode goes to disk even though the reported 1 GiB of memory would hold the picture.
    TZTBitmapStorage swapped(TStorageMode::SwapFile, environment(1 << 30, -1));
    swapped.Assign(memory); // memory to swap file
    TZTBitmapStorage copied(TStorageMode::SwapFile, environment(1 << 30, -1));
    copied.Assign(swapped); // swap file to swap file
    TZTBitmapStorage again(TStorageMode::MemoryOnly, environment(1 << 30, -1));
    again.Assign(copied);
    TZTBitmapStorage last(TStorageMode::MemoryOnly, environment(1 << 30, -1));
    last.Assign(again); // memory to memory
    // Checked after the whole chain, so it also shows that a store is left intact by being copied
    // from.
    for (const TZTBitmapStorage* s : {&memory, &swapped, &copied, &again, &last}) {
        Bitmap32 out;
        s->AssignTo(out);
        EXPECT_TRUE(samePixels(out, picture));
    }

    // The name is noted while the store still has its file, because sizing to 0 x 0 deletes that
    // file.
    const QString swapFile = copied.SwapFile();
    copied.SetSize(0, 0);
    EXPECT_FALSE(QFileInfo::exists(swapFile));
    EXPECT_TRUE(copied.Empty());
    const QString storeFile = store.SwapFile();
    QString scopedFile;
    {
        TZTBitmapStorage scoped(TStorageMode::SwapFile, environment(1 << 30, -1));
        scoped.Assign(&picture);
        scopedFile = scoped.SwapFile();
        EXPECT_TRUE(QFileInfo::exists(scopedFile));
    }
    // The destructor removes the store's own swap file and leaves that of another living store in
    // place.
    EXPECT_FALSE(QFileInfo::exists(scopedFile));
    EXPECT_TRUE(QFileInfo::exists(storeFile));
}

TEST(BitmapStorage, OutOfMemoryAndFreeSpace)
{
    EffectLibrary folders;
    TZTBitmapStorage memoryOnly(TStorageMode::MemoryOnly, environment(1000, -1));
    // 100 x 100 x 4 = 40000 bytes exceed the limit of 1000, and this mode has no swap file to fall
    // back on. The failed call leaves the store empty.
    EXPECT_THROW(memoryOnly.SetSize(100, 100), std::bad_alloc);
    EXPECT_TRUE(memoryOnly.Empty());

    // The pixels take 4000000 bytes and 16 more are asked for. Exactly this much free space is
    // enough; one byte less is refused.
    const qint64 need = 1000LL * 1000 * 4 + 16;
    TZTBitmapStorage enough(TStorageMode::SwapFile, environment(0, need));
    EXPECT_NO_THROW(enough.SetSize(1000, 1000));
    EXPECT_EQ(enough.Width(), 1000);
    TZTBitmapStorage tooLittle(TStorageMode::SwapFile, environment(0, need - 1));
    EXPECT_THROW(tooLittle.SetSize(1000, 1000), std::bad_alloc);
    // Unknown free space counts as 1 GiB.
    TZTBitmapStorage unknown(TStorageMode::SwapFile, environment(0, -1));
    // 16000 x 16000 x 4 = 1024000000 bytes stay below 1073741824, while 17000 x 17000 x 4 =
    // 1156000000 do not.
    EXPECT_NO_THROW(unknown.SetSize(16000, 16000));
    EXPECT_THROW(unknown.SetSize(17000, 17000), std::bad_alloc);

    // A store sized but never written gives zeros.
    Bitmap32 zeros;
    enough.AssignTo(zeros);
    EXPECT_EQ(zeros.width(), 1000);
    EXPECT_EQ(zeros.pixel(500, 500), 0u);

    // Null empties, a bitmap of no size changes nothing.
    TZTBitmapStorage store(TStorageMode::MemoryOnly, environment(1 << 30, -1));
    const Bitmap32 small = filled(2, 2, Color32White);
    store.Assign(&small);
    const Bitmap32 none;
    store.Assign(&none);
    EXPECT_EQ(store.Width(), 2);
    store.Assign(static_cast<const Bitmap32*>(nullptr));
    EXPECT_TRUE(store.Empty());
}
