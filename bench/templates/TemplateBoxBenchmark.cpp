// What a template box with 2,000 thumbnails costs: showing the category (every thumbnail
// decoded) with the first paint, the first paint alone, and the repaint after one step of
// the scroll bar, which must stay well inside a frame (16 ms).

#include "controls/templates/TemplateBox.h"
#include "foundation/files/ZTVirtualPath.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace albumen;

namespace {

constexpr int kThumbs = 2000;

QString templateFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        QImage image(64, 48, QImage::Format_RGB32);
        for (int i = 0; i < kThumbs; ++i) {
            image.fill(QColor::fromHsv((i * 37) % 360, 180, 220));
            const QString stem
                = dir.path() + QStringLiteral("/lt_%1").arg(i, 5, 10, QLatin1Char('0'));
            image.save(stem + QStringLiteral(".thumb"), "JPEG", 85);
            QFile data(stem + QStringLiteral(".data"));
            data.open(QIODevice::WriteOnly);
            data.write("[common]\r\ncategory=A\r\nname=Template number " + QByteArray::number(i)
                + "\r\n[;img;1]\r\ntype=image\r\n");
        }
        RegisterVirtualPath(QStringLiteral("_layout"), dir.path());
    }
    return dir.path();
}

void prepare(TTemplateBox& box)
{
    templateFolder();
    box.SetCols(4);
    box.resize(4 * 90 + 20, 600);
    box.show();
    box.Catalogue().AddFromFolder(QStringLiteral("{_layout}"), QStringLiteral("layout"), {}, true);
}

void ShowCategoryAndFirstPaint(benchmark::State& state)
{
    TTemplateBox box;
    prepare(box);
    QImage target(box.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        box.Clear();
        box.ShowCategory(0, false, {});
        box.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["thumbs"] = box.ThumbCount();
}

void FirstPaint(benchmark::State& state)
{
    TTemplateBox box;
    prepare(box);
    box.ShowCategory(0, false, {});
    QImage target(box.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        // A colour change drops every painted cell, as a fresh box has none.
        box.SetColor(state.iterations() % 2 ? Qt::white : QColor(250, 250, 250));
        state.ResumeTiming();
        box.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void ScrollStep(benchmark::State& state)
{
    TTemplateBox box;
    prepare(box);
    box.ShowCategory(0, false, {});
    QImage target(box.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = box.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->singleStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        box.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(ShowCategoryAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollStep)->Unit(benchmark::kMillisecond);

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
