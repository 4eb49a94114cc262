// Auto-fill of a 48-page photo book of the sample edition's classic style from 200 photos
// of 12 megapixels: a layout of four photos on every page, then each photo copied in and
// decoded at the size of its frame, each double page's thumbnail rendered. With
// ALBUMEN_SCREENSHOTS set to a folder, the filled book's page strip (all thumbnails in a
// row of rows) and one spread are saved there.

#include "BenchBooks.h"
#include "document/content/ZTAutoFillData.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/imageview/ImageView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace albumen;

namespace {

constexpr int Photos = 200;
constexpr int Pages = 48;

void BM_AutoFillFortyEightPages(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList photos = bench::LinkedPhotos(dir, QSize(4000, 3000), 1234u, Photos);
    for (auto _ : state) {
        state.PauseTiming();
        bench::RegisterBenchLibrary(dir);
        ImageView view;
        view.SetClientSize(QSize(1400, 1000));
        view.SetScaleMode(ScaleMode::Scale);
        TFBEdit edit(&view);
        const int count = bench::SetUpClassicBook(edit, Pages);
        TZTAutoFillData request;
        request.Photos = photos;
        request.Layouts = {QStringLiteral("{layout}\\four_photos")};
        request.Backgrounds
            = {QStringLiteral("{background}\\white"), QStringLiteral("{background}\\cream"),
                QStringLiteral("{background}\\sky"), QStringLiteral("{background}\\meadow")};
        request.FirstPage = 1;
        request.LastPage = Pages;
        request.Undo = true;
        request.UndoFirst = 1;
        request.UndoLast = count - 1;
        state.ResumeTiming();

        edit.AutoFill(request);

        state.PauseTiming();
        state.counters["photos placed"] = double(Photos - request.Photos.size());
        const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOTS");
        if (!shots.isEmpty()) {
            // the page strip: every double page's thumbnail, eight to a row
            const int columns = 8, cell = 150;
            const int rows = (count + columns - 1) / columns;
            QImage strip(columns * cell, rows * (cell * 3 / 4), QImage::Format_RGB32);
            strip.fill(QColor(0x50, 0x50, 0x50));
            QPainter painter(&strip);
            for (int i = 0; i < count; ++i) {
                const QImage thumb
                    = edit.DoublePages[std::size_t(i)]->GetThumbnail(false).toImage();
                const QImage fitted = thumb.scaled(
                    cell - 10, cell * 3 / 4 - 10, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                painter.drawImage((i % columns) * cell + (cell - fitted.width()) / 2,
                    (i / columns) * (cell * 3 / 4) + (cell * 3 / 4 - fitted.height()) / 2, fitted);
            }
            painter.end();
            strip.save(QDir(shots).filePath(QStringLiteral("autofill-strip.png")));
            const QString spread = edit.DoublePages[5]->RenderToJpeg(1200, 85);
            QFile::remove(QDir(shots).filePath(QStringLiteral("autofill-spread.jpg")));
            QFile::copy(spread, QDir(shots).filePath(QStringLiteral("autofill-spread.jpg")));
        }
        edit.Close();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_AutoFillFortyEightPages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
