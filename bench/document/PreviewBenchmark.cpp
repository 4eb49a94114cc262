// The page preview of a long book: a book of 12, 50 and 200 double pages, auto-filled with
// four photos a page, shown double page by double page in the preview as a person pages
// through it (each double page laid out on the preview's view and painted at screen size).
// The figure is the time per double page: it should not grow with the book.

#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "document/workspace/FBPreview.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/ImageView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <unistd.h>

using namespace albumen;

namespace {

// A 2000 x 1500 photo with texture and a colour of its own.
QImage photo(int hue)
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    std::uint32_t seed = 99u + std::uint32_t(hue);
    const QColor base = QColor::fromHsv(hue % 360, 120, 200);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            row[x] = qRgb(std::min(255, base.red() * (1500 - y) / 1500 + noise),
                std::min(255, base.green() * (2000 - x / 2) / 2000 + noise),
                std::min(255, base.blue() + ((x ^ y) & 31) / 2));
        }
    }
    return image;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Book {
    QTemporaryDir dir;
    ImageView view;
    std::unique_ptr<TFBEdit> edit;

    explicit Book(int doublePages)
    {
        QStringList sources;
        for (int i = 0; i < 8; ++i) {
            const QString file = dir.filePath(QStringLiteral("source%1.jpg").arg(i));
            photo(i * 45).save(file, "JPG", 90);
            sources << file;
        }
        const int pages = 2 * (doublePages - 2);
        QStringList photos;
        for (int i = 0; i < 4 * pages; ++i) {
            const QString file
                = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 4, 10, QChar(u'0')));
            if (::link(QFile::encodeName(sources[i % sources.size()]).constData(),
                    QFile::encodeName(file).constData())
                != 0)
                QFile::copy(sources[i % sources.size()], file);
            photos << file;
        }
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("libroot"),
            QStringLiteral(ALBUMEN_SOURCE_DIR) + QStringLiteral("/data/edition/lib"));
        RegisterVirtualPath(QStringLiteral("_libroot"), dir.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(
            QStringLiteral("_tmp"), dir.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterObjectKinds();
        view.SetClientSize(QSize(1400, 1000));
        view.SetScaleMode(ScaleMode::Scale);
        edit = std::make_unique<TFBEdit>(&view);
        edit->ProductCode = 0;
        edit->Format = 1;
        edit->StyleName = QStringLiteral("classic");
        edit->RegisterLibraryPaths();
        edit->ReadBookFormat();
        int styledPages = pages;
        edit->LoadStyle(edit->StyleName, styledPages);
        edit->RunCommonScript();
        for (int i = 0; i < doublePages; ++i) {
            auto d = std::make_unique<TFBDoublePage>(edit.get());
            TFBDoublePage* page = d.get();
            edit->DoublePages.push_back(std::move(d));
            page->SetUp(i == 0             ? dpCover
                    : i == 1               ? dpFirst
                    : i == doublePages - 1 ? dpLast
                                           : dpMiddle);
        }
        edit->NoBook = false;
        edit->Navigate(0, false);
        int step = 0;
        edit->RandomChoice = [&step](int bound) { return step++ % bound; };
        TZTAutoFillData request;
        request.Photos = photos;
        request.Layouts = {QStringLiteral("{layout}\\four_photos")};
        request.Backgrounds = {QStringLiteral("{background}\\white"),
            QStringLiteral("{background}\\cream"), QStringLiteral("{background}\\sky")};
        request.FirstPage = 1;
        request.LastPage = pages;
        request.Undo = false;
        edit->AutoFill(request);
    }

    ~Book() { edit->Close(); }
};

void PreviewPageThrough(benchmark::State& state)
{
    const int doublePages = int(state.range(0));
    Book book(doublePages);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = cpuSeconds();
        ImageView previewView;
        previewView.SetClientSize(QSize(1400, 1000));
        TFBPreview preview(*book.edit, 1, previewView);
        preview.SetViewMode(2);
        Bitmap32 screen(1400, 1000);
        for (int i = 0; i < doublePages; ++i) {
            preview.Navigate(i, false);
            previewView.FitToView(16, 16);
            previewView.PaintTo(screen, screen.boundsRect());
        }
        cpu += cpuSeconds() - cpuStart;
        wall += double(clock.nsecsElapsed()) / 1e6;
    }
    const double runs = double(state.iterations());
    state.counters["ms_per_double_page"] = wall / runs / doublePages;
    state.counters["cpu_ms_per_double_page"] = cpu * 1000.0 / runs / doublePages;
    state.counters["double_pages"] = doublePages;
}

} // namespace

BENCHMARK(PreviewPageThrough)
    ->Arg(12)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
