// The photo pipeline on a 24-megapixel photo: the screen pipeline step by step and whole, and
// the order rendering of that photo to 20 x 15 cm at 300 dpi.

#include "foundation/files/ZTVirtualPath.h"
#include "imaging/photo/AutoCorrection.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ImageFilter.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/OrderRender.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/JpegCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace albumen;

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;

// A photo-like picture: smooth gradients with some texture, so no step sees flat colour.
const Bitmap32& photo()
{
    static const Bitmap32 picture = [] {
        Bitmap32 b(PhotoWidth, PhotoHeight);
        std::uint32_t seed = 12345;
        for (int y = 0; y < PhotoHeight; ++y) {
            Color32* row = b.scanLine(y);
            for (int x = 0; x < PhotoWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const unsigned noise = (seed >> 24) & 15;
                row[x] = color32(40 + x * 160 / PhotoWidth + noise,
                    30 + y * 180 / PhotoHeight + noise, 90 + ((x + y) & 63) + noise);
            }
        }
        return b;
    }();
    return picture;
}

// FNV-1a over the pixels, row by row: a picture's fingerprint to hold a faster step to the very
// pixels the plain one gave.
std::uint64_t pixelHash(const Bitmap32& bitmap)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    mix(std::uint64_t(bitmap.width()));
    mix(std::uint64_t(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y) {
        const Color32* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            mix(row[x]);
    }
    return hash;
}

std::uint64_t fileHash(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    return hash;
}

// What the screen pipeline and the order rendering gave for the seeded photo below before
// they were made faster (the same pixels and the same JPEG bytes are still required).
constexpr std::uint64_t ScreenPipelineHash = 0x115e8687b0d82182ull;
constexpr std::uint64_t OrderRenderHash = 0x553dd8394103ac1ull;

struct Library {
    Library()
    {
        QDir(dir.path()).mkpath(QStringLiteral("libroot/effects"));
        QDir(dir.path()).mkpath(QStringLiteral("order"));
        RegisterVirtualPath(QStringLiteral("libroot"), dir.path() + QStringLiteral("/libroot"));
        // An oval mask of 600 x 400, white inside.
        QImage mask(600, 400, QImage::Format_ARGB32);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                const double dx = (x - 300) / 300.0, dy = (y - 200) / 200.0;
                mask.setPixel(x, y, dx * dx + dy * dy <= 1 ? 0xFFFFFFFFu : 0xFF000000u);
            }
        mask.save(dir.path() + QStringLiteral("/libroot/effects/oval.image"), "PNG");
        photoFile = dir.path() + QStringLiteral("/photo.image");
        SaveBitmap32AsImage(photo(), photoFile, 90);
        WriteImagePropertiesFile(dir.path() + QStringLiteral("/photo.flt"), settings());
    }

    static TFBImageProperties settings()
    {
        TFBImageProperties p;
        p.Orientation = QStringLiteral("3012");
        p.OrientedWidth = PhotoHeight;
        p.OrientedHeight = PhotoWidth;
        p.CropRect = Rect(200, 300, PhotoHeight - 200, PhotoWidth - 300);
        p.Brightness = 10;
        p.Contrast = 15;
        p.RedShift = 5;
        p.SaturationShift = 10;
        p.AutoCorrection = 1;
        p.Sharpness = 5;
        p.MaskFrame.Kind = mfRoundMask;
        p.MaskFrame.EffectName = QStringLiteral("oval");
        p.MaskRect = Rect(0, 0, PhotoHeight - 400, PhotoWidth - 600);
        return p;
    }

    QTemporaryDir dir;
    QString photoFile;
};

Library& library()
{
    static Library l;
    return l;
}

// One pipeline step on a fresh copy of the photo per iteration (the copy is not timed).
template <typename Step>
void runStep(benchmark::State& state, Step step, bool oriented = true)
{
    library();
    Bitmap32 start = photo();
    if (oriented) {
        ApplyOrientation(start, QStringLiteral("3012"));
        CropBitmap32ToRect(start, Rect(200, 300, PhotoHeight - 200, PhotoWidth - 300));
    }
    for (auto _ : state) {
        state.PauseTiming();
        Bitmap32 bitmap = start;
        bitmap.bits(); // the step gets pixels of its own, as in the program
        state.ResumeTiming();
        step(bitmap);
        benchmark::DoNotOptimize(bitmap.bits());
    }
    state.counters["megapixels"] = start.width() * double(start.height()) / 1e6;
}

