// The editing feel: a double page with 30 placed photos of 12 megapixels in the workspace at
// 50 % on a 1920 x 1080 view. One frame is a synthetic mouse move that drags a photo with
// its band, then the repaint of what changed; the first paint is showing the double page
// (its objects read their caches) and painting the whole view.

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace albumen;

namespace {

struct DragBook {
    QTemporaryDir dir;
    ImageView view;
    std::unique_ptr<TFBEdit> edit;
    Bitmap32 buffer;

    DragBook()
    {
        const QString home = dir.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        RegisterVirtualPath(QStringLiteral("home"), home);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), dir.path() + QStringLiteral("/wtmp"), VirtualPathCreateFolder);
        const QString photoFile = dir.path() + QStringLiteral("/photo.jpg");
        QImage image(4000, 3000, QImage::Format_RGB32);
        std::uint32_t seed = 815;
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int((seed >> 24) & 31);
                row[x] = qRgb(60 + x * 150 / 4000 + noise, 40 + y * 170 / 3000 + noise,
                    80 + ((x ^ y) & 63) + noise);
            }
        }
        image.save(photoFile, "JPG", 92);
        RegisterObjectKinds();

        view.SetClientSize(QSize(1920, 1080));
        view.SetScaleMode(ScaleMode::Scale);
        edit = std::make_unique<TFBEdit>(&view);
        edit->InstallWorkspaceInput();
        edit->BookFormat.Kinds[dpMiddle] = {216, 303, 3, 3, 0, 8};
        auto d = std::make_unique<TFBDoublePage>(edit.get());
        d->Kind = dpMiddle;
        d->Width = 426;
        d->Height = 303;
        for (TFBSinglePage* page : {d->LeftPage.get(), d->RightPage.get()}) {
            page->Width = 216;
            page->Height = 303;
        }
        TFBDoublePage& page = *d;
        edit->DoublePages.push_back(std::move(d));
        for (int n = 0; n < 30; ++n) {
            TFBSinglePage& p = *page.Page(n / 15);
            const int i = n % 15;
            TFBObjectIni* keys
                = p.Append(std::make_unique<TFBObjectIni>(edit.get(), QString(), otImage, -1, &p));
            keys->SetValue("position",
                QByteArray::number(40 + (i % 3) * 68) + ';' + QByteArray::number(35 + (i / 3) * 55)
                    + ";60;45;0");
        }
        edit->NoBook = false;
        edit->SetTool(WorkspaceTool::Select);
        edit->SetCreativeMode(true);
        open();
        for (int side = 0; side < 2; ++side)
            for (auto& keys : page.Page(side)->Objects)
                keys->Layer->AssignFile(photoFile);
        edit->SetViewMode(1);
        buffer.setSize(1920, 1080);
    }

    ~DragBook()
    {
        edit.reset();
        ClearVirtualPaths();
    }

    void open()
    {
        edit->Navigate(0, false);
        view.SetScale(0.5);
    }

    void paintAll()
    {
        view.Invalidate();
        view.Paint(buffer);
    }

    TFBLayoutObject* photo(int n) const
    {
        return edit->DoublePages[0]->Page(n / 15)->Objects[std::size_t(n % 15)]->Layer;
    }

    QPoint centreOf(const TFBLayoutObject& object) const
    {
        const QPointF v = view.BitmapToControl(object.GetAbsoluteCentre() * 72.0 / 25.4);
        return {int(std::lround(v.x())), int(std::lround(v.y()))};
    }
};

DragBook& dragBook()
{
    static DragBook b;
    return b;
}

void BM_WorkspaceFirstPaint(benchmark::State& state)
{
    DragBook& b = dragBook();
    for (auto _ : state) {
        b.open();
        b.paintAll();
    }
}
BENCHMARK(BM_WorkspaceFirstPaint)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame: a mouse move of 3 view pixels dragging a photo, and the repaint it asks for.
void BM_WorkspaceDragFrame(benchmark::State& state)
{
    DragBook& b = dragBook();
    b.open();
    b.paintAll();
    TFBLayoutObject* dragged = b.photo(7);
    QPoint at = b.centreOf(*dragged);
    b.view.MouseDown(MouseButton::Left, Shift::None, at.x(), at.y());
    const double startX = dragged->X();
    double farthest = 0;
    int step = 3, moved = 0;
    for (auto _ : state) {
        // back and forth across the double page
        if (moved > 400 || moved < 0)
            step = -step;
        moved += step;
        at.rx() += step;
        b.view.MouseMove(Shift::Left, at.x(), at.y());
        b.view.Paint(b.buffer);
        farthest = std::max(farthest, std::abs(dragged->X() - startX));
    }
    b.view.MouseUp(MouseButton::Left, Shift::None, at.x(), at.y());
    // how far the photo went, millimetres: the frames really moved it
    state.counters["moved_mm"] = farthest;
}
BENCHMARK(BM_WorkspaceDragFrame)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// A full repaint of the workspace: every stage and every photo through its screen cache.
void BM_WorkspaceFullRepaint(benchmark::State& state)
{
    DragBook& b = dragBook();
    b.open();
    b.paintAll();
    for (auto _ : state)
        b.paintAll();
}
BENCHMARK(BM_WorkspaceFullRepaint)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page strip's thumbnail of that double page, rendered anew.
void BM_DoublePageThumbnail(benchmark::State& state)
{
    DragBook& b = dragBook();
    b.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.edit->DoublePages[0]->GetThumbnail(true).width());
}
BENCHMARK(BM_DoublePageThumbnail)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
