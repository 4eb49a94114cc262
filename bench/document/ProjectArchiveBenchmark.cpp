// Saving and opening a book of 200 photos of 12 megapixels (one photo-like JPEG generated
// once per run, copied under 200 object ids, or the photos of $ALBUMEN_BENCH_PHOTOS in turn) in the
// archive form, against Info-ZIP's `zip -P` and `unzip -P` on the same working folder tree with the
// same password; saving it again in the folder form; and the opening of books crowded with files or
// objects.

#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "platform/imageview/ImageView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace albumen;

namespace {

constexpr int ArchivePhotoCount = 200;

QString editionLibrary()
{
    // bench binaries live in build/bench/document; the edition is in the source tree
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 6; ++up, dir.cdUp())
        if (dir.exists(QStringLiteral("data/edition/lib")))
            return dir.filePath(QStringLiteral("data/edition/lib"));
    return {};
}

// The password as printf escapes: the shell turns them into the Latin-1 bytes the archive
// uses (a QProcess argument would arrive as UTF-8).
QString passwordEscapes()
{
    QString text;
    for (const char c : ArchivePassword().toLatin1()) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 128 ? QString(QLatin1Char(c))
                           : QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
    }
    return text;
}

QByteArray photoJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::uint32_t seed = 1234;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            row[x] = qRgb(60 + x * 120 / 4000 + noise, 40 + y * 160 / 3000 + noise,
                80 + ((x + y) & 63) + noise);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A new classic book of 24 pages of the sample edition, its working folder below `dir`.
std::unique_ptr<TFBEdit> NewClassicBook(const QTemporaryDir& dir, ImageView& view)
{
    RegisterVirtualPath(QStringLiteral("libroot"), editionLibrary());
    RegisterVirtualPath(
        QStringLiteral("_tmp"), dir.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("home"), dir.filePath(QStringLiteral("work")));
    RegisterVirtualPath(
        QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
    RegisterObjectKinds();
    view.SetClientSize(QSize(800, 600));
    auto edit = std::make_unique<TFBEdit>(&view);
    TZTNewData data;
    data.Product = QStringLiteral("00");
    data.Format = 1;
    data.Style = QStringLiteral("classic");
    data.PageCount = 24;
    edit->New(data);
    return edit;
}

struct ArchiveBook {
    QTemporaryDir dir;
    ImageView view;
    std::unique_ptr<TFBEdit> edit;
    QString archive;

    ArchiveBook() : edit(NewClassicBook(dir, view))
    {
        // $ALBUMEN_BENCH_PHOTOS names a folder of real photos to take in turn instead
        QList<QByteArray> photos;
        const QDir real(qEnvironmentVariable("ALBUMEN_BENCH_PHOTOS"));
        if (!real.path().isEmpty() && real.path() != QLatin1String("."))
            for (const QFileInfo& file : real.entryInfoList(QDir::Files, QDir::Name)) {
                QFile f(file.filePath());
                if (f.open(QIODevice::ReadOnly))
                    photos << f.readAll();
            }
        if (photos.isEmpty())
            photos << photoJpeg();
        const QString home = ExpandToNativePath(QStringLiteral("{home}"));
        for (int i = 0; i < ArchivePhotoCount; ++i) {
            TFBSinglePage& page
                = *edit->DoublePages[std::size_t(1 + i % (edit->DoublePageCount() - 2))]->RightPage;
            TFBObjectIni* k = page.Append(
                std::make_unique<TFBObjectIni>(edit.get(), QString(), otImage, 2 + i, &page));
            k->SetValue("position", "10;10;0;50;50");
            QFile f(QDir(home).filePath(k->Id + QStringLiteral(".image")));
            f.open(QIODevice::WriteOnly);
            f.write(photos[i % photos.size()]);
            k->SetValue("data", "{home}\\" + k->Id.toLatin1());
        }
        archive = dir.filePath(QStringLiteral("book.zfb"));
    }
};

ArchiveBook& archiveBook()
{
    static ArchiveBook book;
    return book;
}

void BM_SaveArchive(benchmark::State& state)
{
    ArchiveBook& b = archiveBook();
    for (auto _ : state)
        if (!b.edit->Save(b.archive, QStringLiteral("ver2a"), QStringLiteral("benchmark")))
            state.SkipWithError("save failed");
    state.counters["MB"] = double(QFileInfo(b.archive).size()) / 1e6;
}
BENCHMARK(BM_SaveArchive)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same book saved again in the folder form, as Ctrl+S after a small change does: every
// photo is already in the book's folder and is read back, not copied. The folder goes where
// ALBUMEN_BENCH_SAVE_FOLDER says (a network share's mount), else beside the working folder.
void BM_SaveFolderFormAgain(benchmark::State& state)
{
    ArchiveBook& b = archiveBook();
    const QString folder = qEnvironmentVariable("ALBUMEN_BENCH_SAVE_FOLDER", b.dir.path());
    const QString book = QDir(folder).filePath(QStringLiteral("folder book.zfb"));
    if (!b.edit->Save(book, QString(), QStringLiteral("first"))) {
        state.SkipWithError("the first save failed");
        return;
    }
    const double cpuBefore = std::clock() / double(CLOCKS_PER_SEC);
    for (auto _ : state)
        if (!b.edit->Save(book, QString(), QStringLiteral("again")))
            state.SkipWithError("save failed");
    state.counters["cpu_s"] = benchmark::Counter(
        std::clock() / double(CLOCKS_PER_SEC) - cpuBefore, benchmark::Counter::kAvgIterations);
    qint64 bytes = 0;
    for (const QFileInfo& file :
        QDir(QDir(folder).filePath(QStringLiteral("folder book Files"))).entryInfoList(QDir::Files))
        bytes += file.size();
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_SaveFolderFormAgain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipPassword(benchmark::State& state)
{
    ArchiveBook& b = archiveBook();
    const QString work = ExpandToNativePath(QStringLiteral("{home}"));
    const QString out = b.dir.filePath(QStringLiteral("zip.zip"));
    for (auto _ : state) {
        QFile::remove(out);
        QProcess zip;
        zip.setWorkingDirectory(work);
        zip.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
                QStringLiteral("exec zip -q -r -P \"$(printf \"$1\")\" \"$2\" ."),
                QStringLiteral("sh"), passwordEscapes(), out});
        zip.waitForFinished(600000);
    }
}
BENCHMARK(BM_ZipPassword)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadArchive(benchmark::State& state)
{
    ArchiveBook& b = archiveBook();
    if (!QFileInfo::exists(b.archive))
        b.edit->Save(b.archive, QStringLiteral("ver2a"), QString());
    const double cpuBefore = std::clock() / double(CLOCKS_PER_SEC);
    for (auto _ : state)
        if (!b.edit->Load(b.archive))
            state.SkipWithError("load failed");
    state.counters["cpu_s"] = benchmark::Counter(
        std::clock() / double(CLOCKS_PER_SEC) - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["MB"] = double(QFileInfo(b.archive).size()) / 1e6;
}
BENCHMARK(BM_LoadArchive)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipPassword(benchmark::State& state)
{
    ArchiveBook& b = archiveBook();
    const QString out = b.dir.filePath(QStringLiteral("unzipped"));
    for (auto _ : state) {
        QDir(out).removeRecursively();
        QProcess unzip;
        unzip.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
                QStringLiteral("exec unzip -q -o -P \"$(printf \"$1\")\" \"$2\" -d \"$3\""),
                QStringLiteral("sh"), passwordEscapes(), b.archive, out});
        unzip.waitForFinished(600000);
        if (unzip.exitCode() != 0)
            state.SkipWithError("unzip failed");
    }
    QDir(out).removeRecursively();
}
BENCHMARK(BM_UnzipPassword)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A book whose opening once cost objects times files: `frames` empty image frames spread
// over the pages of a classic book of 24 pages, and `filler` empty files of no object in
// the archive beside them, without the pages' thumbnails (as another program or version
// may write it), so that the opening draws every page and loads every object. When
// $ALBUMEN_BENCH_BOOKS names a folder, the book is left there as well, to be opened in the
// program.
struct CrowdedBook {
    QTemporaryDir dir;
    ImageView view;
    std::unique_ptr<TFBEdit> edit;
    QString archive;

