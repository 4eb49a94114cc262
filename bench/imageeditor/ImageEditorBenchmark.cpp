// The image editor on a generated 24-megapixel photo: opening it to the first preview, one
// settings change to its preview on the screen-sized copy, and the full-size Save in the
// worker with the longest stall of the GUI thread meanwhile; ImageMagick's convert doing
// the same crop, brightness/contrast and quality-90 save gives the ratio.

#include "controls/JvxSliderSpinEdit.h"
#include "editors/image/TfrmImageEdit.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/ImageViewWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace albumen;

namespace {

// Times the image editor form through its own calls, with real widgets shown and laid out. The
// benchmarks share one generated photo, written on first use into a temporary folder that lasts
// until the program ends, and those that drive the editor build a fresh form and load the photo
// with InitImage before touching its controls. The form is built inside the timed loop only where
// opening is the thing measured; elsewhere it is set up first and reused by every iteration. The
// external convert run uses the same photo and folder, so its time can be set against the save.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A photo-like 6000 x 4000 JPEG: gradients with texture.
const QString& photoFile()
{
    static const QString file = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        std::uint32_t seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15; the low bits of such a generator repeat after
                // short periods and would show as a pattern.
                const int noise = int(seed >> 28);
                // The mask wraps rather than clamps: at the right edge 254 + 15 = 269 becomes 13,
                // which adds hard speckles to the smooth gradient.
                line[x] = qRgb((x * 255 / 6000 + noise) & 0xFF, (y * 255 / 4000 + noise) & 0xFF,
                    ((x + y) / 40 + noise) & 0xFF);
            }
        }
        const QString name = folder().filePath(QStringLiteral("photo.jpg"));
        image.save(name, "JPEG", 92);
        return name;
    }();
    return file;
}

std::unique_ptr<TfrmImageEdit> editor()
{
    auto form = std::make_unique<TfrmImageEdit>();
    // Answers each message at once with 1, so that no run waits for a person.
    form->OnMessage = [](const QString&, const QString&, int, int) { return 1; };
    form->resize(1920 + 260, 1080 + 360);
    form->show();
    // The show and resize events have to be handled before the splitters are given sizes, and the
    // second pass below applies those sizes before the photo is opened.
    QCoreApplication::processEvents();
    form->SplitterRight->setSizes({1920, 200});
    form->SplitterBottom->setSizes({1080, 200});
    QCoreApplication::processEvents();
    return form;
}

void OpenToFirstPreview(benchmark::State& state)
{
    // Generates the photo before timing starts; otherwise the first iteration would include
    // encoding it.
    photoFile();
    for (auto _ : state) {
        auto form = editor();
        form->InitImage(photoFile());
        benchmark::DoNotOptimize(form->View().Bitmap().width());
        state.counters["view_w"] = form->View().ClientSize().width();
        state.counters["view_h"] = form->View().ClientSize().height();
    }
}
BENCHMARK(OpenToFirstPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

void SettingsChangeToPreview(benchmark::State& state)
{
    auto form = editor();
    form->InitImage(photoFile());
    int value = 0;
    for (auto _ : state) {
        // Over 20 iterations the value runs from 1 to 20, so each one renders a setting that
        // differs from the last.
        form->seditBrightness->SetValue(++value % 50);
        form->RenderPreview(0);
    }
    state.counters["preview_w"] = form->View().Bitmap().width();
    state.counters["preview_h"] = form->View().Bitmap().height();
}
BENCHMARK(SettingsChangeToPreview)->Unit(benchmark::kMillisecond)->Iterations(20);

void FullSizeSave(benchmark::State& state)
{
    auto form = editor();
    form->InitImage(photoFile());
    // The rectangle is left, top, right, bottom: 5000 x 3200 at 500, 400, the same crop that
    // convert gets below.
    dynamic_cast<TViewLayer*>(form->FToolLayer)->SetLocation(FloatRect{500, 400, 5500, 3600});
    form->seditBrightness->SetValue(20);
    form->seditContrast->SetValue(10);
    const QString target = folder().filePath(QStringLiteral("saved.jpg"));
    // Kept outside the loop, so the figure is the worst gap of all the saves.
    qint64 longestStall = 0;
    for (auto _ : state) {
        // a timer that should tick every 5 ms: the longest gap is the GUI thread's stall
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer ticker;
        ticker.setInterval(5);
        // Ticks arrive only when the GUI thread handles events: with ticks at 10 and 45 ms, the
        // gap of 35 ms is the stall.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        form->SaveToFile(target);
    }
    state.counters["longest_stall_ms"] = double(longestStall);
}
BENCHMARK(FullSizeSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void ImageMagickConvert(benchmark::State& state)
{
    const QString target = folder().filePath(QStringLiteral("convert.jpg"));
    for (auto _ : state) {
        // Waits for the process to end, so its start, decoding and encoding all count; a convert
        // that cannot be started also gives a nonzero code.
        const int code = QProcess::execute(QStringLiteral("convert"),
            {photoFile(), QStringLiteral("-crop"), QStringLiteral("5000x3200+500+400"),
                QStringLiteral("-brightness-contrast"), QStringLiteral("20x10"),
                QStringLiteral("-quality"), QStringLiteral("90"), target});
        if (code != 0)
            state.SkipWithError("convert failed or is missing");
    }
}
BENCHMARK(ImageMagickConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

// One drag of the brightness slider through ColorChange: the undo step before it and the
// preview after it.
void ColourSliderDrag(benchmark::State& state)
{
    auto form = editor();
    form->InitImage(photoFile());
    TJvxSliderSpinEdit* slider = form->seditBrightness;
    const QPoint at = slider->SlideButton()->mapToGlobal(QPoint(2, 2));
    int step = 0;
    for (auto _ : state) {
        slider->BeginSlide(at);
        // The travel goes 30, 40, 50, 60, 20 pixels and round again, so successive drags end at
        // different places.
        slider->SlideTo(at + QPoint(20 + (++step % 5) * 10, 0));
        slider->EndSlide();
    }
}
BENCHMARK(ColourSliderDrag)->Unit(benchmark::kMillisecond)->Iterations(10);

// A despeckle preview step on the screen copy (sizes 1 and 2 in turn).
void DespecklePreview(benchmark::State& state)
{
    auto form = editor();
    form->InitImage(photoFile());
    form->PageControl->setCurrentIndex(3);
    TJvxSliderSpinEdit* slider = form->seditDespeckleSize;
    int direction = 1;
    for (auto _ : state) {
        slider->Step(direction);
        direction = -direction;
    }
    state.counters["preview_runs"] = form->FPreviewFilterRuns;
}
BENCHMARK(DespecklePreview)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