void BM_Orientation(benchmark::State& state)
{
    runStep(
        state, [](Bitmap32& b) { ApplyOrientation(b, QStringLiteral("3012")); }, false);
}
void BM_Crop(benchmark::State& state)
{
    runStep(
        state,
        [](Bitmap32& b) {
            CropBitmap32ToRect(b, Rect(300, 200, PhotoWidth - 300, PhotoHeight - 200));
        },
        false);
}
void BM_Sharpen(benchmark::State& state)
{
    runStep(state, [](Bitmap32& b) { ApplySharpen(b, 5); });
}
void BM_AutoLevels(benchmark::State& state)
{
    runStep(state, [](Bitmap32& b) { ApplyAutoCorrection(b, 1); });
}
void BM_BrightnessContrastShift(benchmark::State& state)
{
    TFBImageProperties p;
    p.Brightness = 10;
    p.Contrast = 15;
    p.RedShift = 5;
    runStep(state, [&](Bitmap32& b) { ApplyAdjustments(b, p); });
}
void BM_HueSaturationLightness(benchmark::State& state)
{
    runStep(state, [](Bitmap32& b) { ApplyHueSaturationLightness(b, 0, 10, 0); });
}
void BM_Mask(benchmark::State& state)
{
    TMaskFrameData data;
    data.Kind = mfRoundMask;
    data.EffectName = QStringLiteral("oval");
    runStep(
        state, [&](Bitmap32& b) { ApplyMaskEffect(b, data, Rect(0, 0, b.width(), b.height())); });
}

// The whole screen pipeline: orientation, crop, colour, automatic correction, sharpening, mask.
void screenPipeline(Bitmap32& b)
{
    TFBImageProperties p = Library::settings();
    ApplyOrientation(b, p.Orientation);
    CropBitmap32ToRect(b, p.CropRect);
    if (!ApplyImageProperties(b, p, pfNoOrientation))
        throw std::runtime_error("pipeline failed");
}

void BM_ScreenPipeline(benchmark::State& state)
{
    runStep(state, screenPipeline, false);
    Bitmap32 check = photo();
    screenPipeline(check);
    const std::uint64_t hash = pixelHash(check);
    state.SetLabel("pixels " + QString::number(hash, 16).toStdString());
    if (hash != ScreenPipelineHash) {
        std::fprintf(stderr, "screen pipeline pixels: %llx\n", (unsigned long long)hash);
        state.SkipWithError("the screen pipeline's pixels differ from before");
    }
}

void BM_OrderRender(benchmark::State& state)
{
    Library& l = library();
    const QString order = l.dir.path() + QStringLiteral("/order");
    for (auto _ : state)
        if (!RenderOrderImage(l.photoFile, order, 300, 200.0f, 150.0f))
            state.SkipWithError("order rendering failed");
    state.counters["megapixels"] = PhotoWidth * double(PhotoHeight) / 1e6;
    const std::uint64_t hash = fileHash(order + QStringLiteral("/photo.image"))
        ^ fileHash(order + QStringLiteral("/photo.ach"));
    state.SetLabel("file " + QString::number(hash, 16).toStdString());
    if (hash != OrderRenderHash) {
        std::fprintf(stderr, "order rendering files: %llx\n", (unsigned long long)hash);
        state.SkipWithError("the order rendering's files differ from before");
    }
}

// Processor time of this process's finished children (the peer programs below).
double childrenCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall and processor milliseconds of one run of the processes started by `start`.
struct ProcessTime {
    double cpu = 0;
    double wall = 0;
};

// Runs the processes `start` makes as fresh processes (a pipeline runs them side by side)
// and times them, start and end included. False when one of them failed.
bool timeProcesses(const std::function<std::vector<QProcess*>()>& start, ProcessTime& time)
{
    const double before = childrenCpuMilliseconds();
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    for (QProcess* process : start())
        ok = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit
            && process->exitCode() == 0 && ok;
    time.wall = clock.nsecsElapsed() / 1e6;
    time.cpu = childrenCpuMilliseconds() - before;
    return ok;
}

// Size and chroma subsampling of a JPEG file from its frame header: "4:2:0" where the
// luminance has twice the samples of the colour both ways, "4:4:4" where all are alike.
struct JpegForm {
    int width = 0, height = 0;
    QString subsampling;
    bool operator==(const JpegForm&) const = default;
    std::string text() const
    {
        return QStringLiteral("%1 x %2 %3").arg(width).arg(height).arg(subsampling).toStdString();
    }
};

