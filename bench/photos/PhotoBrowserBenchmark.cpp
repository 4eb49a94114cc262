// The photo browser over a big folder of 12-megapixel photos: from setting the folder to
// the first visible thumbnails painted (aim: under 2 s), the same from the thumbnail store
// on a second visit, and a sort by date taken over the whole folder. A 10 ms timer on the
// GUI thread measures the longest stall meanwhile (aim: never over 50 ms).
//
// 50 distinct photos are made once and kept in $ALBUMEN_BENCH_PHOTOS (default
// <temp>/albumen-bench-photos, the bitmap benchmark's folder); the browsed folder holds
// $ALBUMEN_BENCH_BROWSER_PHOTOS (default 2000) hard links to them, so the disk cost stays
// that of 50 photos.

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/bitmap/ImageCodec.h"
#include "platform/bitmap/JpegCodec.h"
#include "shell/panels/FmImageView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <unistd.h>

using namespace albumen;

namespace {

constexpr int DistinctPhotos = 50;
constexpr int PhotoWidth = 4000; // 12 megapixels
constexpr int PhotoHeight = 3000;

// A photo-like picture for the encoder: a diagonal light, a few soft discs, sensor noise.
Bitmap32 makePhoto(std::uint32_t seed)
{
    Bitmap32 photo(PhotoWidth, PhotoHeight);
    std::uint32_t state = seed * 747796405u + 2891336453u;
    const int cx = int(seed * 379 % PhotoWidth), cy = int(seed * 211 % PhotoHeight);
    for (int y = 0; y < PhotoHeight; ++y) {
        Color32* row = photo.scanLine(y);
        for (int x = 0; x < PhotoWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const int dx = (x - cx) >> 4, dy = (y - cy) >> 4;
            const int disc = std::max(0, 120 - (dx * dx + dy * dy) / 64);
            const int r = (x + y) * 160 / (PhotoWidth + PhotoHeight) + disc / 2 + noise + 40;
            const int g = y * 150 / PhotoHeight + disc / 3 + noise + 50;
            const int b = 200 - x * 120 / PhotoWidth + noise;
            row[x] = color32(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return photo;
}

QString photoFolder()
{
    const QByteArray configured = qgetenv("ALBUMEN_BENCH_PHOTOS");
    return configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/albumen-bench-photos")
                                : QString::fromLocal8Bit(configured);
}

int browsedCount()
{
    const int configured = qEnvironmentVariableIntValue("ALBUMEN_BENCH_BROWSER_PHOTOS");
    return configured > 0 ? configured : 2000;
}

// The browsed folder: hard links "img0000.jpg"... to the distinct photos, made once.
QString browsedFolder()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    const QString source = photoFolder();
    QDir().mkpath(source);
    QStringList photos;
    for (int i = 0; i < DistinctPhotos; ++i) {
        const QString file
            = QStringLiteral("%1/photo%2.jpg").arg(source).arg(i, 2, 10, QLatin1Char('0'));
        if (!QFile::exists(file))
            writeFileAtomically(file, encodeJpeg(makePhoto(std::uint32_t(i)), 90));
        photos << file;
    }
    const int count = browsedCount();
    folder = QStringLiteral("%1/browse-%2").arg(source).arg(count);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString link
            = QStringLiteral("%1/img%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::exists(link)
            && ::link(QFile::encodeName(photos[i % DistinctPhotos]).constData(),
                   QFile::encodeName(link).constData())
                != 0)
            QFile::copy(photos[i % DistinctPhotos], link); // another file system
    }
    return folder;
}

// The longest gap between the ticks of a 10 ms timer on the GUI thread.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    // The longest stall beyond the timer's own interval, in milliseconds.
    double LongestMs() const { return std::max(0.0, double(longest_) / 1e6 - 10.0); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The rows whose cells lie in the list's viewport.
QList<int> visibleRows(const TfmImageView& frame)
{
    QList<int> rows;
    const QRect area = frame.LV->viewport()->rect();
    for (int row = 0; row < frame.Model()->rowCount(); ++row)
        if (frame.LV->visualRect(frame.Model()->index(row, 0)).intersects(area))
            rows << row;
    return rows;
}

bool visibleThumbsDone(const TfmImageView& frame)
{
    const QList<int> rows = visibleRows(frame);
    if (rows.isEmpty())
        return false;
    for (int row : rows) {
        const TThumbItem& item = frame.Model()->Item(row);
        if (item.Thumb.isNull() && !item.ThumbFailed)
            return false;
    }
    return true;
}

struct Visit {
    double FirstThumbsMs = 0;
    double StallMs = 0;
};

// Sets the folder of a shown browser and runs the event loop until the visible cells have
// their thumbnails and are painted.
Visit visit(TfmImageView& frame, const QString& folder)
{
    Visit result;
    StallProbe probe;
    QElapsedTimer timer;
    timer.start();
    frame.SetFolder(folder);
    while (!visibleThumbsDone(frame) && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    frame.LV->viewport()->repaint();
    result.FirstThumbsMs = double(timer.nsecsElapsed()) / 1e6;
    // The rest of the folder's headers keep the pool busy: the GUI must stay free
    // meanwhile too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result.StallMs = probe.LongestMs();
    return result;
}

std::unique_ptr<TfmImageView> shownBrowser()
{
    auto frame = std::make_unique<TfmImageView>();
    frame->Initialize(QStringLiteral(".jpg.jpeg.jpe.png"), false);
    frame->resize(420, 900);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
}

void report(benchmark::State& state, double firstMs, double stallMs, int runs)
{
    state.counters["first_thumbs_ms"] = firstMs / runs;
    state.counters["max_gui_stall_ms"] = stallMs;
    state.counters["photos"] = browsedCount();
}

void FirstVisitFirstVisibleThumbnails(benchmark::State& state)
{
    const QString folder = browsedFolder();
    double total = 0, stall = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cache; // no store: every thumbnail decoded
        RegisterVirtualPath(QStringLiteral("_cache"), cache.path());
        auto frame = shownBrowser();
        state.ResumeTiming();
        const Visit v = visit(*frame, folder);
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
        total += v.FirstThumbsMs;
        stall = std::max(stall, v.StallMs);
        ++runs;
    }
    report(state, total, stall, runs);
}

void SecondVisitFromTheStore(benchmark::State& state)
{
    const QString folder = browsedFolder();
    QTemporaryDir cache;
    RegisterVirtualPath(QStringLiteral("_cache"), cache.path());
    {
        auto first = shownBrowser();
        visit(*first, folder); // fills the store with the visible thumbnails
    } // the frame saves its store as it goes
    double total = 0, stall = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = shownBrowser();
        state.ResumeTiming();
        const Visit v = visit(*frame, folder);
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
        total += v.FirstThumbsMs;
        stall = std::max(stall, v.StallMs);
        ++runs;
    }
    report(state, total, stall, runs);
}

void SortByDateTaken(benchmark::State& state)
{
    const QString folder = browsedFolder();
    QTemporaryDir cache;
    RegisterVirtualPath(QStringLiteral("_cache"), cache.path());
    auto frame = shownBrowser();
    bool headers = false;
    QObject::connect(frame->Model(), &TThumbListModel::HeadersReady, [&] { headers = true; });
    frame->SetFolder(folder);
    QElapsedTimer wait;
    wait.start();
    while (!headers && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    int direction = 0;
    for (auto _ : state) {
        // Alternating directions, so every run really reorders the list.
        frame->Model()->SetSortKind(4);
        frame->Model()->SetSortDirection(
            direction++ % 2 ? SortDirection::Ascending : SortDirection::Descending);
        frame->Model()->SortItems();
        frame->LV->viewport()->repaint();
    }
    state.counters["photos"] = frame->Model()->rowCount();
}

} // namespace

BENCHMARK(FirstVisitFirstVisibleThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SecondVisitFromTheStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SortByDateTaken)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir home;
    RegisterVirtualPath(QStringLiteral("_ini"), home.filePath(QStringLiteral("user.ini")));
    SetAcceptedImageFormats(QStringLiteral(".jpg.jpeg.jpe.png"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
