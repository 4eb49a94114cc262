// What a drag on the colour wheel costs per mouse move: a hue drag repaints the square
// (110 x 109 HSL pixels) and both indicators, a drag in the square moves one indicator.
// And the paint of the drop-down palette's 16 x 10 grid.

#include "controls/colour/ColorGrid.h"
#include "controls/colour/ColorWheel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace albumen;

namespace {

void WheelHueDrag(benchmark::State& state)
{
    TColorWheel wheel;
    float hue = 0;
    for (auto _ : state) {
        hue = hue >= 0.99f ? 0.0f : hue + 0.01f;
        wheel.SetH(hue);
        benchmark::DoNotOptimize(wheel.Bitmap().constBits());
    }
}

void WheelSquareDrag(benchmark::State& state)
{
    TColorWheel wheel;
    wheel.SetColor(0x3366CC);
    for (auto _ : state) {
        wheel.Redraw(TColorWheel::RedrawKind::SquareIndicatorOnly);
        benchmark::DoNotOptimize(wheel.Bitmap().constBits());
    }
}

void PaletteGridPaint(benchmark::State& state)
{
    TColorGrid grid;
    grid.SetColCount(16);
    grid.SetRowCount(10);
    grid.SetBlockSize(11);
    grid.SetColorSet(csZentrill);
    grid.SetSelectedIndex(37);
    QImage target(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(WheelHueDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(WheelSquareDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaletteGridPaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
