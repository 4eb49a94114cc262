// Repaint cost of the workspace view while one photo layer is dragged: a 1920 x 1080
// view at 50 % over a 3840 x 2160 page, 30 bitmap layers of 3000 x 2000 pixels.
// "collage": the photos placed at 600 x 400 page pixels on a 6 x 5 grid (a photo-book
// spread); "overlapping": each photo placed at full size, so every one covers most of
// the view and the dragged one (in the middle of the stack) has 14 above it.
// One frame = move the layer by 8 view pixels, then paint what the move invalidated.

#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/BitmapLayer.h"
#include "platform/imageview/ImageView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <vector>

using namespace albumen;

namespace {

constexpr int PageWidth = 3840, PageHeight = 2160, PhotoWidth = 3000, PhotoHeight = 2000,
              Photos = 30;

void FillPhoto(Bitmap32& bitmap, int seed)
{
    bitmap.setSize(PhotoWidth, PhotoHeight);
    for (int y = 0; y < PhotoHeight; ++y) {
        Color32* row = bitmap.scanLine(y);
        for (int x = 0; x < PhotoWidth; ++x)
            row[x] = color32(
                (x / 7 + seed * 40) & 0xFF, (y / 5 + seed * 17) & 0xFF, ((x ^ y) >> 4) & 0xFF);
    }
}

struct Scene {
    ImageView view;
    Bitmap32 buffer;
    std::vector<BitmapLayer*> layers;
    BitmapLayer* dragged = nullptr;
    double step = 16;

    explicit Scene(bool collage)
    {
        view.SetBitmapSize(PageWidth, PageHeight);
        view.SetClientSize(QSize(1920, 1080));
        view.SetScale(0.5);
        view.Color = 0xFFF0F0F0u;
        view.Stages().Clear();
        view.Stages().Add(PaintStageKind::ClearBuffer);
        view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        for (int i = 0; i < Photos; ++i) {
            auto* layer = new BitmapLayer(&view.Layers());
            FillPhoto(layer->Bitmap(), i);
            layer->Bitmap().setDrawMode(DrawMode::Blend);
            layer->Bitmap().setStretchFilter(StretchFilter::Draft);
            layer->BitmapChanged();
            layer->SetScaled(true);
            if (collage) {
                const double x = 20 + (i % 6) * 640.0, y = 16 + (i / 6) * 432.0;
                layer->SetLocation({x, y, x + 600, y + 400});
            } else {
                const double x = (i % 6) * 168.0, y = (i / 6) * 40.0;
                layer->SetLocation({x, y, x + PhotoWidth, y + PhotoHeight});
            }
            layers.push_back(layer);
        }
        dragged = layers[Photos / 2];
        // The first paint builds every layer's screen copy; frames after it are what counts.
        view.Paint(buffer);
    }

    void Frame()
    {
        FloatRect r = dragged->Location();
        if (r.Right + step > PageWidth || r.Left + step < 0)
            step = -step;
        dragged->SetLocation(
            {r.Left + step, r.Top + step / 2, r.Right + step, r.Bottom + step / 2});
        view.Paint(buffer);
    }
};

void DragFrame(benchmark::State& state)
{
    Scene scene(state.range(0) == 0);
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.buffer.bits());
    }
    state.SetLabel(state.range(0) == 0 ? "collage" : "overlapping");
}

void FullRepaint(benchmark::State& state)
{
    Scene scene(state.range(0) == 0);
    for (auto _ : state) {
        scene.view.Invalidate();
        scene.view.Paint(scene.buffer);
        benchmark::DoNotOptimize(scene.buffer.bits());
    }
    state.SetLabel(state.range(0) == 0 ? "collage" : "overlapping");
}

void FirstPaint(benchmark::State& state)
{
    // Building the 30 screen copies from the full-size photos (once per zoom change).
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(false);
        for (BitmapLayer* layer : scene->layers)
            layer->BitmapChanged();
        scene->view.Invalidate();
        state.ResumeTiming();
        scene->view.Paint(scene->buffer);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(DragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
