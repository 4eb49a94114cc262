// Placing photos: 30 photos of 12 megapixels assigned to frames on one double page (copy,
// DCT-scaled decoding, screen picture, adjusted picture, cache file), the repaint of that
// double page from the caches alone, and the screen picture of one photo at the largest
// cache size against `vipsthumbnail -s 1024` on the same file.

#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"
#include "platform/imageview/PaintStages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

// Builds a small one-spread document in memory and times how image frames on it get their
// pictures. A single Book, made on first use, is shared by the benchmarks; those that place frames
// call clear first, so nothing from the one before remains. The order is fixed: frames are added
// as key objects, showLayers creates a layer for each, and a photo can then be assigned through
// that layer. The last benchmark runs an external program on the same photo file.
constexpr int PhotoCount = 30;

// A photo-like 4000 x 3000 picture with texture, so the JPEG has real detail to decode.
QImage photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::uint32_t seed = 4711;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            // No clamp is needed: the largest values are 40 + 149 + 31 = 220, 30 + 169 + 31 = 230
            // and 90 + 63 + 31 = 184.
            row[x] = qRgb(40 + x * 150 / 4000 + noise, 30 + y * 170 / 3000 + noise,
                90 + ((x ^ y) & 63) + noise);
        }
    }
    return image;
}

// The order of the members matters. The editor is given the view's address, so the view is
// declared before it and destroyed after it, and the directory with the files goes last.
struct Book {
    QTemporaryDir dir;
    QString photoFile;
    ImageView view;
    TFBEdit edit{&view};

    Book()
    {
        const QString home = dir.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        RegisterVirtualPath(QStringLiteral("home"), home);
        photoFile = dir.path() + QStringLiteral("/photo.jpg");
        photo().save(photoFile, "JPG", 92);
        RegisterObjectKinds();
        edit.BookFormat.Kinds[dpMiddle] = {216, 303, 3, 3, 0, 8};
        auto d = std::make_unique<TFBDoublePage>(&edit);
        d->Kind = dpMiddle;
        d->Width = 426;
        d->Height = 303;
        for (TFBSinglePage* page : {d->LeftPage.get(), d->RightPage.get()}) {
            page->Width = 216;
            page->Height = 303;
        }
        edit.DoublePages.push_back(std::move(d));
        edit.CurrentIndex = 0;
        // Converts millimetres to pixels at 72 per inch: 426 mm gives 1208 and 303 mm gives 859.
        // With a scale of 1.0 and a client area of the same size, the whole spread is in view.
        const int w = int(std::lround(426 * 72 / 25.4)), h = int(std::lround(303 * 72 / 25.4));
        view.SetBitmapSize(w, h);
        view.SetScaleMode(ScaleMode::Scale);
        view.SetScale(1.0);
        view.SetClientSize(QSize(w, h));
    }

    TFBSinglePage& page(int n) { return *edit.DoublePages[0]->Page(n); }

    // Fifteen frames of 60 x 45 mm on each page.
    void addFrames()
    {
        for (int n = 0; n < PhotoCount; ++n) {
            TFBSinglePage& p = page(n / 15);
            const int i = n % 15;
            // The page takes ownership; the pointer returned is for filling in the keys.
            TFBObjectIni* keys
                = p.Append(std::make_unique<TFBObjectIni>(&edit, QString(), otImage, -1, &p));
            // Three columns 68 mm apart and five rows 55 mm apart, so frames of 60 x 45 never
            // overlap. Frame 7 is in column 1, row 2 and gets 108;145;60;45;0.
            keys->SetValue("position",
                QByteArray::number(40 + (i % 3) * 68) + ';' + QByteArray::number(35 + (i / 3) * 55)
                    + ";60;45;0");
        }
    }

    // Must follow addFrames and precede any AssignFile, which is reached through the layer created
    // here.
    void showLayers()
    {
        for (int side = 0; side < 2; ++side)
            for (auto& keys : page(side).Objects)
                keys->CreateLayer(view, dmWorkspace);
    }

    // Deletes the page objects' layers (the view also holds the document's own layer).
    void dropLayers()
    {
        LayerCollection& layers = view.Layers();
        // Runs from the end, so that a deleted layer leaving the collection doesn't shift the ones
        // still to be visited. The cast passes over layers of other types.
        for (int i = layers.Count() - 1; i >= 0; --i)
            if (auto* layer = dynamic_cast<TFBLayoutObject*>(layers.Items(i)))
                delete layer;
    }

