// Books as users' disks deliver them: parts missing, more pages than the style offers
// now, hostile archives, and what opening a book costs the disk.

#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "foundation/startup/Debug.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include <QDirIterator>
#include <QMutex>
#include <QProcess>

#include "BookFixture.h"
#include "CpuTime.h"
#include "FileContents.h"

#include <dlfcn.h>
#include <unistd.h>

// ---- syncs of files below a watched folder
//
// The test binary defines fsync and fdatasync itself, so the calls of our code and of Qt's
// (QSaveFile) come here first; each is counted when its file lies below the folder being
// watched, then passed on to the C library.

namespace {

QMutex syncMutex;
QByteArray watchedFolder; // with a final "/"; empty: nothing is counted
int watchedSyncs = 0;

void countSync(int fd)
{
    char path[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), path, sizeof path - 1);
    if (size <= 0)
        return;
    const QMutexLocker lock(&syncMutex);
    if (!watchedFolder.isEmpty() && QByteArray(path, size).startsWith(watchedFolder))
        ++watchedSyncs;
}

template <typename Function>
Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = realFunction<int (*)(int)>("fsync");
    countSync(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = realFunction<int (*)(int)>("fdatasync");
    countSync(fd);
    return real(fd);
}

namespace albumen::test {
namespace {

// Counts the syncs of files below a folder while it lives.
class SyncWatch {
public:
    explicit SyncWatch(const QString& folder)
    {
        const QMutexLocker lock(&syncMutex);
        watchedFolder = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
        watchedSyncs = 0;
    }
    ~SyncWatch()
    {
        const QMutexLocker lock(&syncMutex);
        watchedFolder.clear();
    }
    int count() const
    {
        const QMutexLocker lock(&syncMutex);
        return watchedSyncs;
    }
};

class DamagedBooks : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        ASSERT_TRUE(files.isValid());
    }

    TZTNewData classic(int pages) const
    {
        TZTNewData data;
        data.Product = QStringLiteral("00");
        data.Format = 1;
        data.Style = QStringLiteral("classic");
        data.PageCount = pages;
        return data;
    }

    QString target(const QString& name) const { return files.filePath(name); }

    // A copy of an archive of this program without the entries `leaveOut` names.
    void copyWithout(const QString& from, const QString& to, const QStringList& leaveOut)
    {
        zip::ZipArchiveReader reader(from);
        reader.setPassword(ArchivePassword());
        zip::ZipArchiveWriter writer(to);
        writer.setPassword(ArchivePassword());
        for (int i = 0; i < reader.entries().size(); ++i) {
            const QString name = reader.entries()[i].name;
            if (!leaveOut.contains(name))
                writer.addData(reader.readEntry(i), name, zip::compressionForName(name));
        }
        writer.setComment(zip::readArchiveComment(from).value());
        writer.close();
    }

    // Runs a script of Debian's python with the archive path as its first argument.
    void python(const QString& archive, const QString& script)
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // A project archive with the comment of a real book and the entries the script adds
    // to the zipfile.ZipFile `z` (project.dat is there already).
    QString hostileArchive(const QString& name, const QString& entries)
    {
        EXPECT_TRUE(edit->New(classic(24)));
        const QString good = target(QStringLiteral("good-%1").arg(name));
        EXPECT_TRUE(edit->Save(good, QStringLiteral("ver2a"), QString()));
        QByteArray description;
        {
            zip::ZipArchiveReader reader(good);
            reader.setPassword(ArchivePassword());
            description = reader.readEntry(
                reader.indexOf(QStringLiteral("project.dat"), Qt::CaseSensitive));
        }
        const QString path = target(name);
        python(path,
            QStringLiteral("import sys, zipfile, zlib, struct\n"
                           "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                           "z.writestr('project.dat', bytes.fromhex('%1'))\n"
                           "z.comment = bytes.fromhex('%2')\n")
                    .arg(QString::fromLatin1(description.toHex()),
                        QString::fromLatin1(zip::readArchiveComment(good).value().toHex()))
                + entries + QStringLiteral("\nz.close()\n"));
        edit->Close();
        return path;
    }

    QTemporaryDir files;
};