JpegForm jpegForm(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? std::uint8_t(bytes[i]) : 0; };
    for (qsizetype i = 2; i + 4 < bytes.size();) {
        if (byte(i) != 0xFF)
            return {};
        const std::uint8_t marker = byte(i + 1);
        const int length = byte(i + 2) << 8 | byte(i + 3);
        if (marker >= 0xC0 && marker <= 0xC2) {
            JpegForm form;
            form.height = byte(i + 5) << 8 | byte(i + 6);
            form.width = byte(i + 7) << 8 | byte(i + 8);
            const int components = byte(i + 9);
            QStringList factors;
            for (int c = 0; c < components; ++c) {
                const std::uint8_t f = byte(i + 11 + 3 * c);
                factors << QStringLiteral("%1x%2").arg(f >> 4).arg(f & 15);
            }
            form.subsampling = factors == QStringList{"2x2", "1x1", "1x1"} ? QStringLiteral("4:2:0")
                : factors == QStringList{"1x1", "1x1", "1x1"}              ? QStringLiteral("4:4:4")
                                                                           : factors.join(u' ');
            return form;
        }
        i += 2 + length;
    }
    return {};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Our order rendering of the photo without settings (decode, cut to the 4:3 box, Lanczos-3 to
// 2362 x 1772, JPEG quality 90 at 4:2:0) against libvips doing the same work in one process
// (`vips_order_render`, built beside this program where libvips's headers are installed):
// `extract_area` cuts the same middle, `resize` scales it with Lanczos-3 to the same size and
// `jpegsave` saves it at quality 90 with chroma subsampling on (libvips turns subsampling off
// by itself at quality 90 and above, which would give it twice our colour samples to write).
// Two `vips` commands handing the cut through a pipe would cost libvips about twice its CPU. The
// two outputs are checked to agree in size and subsampling. Both sides are whole processes started
// afresh each round, so start-up, library loading and first-touch costs count on both sides alike.
// Counters: the median processor and wall milliseconds of each side over the rounds, and the median
// and range of the rounds' cpu_ratio = ours / vips (aim: 0.8 or less).
void BM_OrderRenderAgainstVips(benchmark::State& state)
{
    Library& l = library();
    const QString plain = l.dir.path() + QStringLiteral("/plain.image");
    if (!QFileInfo::exists(plain))
        QFile::copy(l.photoFile, plain);
    const QString order = l.dir.path() + QStringLiteral("/order");
    const QString vipsFile = l.dir.path() + QStringLiteral("/vips.jpg");
    const QString vips
        = QCoreApplication::applicationDirPath() + QStringLiteral("/vips_order_render");
    if (!QFileInfo(vips).isExecutable()) {
        state.SkipWithError("vips_order_render was not built (libvips-dev is not installed)");
        return;
    }
    // The printed part as the order rendering cuts it: the whole height, the middle columns.
    constexpr int PrintedWidth = 2362, PrintedHeight = 1772;
    const int cropWidth = int(std::lrint(double(PrintedWidth) / PrintedHeight * PhotoHeight));
    const int cropLeft = PhotoWidth / 2 - cropWidth / 2;
    const QStringList vipsArguments{plain, vipsFile, QString::number(cropLeft), QStringLiteral("0"),
        QString::number(cropWidth), QString::number(PhotoHeight),
        QString::number(double(PrintedWidth) / cropWidth, 'f', 9),
        QString::number(double(PrintedHeight) / PhotoHeight, 'f', 9)};
    std::vector<double> oursCpu, oursWall, vipsCpu, vipsWall, ratios;
    for (auto _ : state) {
        ProcessTime ours, theirs;
        QProcess render;
        if (!timeProcesses(
                [&] {
                    render.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--render-order"), plain, order});
                    return std::vector<QProcess*>{&render};
                },
                ours)) {
            state.SkipWithError("order rendering failed");
            return;
        }
        QProcess renderer;
        if (!timeProcesses(
                [&] {
                    renderer.start(vips, vipsArguments);
                    return std::vector<QProcess*>{&renderer};
                },
                theirs)) {
            state.SkipWithError("vips failed");
            return;
        }
        oursCpu.push_back(ours.cpu);
        oursWall.push_back(ours.wall);
        vipsCpu.push_back(theirs.cpu);
        vipsWall.push_back(theirs.wall);
        ratios.push_back(ours.cpu / theirs.cpu);
    }
    const JpegForm oursForm = jpegForm(order + QStringLiteral("/plain.image"));
    const JpegForm vipsForm = jpegForm(vipsFile);
    state.SetLabel("ours " + oursForm.text() + ", vips " + vipsForm.text());
    if (!(oursForm == vipsForm) || oursForm.width != PrintedWidth
        || oursForm.height != PrintedHeight || oursForm.subsampling != QStringLiteral("4:2:0")) {
        state.SkipWithError("the two sides wrote unlike pictures");
        return;
    }
    state.counters["ours_cpu_ms"] = median(oursCpu);
    state.counters["ours_wall_ms"] = median(oursWall);
    state.counters["vips_cpu_ms"] = median(vipsCpu);
    state.counters["vips_wall_ms"] = median(vipsWall);
    state.counters["cpu_ratio"] = median(ratios);
    state.counters["cpu_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["cpu_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// The parts of the order rendering that the screen pipeline does not have.
void BM_OrderDecode(benchmark::State& state)
{
    Library& l = library();
    for (auto _ : state) {
        QImage image;
        LoadImageAsGPBitmap(l.photoFile, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
void BM_OrderResize(benchmark::State& state)
{
    runStep(state, [](Bitmap32& b) { StretchBitmap32(b, 2362, 1772, StretchFilter::Lanczos); });
}
void BM_OrderSave(benchmark::State& state)
{
    Library& l = library();
    Bitmap32 small = photo();
    StretchBitmap32(small, 2362, 1772, StretchFilter::Lanczos);
    const QString target = l.dir.path() + QStringLiteral("/order/save.image");
    for (auto _ : state)
        SaveBitmap32AsImage(small, target, 90);
}

// Processor time of the whole process, all threads: on a busy machine it tells the cost of a
// step better than the clock on the wall.
double processCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The order rendering's steps one after another, each timed on its own, so the share of every
// step can be told: the same work as RenderOrderImage does for this photo and its settings.
// Counters: wall-clock milliseconds per step, and "<step>_cpu" the processor milliseconds.
void BM_OrderSteps(benchmark::State& state)
{
    Library& l = library();
    const TFBImageProperties p = Library::settings();
    const int placedWidth = int(std::lrint(200.0 / 25.4 * 300));
    const int placedHeight = int(std::lrint(150.0 / 25.4 * 300));
    const QString alphaFile = l.dir.path() + QStringLiteral("/order/steps.ach");
    const QString target = l.dir.path() + QStringLiteral("/order/steps.image");
    double ms[8] = {};
    double cpu[8] = {};
    QElapsedTimer timer;
    double cpuStart = 0;
    auto lap = [&](int step) {
        ms[step] += timer.nsecsElapsed() / 1e6;
        const double now = processCpuMilliseconds();
        cpu[step] += now - cpuStart;
        cpuStart = now;
        timer.restart();
    };
    for (auto _ : state) {
        cpuStart = processCpuMilliseconds();
        timer.start();
        QImage image;
        LoadImageAsGPBitmap(l.photoFile, image);
        Bitmap32 b(std::move(image));
        lap(0);
        ApplyOrientation(b, p.Orientation);
        lap(1);
        CropBitmap32ToRect(b, p.CropRect);
        const float aspect = float(placedWidth) / float(placedHeight);
        const int newHeight = int(std::lrint(b.width() / aspect));
        CropBitmap32(b, 0, b.height() / 2 - newHeight / 2, b.width(), newHeight);
        lap(2);
        StretchBitmap32(b, placedWidth, placedHeight, StretchFilter::Lanczos);
        lap(3);
        ApplyAdjustments(b, p);
        lap(4);
        DrawMaskAlpha(
            b, LoadMaskPicture(p.MaskFrame.EffectName), Rect(0, 0, b.width(), b.height()));
        lap(5);
        if (HasTransparentPixels(b)) {
            QImage alpha(b.width(), b.height(), QImage::Format_Indexed8);
            QList<QRgb> grey(256);
            for (int i = 0; i < 256; ++i)
                grey[i] = qRgb(i, i, i);
            alpha.setColorTable(grey);
            for (int y = 0; y < b.height(); ++y) {
                const Color32* source = b.scanLine(y);
                uchar* out = alpha.scanLine(y);
                for (int x = 0; x < b.width(); ++x)
                    out[x] = uchar(alphaOf(source[x]));
            }
            QImageWriter(alphaFile, "png").write(alpha);
        }
        lap(6);
        SaveBitmap32AsImage(b, target, 90);
        lap(7);
    }
    const char* names[8]
        = {"decode", "orient", "crop", "resize", "adjust", "mask", "alpha_png", "save_jpeg"};
    for (int i = 0; i < 8; ++i) {
        state.counters[names[i]] = benchmark::Counter(ms[i], benchmark::Counter::kAvgIterations);
        state.counters[std::string(names[i]) + "_cpu"]
            = benchmark::Counter(cpu[i], benchmark::Counter::kAvgIterations);
    }
}

// The order rendering of real photos (every *.jpg in $ALBUMEN_REAL_PHOTOS) at a print size
// where the decoder reduces the photo by 2 or 4 before the Lanczos step, against the full-size
// way on the same pixels (the photo decoded at full size and stored as PNG, which takes the
// whole way). Counters: the mean and the largest per-photo mean difference in levels (0..255,
// over all channels) between the two prints, and the processor milliseconds of each way.
void BM_OrderRenderReducedAgainstFull(benchmark::State& state)
{
    const QString folder = qEnvironmentVariable("ALBUMEN_REAL_PHOTOS");
    const QStringList photos = folder.isEmpty()
        ? QStringList()
        : QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files);
    if (photos.isEmpty()) {
        state.SkipWithError("set ALBUMEN_REAL_PHOTOS to a folder of real JPEG photos");
        return;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("reduced"));
    QDir(dir.path()).mkpath(QStringLiteral("full"));
    double meanSum = 0, worst = 0, reducedCpu = 0, fullCpu = 0;
    int measured = 0;
    for (auto _ : state) {
        for (const QString& name : photos) {
            const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
            const QString png = dir.filePath(QStringLiteral("photo.png"));
            QFile::remove(jpeg);
            QFile::copy(QDir(folder).filePath(name), jpeg);
            QFile source(jpeg);
            source.open(QIODevice::ReadOnly);
            const Bitmap32 full = decodeJpeg(source.readAll());
            full.image().save(png, "PNG", 10);
            // About a fifth of the photo's width per printed pixel row: reduced by 2 at least.
            const float width = float(full.width()) / 5.0f / 300.0f * 25.4f;
            const float height = width * float(full.height()) / float(full.width());
            const auto render = [&](const QString& file, const QString& out, double& cpu) {
                const double start = processCpuMilliseconds();
                RenderOrderImage(file, out, 300, width, height);
                cpu += processCpuMilliseconds() - start;
                return QImage(out + QStringLiteral("/photo.image"))
                    .convertToFormat(QImage::Format_RGB32);
            };
            const QImage reduced
                = render(jpeg, dir.filePath(QStringLiteral("reduced")), reducedCpu);
            const QImage whole = render(png, dir.filePath(QStringLiteral("full")), fullCpu);
            if (reduced.isNull() || reduced.size() != whole.size()) {
                fprintf(stderr, "%s: %dx%d against %dx%d\n", qPrintable(name), reduced.width(),
                    reduced.height(), whole.width(), whole.height());
                state.SkipWithError("the two prints differ in size");
                return;
            }
            double sum = 0;
            for (int y = 0; y < reduced.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(reduced.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
                for (int x = 0; x < reduced.width(); ++x)
                    sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x]))
                        + std::abs(qBlue(a[x]) - qBlue(b[x]));
            }
            const double mean = sum / (3.0 * reduced.width() * reduced.height());
            meanSum += mean;
            worst = std::max(worst, mean);
            ++measured;
        }
    }
    state.counters["photos"] = double(photos.size());
    state.counters["mean_level_difference"] = meanSum / measured;
    state.counters["worst_photo_mean_difference"] = worst;
    state.counters["reduced_cpu_ms"] = reducedCpu / measured;
    state.counters["full_cpu_ms"] = fullCpu / measured;
}

} // namespace

// Wall time, and the processor time of all threads: the steps spread rows over the cores, so
// the second tells the work done and stays meaningful on a busy machine.
BENCHMARK(BM_Orientation)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Crop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AutoLevels)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BrightnessContrastShift)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_HueSaturationLightness)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Mask)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ScreenPipeline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OrderDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OrderResize)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OrderSave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OrderRender)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OrderRenderAgainstVips)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
BENCHMARK(BM_OrderRenderReducedAgainstFull)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OrderSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bench_photo --render-order <photo> <folder>: one order rendering of the photo at the
    // benchmark's size, as a process of its own (the whole-process side of the vips
    // comparison).
    if (argc == 4 && qstrcmp(argv[1], "--render-order") == 0)
        return RenderOrderImage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                   300, 200.0f, 150.0f)
            ? 0
            : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