    // Layers go before the page objects they were created from. The objects' files are deleted as
    // well, otherwise a later placement could find pictures already made.
    void clear()
    {
        dropLayers();
        for (int side = 0; side < 2; ++side)
            page(side).Clear(TFBSinglePage::FreeList | TFBSinglePage::DeleteObjectFiles);
    }

    void paint()
    {
        Bitmap32 buffer(view.Width(), view.Height());
        buffer.clear(Color32White);
        // The stages stay in the view between calls; without this each paint would add another
        // drawing stage and draw the layers once more.
        view.Stages().Clear();
        view.Stages().Add(PaintStageKind::DrawLayers, LayerOption::Visible);
        view.Invalidate();
        view.Paint(buffer);
    }
};

Book& book()
{
    static Book b;
    return b;
}

// Clearing, adding frames and creating layers are untimed; the measured part is the thirty
// AssignFile calls, all with the same file.
void BM_PlaceThirtyPhotos(benchmark::State& state)
{
    Book& b = book();
    for (auto _ : state) {
        state.PauseTiming();
        b.clear();
        b.addFrames();
        b.showLayers();
        state.ResumeTiming();
        for (int side = 0; side < 2; ++side)
            for (auto& keys : b.page(side).Objects)
                keys->Layer->AssignFile(b.photoFile);
    }
    // The library multiplies the value by the iterations, divides by the time and inverts the
    // result. Three iterations in 1.8 s give 1.8 / (0.03 * 3) = 20, the milliseconds per photo.
    state.counters["ms_per_photo"] = benchmark::Counter(double(PhotoCount) / 1000.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlaceThirtyPhotos)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Turning to the double page again: layers read their caches, then the page is painted.
void BM_RepaintFromCaches(benchmark::State& state)
{
    Book& b = book();
    b.clear();
    b.addFrames();
    b.showLayers();
    // Fills the caches once before timing starts.
    for (int side = 0; side < 2; ++side)
        for (auto& keys : b.page(side).Objects)
            keys->Layer->AssignFile(b.photoFile);
    for (auto _ : state) {
        // Drops the layers but keeps the page objects and their files. Calling clear here would
        // delete the very caches this benchmark reads.
        b.dropLayers();
        b.showLayers();
        b.paint();
    }
    state.counters["ms_per_photo"] = benchmark::Counter(double(PhotoCount) / 1000.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepaintFromCaches)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// One photo in a frame whose screen picture is the largest one, 1024 pixels wide.
void BM_ScreenPictureLargest(benchmark::State& state)
{
    Book& b = book();
    b.clear();
    TFBSinglePage& p = b.page(0);
    TFBObjectIni* keys
        = p.Append(std::make_unique<TFBObjectIni>(&b.edit, QString(), otImage, -1, &p));
    // 108;151.5 is half of the 216 x 303 page, and 250 x 187.5 has the photo's own 4:3 shape.
    keys->SetValue("position", "108;151.5;250;187.5;0");
    b.showLayers();
    // The cast relies on the object having been created with otImage above.
    auto* object = static_cast<TFBImageObject*>(keys->Layer);
    object->AssignFile(b.photoFile);
    // AssignFile has already made the picture once; the loop makes it again from the file each
    // time.
    for (auto _ : state)
        object->Rebuild(RebuildFlag::ReloadRaw | RebuildFlag::ScreenPicture);
    // Reported so that a reader can check the picture really has the width asked of vipsthumbnail
    // below.
    state.counters["width"] = object->Cache().FullBitmap.width();
}
BENCHMARK(BM_ScreenPictureLargest)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnail(benchmark::State& state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    Book& b = book();
    const QString out = b.dir.path() + QStringLiteral("/thumb.jpg");
    // Each pass includes starting the process and writing the output JPEG, which replaces the one
    // before.
    for (auto _ : state) {
        QProcess process;
        process.start(vips,
            {b.photoFile, QStringLiteral("-s"), QStringLiteral("1024"), QStringLiteral("-o"), out});
        process.waitForFinished(60000);
    }
}
BENCHMARK(BM_VipsThumbnail)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before any benchmark runs, as the shared Book builds its view and editor on first
    // use.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
