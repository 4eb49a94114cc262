// Thumbnails of big photos and a big Lanczos resample, with vipsthumbnail and ImageMagick's
// convert -thumbnail timed on the same files in the same run for comparison.
//
// The 50 test photos (12 megapixels each) are made once and kept in
// $ALBUMEN_BENCH_PHOTOS (default: <temp>/albumen-bench-photos).

#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/JpegCodec.h"
#include "platform/system/Processors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

using namespace albumen;

namespace {

// Times thumbnail making, a large resample and a full JPEG decode on generated photos. The photos
// are written to a folder on first need and reused by later runs, so the benchmarks that read
// files go through preparePhotos before their timed loop. The thumbnail benchmarks add up their
// own seconds and hand them to reportPerPhoto, which gives one comparable figure whether the work
// ran on one thread, on several or in another program.
constexpr int PhotoCount = 50;
constexpr int PhotoWidth = 4000; // 12 megapixels
constexpr int PhotoHeight = 3000;
constexpr int ThumbnailSize = 160;

// Something like a photo for the encoder: smooth light, shapes and sensor noise.
Bitmap32 makePhoto(int width, int height, std::uint32_t seed)
{
    Bitmap32 photo(width, height);
    // The added 1 matters for photo 0: a state of 0 would stay 0 through every shift and xor, and
    // the noise would be a constant.
    std::uint32_t state = seed * 2654435761u + 1;
    auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The low four bits less 8 give a value from -8 to 7.
        return int(state & 15) - 8;
    };
    // Shifts the waves by seed, so the photos differ in content and not just in noise.
    const double phase = seed * 0.7;
    for (int y = 0; y < height; ++y) {
        Color32* row = photo.scanLine(y);
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            const double wave = std::sin(fx * 9 + phase) * std::cos(fy * 7 - phase);
            const int r = int(120 + 90 * wave + 40 * fx) + noise();
            const int g = int(100 + 70 * std::sin(fy * 5 + fx * 3 + phase)) + noise();
            const int b = int(140 - 80 * fy + 50 * wave) + noise();
            // Red can come close to 120 + 90 + 40 = 250 before up to 7 of noise is added, so it
            // may pass 255 and needs the clamp.
            row[x] = color32(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return photo;
}

QString photoFolder()
{
    // An empty variable counts as unset.
    const QByteArray configured = qgetenv("ALBUMEN_BENCH_PHOTOS");
    return configured.isEmpty() ? QDir::tempPath() + "/albumen-bench-photos"
                                : QString::fromLocal8Bit(configured);
}

// Photos already on disk are taken by name without a look at their content. After a change to
// makePhoto, the size or the quality, the folder has to be deleted by hand or the old pictures go
// on being measured.
QStringList preparePhotos()
{
    static QStringList files;
    if (!files.isEmpty())
        return files;
    const QString folder = photoFolder();
    QDir().mkpath(folder);
    for (int i = 0; i < PhotoCount; ++i) {
        const QString file
            = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        // The file is written atomically because a half-written photo from an interrupted run
        // would pass this test next time.
        if (!QFile::exists(file))
            writeFileAtomically(
                file, encodeJpeg(makePhoto(PhotoWidth, PhotoHeight, std::uint32_t(i)), 90));
        files.append(file);
    }
    return files;
}

// Expects the seconds summed over all iterations. Three iterations over 50 photos in 1.5 s give
// 1500 / 150 = 10 ms per photo.
void reportPerPhoto(benchmark::State& state, double seconds, qsizetype photos)
{
    state.counters["ms_per_photo"] = seconds * 1000.0 / double(state.iterations() * photos);
}

void BM_OurThumbnails(benchmark::State& state)
{
    const QStringList photos = preparePhotos();
    // Each iteration writes the same file names again, so the folder holds one set of thumbnails
    // however often the loop runs.
    QTemporaryDir out;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < photos.size(); ++i)
            if (!CreateScaledJpeg(photos[i], out.filePath(QString::number(i) + ".jpg"),
                    ThumbnailSize, ThumbnailSize))
                state.SkipWithError("a thumbnail failed");
        seconds += timer.nsecsElapsed() / 1e9;
    }
    reportPerPhoto(state, seconds, photos.size());
}