// A book whose archive lacks a part file, or whose object names a data file of another
// computer, opens, and every save of it works: each missing part is logged once.
TEST_F(DamagedBooks, MissingPartsAreReportedOnceAndDoNotBlockSaves)
{
    ASSERT_TRUE(edit->New(classic(24)));
    TFBSinglePage& page = *edit->DoublePages[2]->LeftPage;
    const QString lost = addImage(page, "20;30;0;80;60")->Id;
    const QString kept = addImage(page, "120;30;0;80;60")->Id;
    TFBObjectIni* elsewhere = addImage(page, "20;130;0;80;60", false);
    elsewhere->SetValue("data", "C:\\Users\\Oma\\Pictures\\beach");
    const QString foreign = elsewhere->Id;
    const std::size_t objects = page.Objects.size();
    const QString whole = target(QStringLiteral("whole.bri"));
    ASSERT_TRUE(edit->Save(whole, QStringLiteral("ver2a"), QString()));
    const QString damaged = target(QStringLiteral("damaged.bri"));
    copyWithout(whole, damaged, {lost + QStringLiteral(".image")});

    DebugLogInit();
    ASSERT_TRUE(edit->Load(damaged));
    EXPECT_FALSE(QFileInfo::exists(QDir(home()).filePath(lost + QStringLiteral(".image"))));
    const QString saveAs = target(QStringLiteral("save as.bri"));
    const QString backup = target(QStringLiteral("backup.bri"));
    EXPECT_TRUE(edit->Save(damaged, QStringLiteral("ver2a"), QString())) << "Save";
    EXPECT_TRUE(edit->Save(saveAs, QStringLiteral("ver2a"), QString())) << "Save As";
    EXPECT_TRUE(edit->Save(backup, QStringLiteral("ver2a;export"), QString())) << "Backup";
    const QString log = QString::fromUtf8(readFile(DebugFolder() + QStringLiteral("debug.log")));
    DebugLogDone();
    for (const QString& id : {lost, foreign}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(log.count(QStringLiteral("the img object %1 has no part file").arg(id)), 1)
            << log.toStdString();
    }
    EXPECT_FALSE(log.contains(kept)) << log.toStdString();

    // what was saved opens again, with the part that is there
    for (const QString& file : {damaged, saveAs, backup}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(TestZip(file, ArchivePassword()));
        ASSERT_TRUE(edit->Load(file));
        EXPECT_TRUE(QFileInfo(QDir(home()).filePath(kept + QStringLiteral(".image"))).isFile());
        EXPECT_EQ(edit->DoublePages[2]->LeftPage->Objects.size(), objects);
    }
}

// A book may have more pages than its style lists now (double pages inserted, or the
// library updated): it opens again. Only the program's own maximum bounds the count.
TEST_F(DamagedBooks, BooksLargerThanTheStylesListOpenAgain)
{
    ASSERT_TRUE(edit->New(classic(72))); // the classic style lists 24 to 64 pages
    const int doublePages = edit->DoublePageCount();
    const QString file = target(QStringLiteral("large.bri"));
    ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
    ASSERT_TRUE(edit->Load(file));
    EXPECT_EQ(edit->GetPageCount(), 72);
    EXPECT_EQ(edit->DoublePageCount(), doublePages);

    EXPECT_FALSE(edit->New(classic(TFBEdit::MaxPageCount + 2)));
    EXPECT_TRUE(edit->NoBook);
}

// Opening extracts into the scratch working folder, which the archive can always give
// again: none of its files is forced to the disk, while a save still makes its archive
// durable before it takes the book's name.
TEST_F(DamagedBooks, OpeningSyncsNothingInTheWorkingFolder)
{
    ASSERT_TRUE(edit->New(classic(24)));
    TFBSinglePage& page = *edit->DoublePages[2]->LeftPage;
    for (int i = 0; i < 5; ++i)
        addImage(page, "20;30;0;80;60");
    const QString file = target(QStringLiteral("book.bri"));
    {
        const SyncWatch saving(files.path());
        ASSERT_TRUE(edit->Save(file, QStringLiteral("ver2a"), QString()));
        EXPECT_GT(saving.count(), 0) << "the saved book is synced (and syncs are seen)";
    }
    const SyncWatch opening(home());
    ASSERT_TRUE(edit->Load(file));
    EXPECT_GT(QDir(home()).entryList(QDir::Files).size(), 10);
    EXPECT_EQ(opening.count(), 0);
}

