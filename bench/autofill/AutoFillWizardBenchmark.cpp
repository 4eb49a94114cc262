// The auto-fill wizard's photo list on a folder of 2,000 photos of 12 megapixels (one real
// JPEG and hard links to it, so every file is still read and decoded): how soon the first
// thumbnails show, the longest stall of the GUI thread meanwhile, and what moving 200
// selected photos by drag and drop costs. Aims: first thumbnails under 2 s, no stall over
// 50 ms, the move in one model update under 50 ms.

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTCommonTypes.h"
#include "shell/autofill/AutoFill.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace albumen;

namespace {

// Builds a folder of photos once, then drives the real wizard window through two measurements
// against it. The first shows the photo page and pumps the event loop while signal handlers and a
// timer note when things happen. The second waits for the full list, selects rows and times the
// drop call alone. Both start from setUp, which empties the cache folder, and both share one
// temporary directory that lasts until the program ends.
constexpr int Photos = 2000;

QTemporaryDir& temp()
{
    static QTemporaryDir dir;
    return dir;
}

// The path is kept in a static, so the slow work of painting and linking happens on the first call
// and later calls return at once.
QString folder()
{
    static QString made;
    if (!made.isEmpty())
        return made;
    made = temp().filePath(QStringLiteral("photos"));
    QDir().mkpath(made);
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits, and with the fixed start value the same
            // picture comes out in every run. The noise is taken from bits 24 to 28, because the
            // low bits of such a generator repeat after a short period.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            // The mask lets the gradients wrap instead of overflowing into the next channel: at x
            // = 3999 with noise 31, 249 + 31 = 280 becomes 24.
            row[x] = qRgb((x / 16 + noise) & 255, (y / 12 + noise) & 255, (x ^ y) & 255);
        }
    }
    const QString first = made + QStringLiteral("/photo0000.jpg");
    image.save(first, "JPG", 90);
    for (int i = 1; i < Photos; ++i) {
        const QString file = made + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QChar(u'0'));
        // A link can be refused, for instance by a file system without hard links; a real copy
        // then keeps the number of photos right.
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(file).constData()) != 0)
            QFile::copy(first, file);
    }
    return made;
}

void setUp()
{
    ClearVirtualPaths();
    // Thumbnails left by an earlier benchmark would make the next one look faster, so the folder
    // goes before its path is registered again.
    QDir(temp().filePath(QStringLiteral("cache"))).removeRecursively();
    RegisterVirtualPath(QStringLiteral("_ini"), temp().filePath(QStringLiteral("user.ini")));
    RegisterVirtualPath(QStringLiteral("_cache"), temp().filePath(QStringLiteral("cache")),
        VirtualPathCreateFolder);
    SetAcceptedImageFormats(QStringLiteral(".jpg.jpeg"));
}

TZTAutoFillData request()
{
    TZTAutoFillData r;
    r.FirstPage = 1;
    r.LastPage = 48;
    r.Fit = 1;
    return r;
}

// The reported time includes a fixed wait of at least 1.5 s, so the counters are the results to
// read.
void FirstThumbnails(benchmark::State& state)
{
    const QString photos = folder();
    for (auto _ : state) {
        state.PauseTiming();
        setUp();
        TfrmAutoFill wizard(nullptr);
        TZTAutoFillData r = request();
        wizard.Initialize(r);
        wizard.ChangeFolder(photos);
        wizard.show();
        QApplication::processEvents();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        // Stays at -1, and is reported so, if no thumbnail arrives before the loop gives up.
        qint64 firstThumb = -1;
        qint64 listed = -1;
        qint64 longest = 0;
        // Starting from 0 makes the first gap run from the start of the clock, so the work done
        // inside ShowPage counts as a stall too.
        qint64 last = 0;
        QObject::connect(wizard.Model(), &TThumbListModel::ThumbnailReady, &wizard, [&](int) {
            if (firstThumb < 0)
                firstThumb = clock.elapsed();
        });
        QObject::connect(wizard.Model(), &TThumbListModel::EnumerationFinished, &wizard,
            [&] { listed = clock.elapsed(); });
        // A tick every 5 ms: the gap between two ticks is how long the GUI thread was busy.
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // Ticks at 5, 10 and 72 ms give gaps of 5, 5 and 62, so 62 is kept. An idle thread
            // still shows about 5, the timer's own interval.
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        wizard.ShowPage(1);
        // With a thumbnail at 300 ms and the listing done at 900 ms the loop still runs to 1500
        // ms, to catch stalls from later thumbnails. If either is missing it stops at 4000 ms.
        while (clock.elapsed() < 4000 && (firstThumb < 0 || listed < 0 || clock.elapsed() < 1500))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        state.counters["first thumbnails ms"] = double(firstThumb);
        state.counters["listed ms"] = double(listed);
        state.counters["longest stall ms"] = double(longest);
        state.counters["photos"] = double(wizard.Model()->rowCount());
        state.ResumeTiming();
    }
}

void MoveTwoHundred(benchmark::State& state)
{
    const QString photos = folder();
    setUp();
    TfrmAutoFill wizard(nullptr);
    TZTAutoFillData r = request();
    wizard.Initialize(r);
    wizard.ChangeFolder(photos);
    wizard.resize(730, 433);
    wizard.show();
    wizard.ShowPage(1);
    QElapsedTimer wait;
    wait.start();
    // Both conditions must be met before timing, a finished listing and a full row count; 20 s is
    // the limit.
    while (wait.elapsed() < 20000
        && (wizard.Model()->Enumerating() || wizard.Model()->rowCount() < Photos))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    int updates = 0;
    QObject::connect(
        wizard.Model(), &QAbstractItemModel::layoutChanged, &wizard, [&] { ++updates; });
    for (auto _ : state) {
        state.PauseTiming();
        wizard.VEL->clearSelection();
        // Takes rows 5, 15, 25 up to 1995, which makes 200 separate rows, so the move has to
        // gather scattered items rather than shift one block.
        for (int row = 5; row < Photos && row < 5 + 200 * 10; row += 10)
            wizard.VEL->selectionModel()->select(
                wizard.Model()->index(row, 0), QItemSelectionModel::Select);
        // NoUpdate moves the current index without replacing the selection just built.
        wizard.VEL->selectionModel()->setCurrentIndex(
            wizard.Model()->index(5, 0), QItemSelectionModel::NoUpdate);
        const QRect target = wizard.VEL->visualRect(wizard.Model()->index(2, 0));
        // Reset after the selection is made, so that the counter holds what this one drop causes.
        updates = 0;
        state.ResumeTiming();
        const bool moved = wizard.VEL->DropAt(QPoint(target.left() + 1, target.center().y()));
        state.PauseTiming();
        if (!moved)
            state.SkipWithError("the drop was refused");
        state.counters["model updates"] = updates;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(FirstThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(MoveTwoHundred)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value set
    // by the user is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