// The same work spread over the cores this process may use, as a photo list making its
// thumbnails would.
void BM_OurThumbnailsOnAllCores(benchmark::State& state)
{
    const QStringList photos = preparePhotos();
    QTemporaryDir out;
    double seconds = 0;
    const int threads = UsableProcessorCount();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The threads draw photo numbers from this one counter, so no photo is done twice and a
        // slow one doesn't hold up a share fixed in advance.
        std::atomic<int> next{0};
        // Workers just raise this flag; the benchmark state is touched by the main thread alone,
        // after the joins.
        std::atomic<bool> failed{false};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                // Each thread stops at its first number past the end, so with 50 photos and 8
                // threads the counter finishes at 58.
                for (int i = next++; i < photos.size(); i = next++)
                    if (!CreateScaledJpeg(photos[i], out.filePath(QString::number(i) + ".jpg"),
                            ThumbnailSize, ThumbnailSize))
                        failed = true;
            });
        // The workers hold references to next and failed, which live in this loop body, so they
        // must have ended before it does. Starting and joining the threads is part of the measured
        // time.
        for (auto& t : pool)
            t.join();
        if (failed)
            state.SkipWithError("a thumbnail failed");
        seconds += timer.nsecsElapsed() / 1e9;
    }
    reportPerPhoto(state, seconds, photos.size());
}

// Times an external program over all photos; skips when it is not installed.
void runExternal(benchmark::State& state, const QString& program,
    const std::function<QList<QStringList>(const QStringList&, const QString&)>& calls)
{
    // Given a folder list, Qt searches there and not in PATH, so a copy installed elsewhere is not
    // found.
    const QString path = QStandardPaths::findExecutable(program, {"/usr/bin"});
    if (path.isEmpty()) {
        state.SkipWithError((program + " is not installed").toStdString().c_str());
        return;
    }
    const QStringList photos = preparePhotos();
    QTemporaryDir out;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Each argument list is one process, so the cost of starting the program is paid once per
        // list and is included in the time.
        for (const QStringList& arguments : calls(photos, out.path())) {
            QProcess process;
            process.start(path, arguments);
            // Allows ten minutes per process. The wait also returns false when the program could
            // not be started.
            if (!process.waitForFinished(600000) || process.exitCode() != 0)
                state.SkipWithError(
                    (program + " failed: " + process.readAllStandardError()).toStdString().c_str());
        }
        // Needed because the callers are registered with UseManualTime, where the library takes
        // its time from this call instead of its own clock.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        seconds += timer.nsecsElapsed() / 1e9;
    }
    reportPerPhoto(state, seconds, photos.size());
}

void BM_VipsThumbnail(benchmark::State& state)
{
    // One process for all files, as vipsthumbnail is meant to be run.
    runExternal(state, "vipsthumbnail", [](const QStringList& photos, const QString& out) {
        // vipsthumbnail replaces %s by the input's base name, so one pattern gives every photo its
        // own output file.
        return QList<QStringList>{
            photos + QStringList{"--size", QString::number(ThumbnailSize), "-o", out + "/%s.jpg"}};
    });
}

void BM_ImageMagickThumbnail(benchmark::State& state)
{
    runExternal(state, "convert", [](const QStringList& photos, const QString& out) {
        QList<QStringList> calls;
        // One process per photo, 50 starts in all, unlike the single call above. Both %1 marks are
        // filled by the one argument, giving 160x160.
        for (int i = 0; i < photos.size(); ++i)
            calls.append({photos[i], "-thumbnail", QStringLiteral("%1x%1").arg(ThumbnailSize),
                out + "/" + QString::number(i) + ".jpg"});
        return calls;
    });
}

// The source is made in memory before the loop, so neither its drawing nor any JPEG work is timed.
// 6000 x 4000 shrinks by 0.54 on each side to 3240 x 2160.
void BM_Lanczos24To7Megapixels(benchmark::State& state)
{
    const Bitmap32 photo = makePhoto(6000, 4000, 99);
    const QSize target(3240, 2160); // 7 megapixels
    for (auto _ : state) {
        Bitmap32 result = resampled(photo, target, StretchFilter::Lanczos);
        benchmark::DoNotOptimize(result.bits());
    }
}

void BM_FullDecode12Megapixels(benchmark::State& state)
{
    QFile file(preparePhotos().first());
    file.open(QIODevice::ReadOnly);
    // The file is read once up front, which keeps disk access out of the decode time.
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        Bitmap32 photo = decodeJpeg(bytes);
        benchmark::DoNotOptimize(photo.bits());
    }
}

} // namespace

BENCHMARK(BM_OurThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OurThumbnailsOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ImageMagickThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// No fixed count here: the library repeats the resample until about two seconds have been
// measured.
BENCHMARK(BM_Lanczos24To7Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FullDecode12Megapixels)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