    CrowdedBook(const QString& name, int frames, int filler) : edit(NewClassicBook(dir, view))
    {
        for (int i = 0; i < frames; ++i) {
            TFBSinglePage& page
                = *edit->DoublePages[std::size_t(1 + i % (edit->DoublePageCount() - 2))]->RightPage;
            page.Append(
                    std::make_unique<TFBObjectIni>(edit.get(), QString(), otImage, 2 + i, &page))
                ->SetValue("position", "10;10;0;50;50");
        }
        const QDir home(ExpandToNativePath(QStringLiteral("{home}")));
        for (int i = 0; i < filler; ++i) {
            QFile f(home.filePath(QStringLiteral("filler%1.dat").arg(i, 5, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
        }
        for (const auto& doublePage : edit->DoublePages)
            doublePage->Thumbnail = Bitmap32();
        for (const QString& thumbnail : home.entryList({QStringLiteral("*.bmp")}, QDir::Files))
            QFile::remove(home.filePath(thumbnail));
        archive = dir.filePath(name);
        edit->Save(archive, QStringLiteral("ver2a"), QStringLiteral("benchmark"));
        const QString keep = qEnvironmentVariable("ALBUMEN_BENCH_BOOKS");
        if (!keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(name));
            QFile::copy(archive, QDir(keep).filePath(name));
        }
        edit->Close();
    }
};

void openCrowdedBook(benchmark::State& state, CrowdedBook& book)
{
    const double cpuBefore = std::clock() / double(CLOCKS_PER_SEC);
    for (auto _ : state)
        if (!book.edit->Load(book.archive))
            state.SkipWithError("load failed");
    state.counters["cpu_s"] = benchmark::Counter(
        std::clock() / double(CLOCKS_PER_SEC) - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["MB"] = double(QFileInfo(book.archive).size()) / 1e6;
}

void BM_OpenBookOfManyFiles(benchmark::State& state)
{
    static CrowdedBook book(QStringLiteral("many-files.bri"), 200, 64980);
    openCrowdedBook(state, book);
}
BENCHMARK(BM_OpenBookOfManyFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenBookOfManyObjects(benchmark::State& state)
{
    static CrowdedBook book(QStringLiteral("many-objects.bri"), 100000, 0);
    openCrowdedBook(state, book);
}
BENCHMARK(BM_OpenBookOfManyObjects)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