// Archives built to cost the disk or the clock: refused at once, leaving nothing behind.
TEST_F(DamagedBooks, ArchivesThatWouldFloodTheWorkingFolderAreRefusedAtOnce)
{
    const struct {
        const char* name;
        const char* entries;
    } rows[] = {
        // more entries than any book has (9 MB)
        {"entries.bri", "for n in range(100000):\n    z.writestr('e%d.text' % n, b'')"},
        // declares 1,000 bytes and holds 300 MiB: found out at byte 1,001
        {"bomb.bri",
            "z.writestr('bomb.image', bytes(300 * 1024 * 1024))\n"
            "z.close()\n"
            "d = bytearray(open(sys.argv[1], 'rb').read())\n"
            "for sig, at in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
            "    p = d.find(sig)\n"
            "    while p >= 0:\n"
            "        if d.find(b'bomb.image', p, p + 80) > 0:\n"
            "            d[p + at:p + at + 4] = struct.pack('<I', 1000)\n"
            "        p = d.find(sig, p + 4)\n"
            "open(sys.argv[1], 'wb').write(d)\n"
            "z = zipfile.ZipFile(sys.argv[1], 'a')"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString archive
            = hostileArchive(QString::fromLatin1(row.name), QString::fromLatin1(row.entries));
        const CpuStopwatch cpu;
        EXPECT_FALSE(edit->Load(archive));
        EXPECT_LT(cpu.elapsed(), 20000 * kCpuSlowness);
        EXPECT_TRUE(edit->NoBook);
        EXPECT_TRUE(QDir(home()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A book whose photo is a small picture followed by a gigabyte of zeros (a TIFF with a sparse
// tail, packed into a book of 1 MB) opens into a working folder that takes the disk of its
// data, and the photo reads back and is saved again byte for byte.
TEST_F(DamagedBooks, APhotoOfAGigabyteOfZerosOpensIntoTheDiskItsDataTakes)
{
    constexpr qint64 GiB = 1024 * 1024 * 1024;
    ASSERT_TRUE(edit->New(classic(24)));
    const QString name
        = addImage(*edit->DoublePages[2]->LeftPage, "20;30;0;80;60")->Id + QStringLiteral(".image");
    Bitmap32 pixels(16, 16);
    pixels.clear(0xFF3080C0u);
    const QByteArray tiff = encodeImage(pixels, ImageKind::Tiff);
    {
        QFile photo(QDir(home()).filePath(name));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        ASSERT_EQ(photo.write(tiff), tiff.size());
        ASSERT_TRUE(photo.resize(tiff.size() + GiB));
    }
    const QByteArray expected = streamedSha1(QDir(home()).filePath(name));
    const QString book = target(QStringLiteral("sparse.bri"));
    ASSERT_TRUE(edit->Save(book, QStringLiteral("ver2a"), QString()));
    edit->Close();
    ASSERT_LT(QFileInfo(book).size(), 8 * 1024 * 1024);

    ASSERT_TRUE(edit->Load(book));
    const QString photo = QDir(home()).filePath(name);
    EXPECT_EQ(QFileInfo(photo).size(), tiff.size() + GiB);
    EXPECT_EQ(streamedSha1(photo).toHex(), expected.toHex());
    if (keepsHoles(home())) {
        qint64 taken = 0;
        QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            taken += allocatedBytes(files.next());
        EXPECT_LT(taken, 8 * 1024 * 1024) << "the working folder takes " << taken << " bytes";
    }

    const QString again = target(QStringLiteral("again.bri"));
    ASSERT_TRUE(edit->Save(again, QStringLiteral("ver2a"), QString()));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import hashlib, sys, zipfile\n"
                           "h = hashlib.sha1()\n"
                           "with zipfile.ZipFile(sys.argv[1]).open(sys.argv[2],\n"
                           "        pwd=bytes.fromhex(sys.argv[3])) as f:\n"
                           "    for piece in iter(lambda: f.read(1 << 20), b''):\n"
                           "        h.update(piece)\n"
                           "print(h.hexdigest())\n"),
            again, name, QString::fromLatin1(ArchivePassword().toLatin1().toHex())});
    ASSERT_TRUE(python.waitForFinished(300000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), expected.toHex());
}

} // namespace
} // namespace albumen::test
