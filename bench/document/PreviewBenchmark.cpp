// The page preview of a long book: a book of 12, 50 and 200 double pages, auto-filled with
// four photos a page, shown double page by double page in the preview as a person pages
// through it (each double page laid out on the preview's view and painted at screen size).
// The figure is the time per double page: it should not grow with the book.

#include "BenchBooks.h"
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
        const int pages = 2 * (doublePages - 2);
        const QStringList photos = bench::LinkedPhotos(dir, QSize(2000, 1500), 99u, 4 * pages);
        bench::RegisterBenchLibrary(dir);
        view.SetClientSize(QSize(1400, 1000));
        view.SetScaleMode(ScaleMode::Scale);
        edit = std::make_unique<TFBEdit>(&view);
        bench::SetUpClassicBook(*edit, pages);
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
