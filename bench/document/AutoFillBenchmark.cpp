// Auto-fill of a 48-page photo book of the sample edition's classic style from 200 photos
// of 12 megapixels: a layout of four photos on every page, then each photo copied in and
// decoded at the size of its frame, each double page's thumbnail rendered. With
// ALBUMEN_SCREENSHOTS set to a folder, the filled book's page strip (all thumbnails in a
// row of rows) and one spread are saved there.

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

// A 4000 x 3000 photo with texture and a colour of its own, so the pages tell apart.
QImage photo(int hue)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::uint32_t seed = 1234u + std::uint32_t(hue);
    const QColor base = QColor::fromHsv(hue % 360, 120, 200);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            row[x] = qRgb(std::min(255, base.red() * (3000 - y) / 3000 + noise),
                std::min(255, base.green() * (4000 - x / 2) / 4000 + noise),
                std::min(255, base.blue() + ((x ^ y) & 31) / 2));
        }
    }
    return image;
}

void BM_AutoFillFortyEightPages(benchmark::State& state)
{
    QTemporaryDir dir;
    // a few distinct photos, the rest hard links to them: every one is still copied in and
    // decoded, but the disk keeps only the few
    QStringList sources;
    for (int i = 0; i < 8; ++i) {
        const QString file = dir.filePath(QStringLiteral("source%1.jpg").arg(i));
        photo(i * 45).save(file, "JPG", 90);
        sources << file;
    }
    QStringList photos;
    for (int i = 0; i < Photos; ++i) {
        const QString file = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QChar(u'0')));
        if (::link(QFile::encodeName(sources[i % sources.size()]).constData(),
                QFile::encodeName(file).constData())
            != 0)
            QFile::copy(sources[i % sources.size()], file);
        photos << file;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ClearVirtualPaths();
        RegisterVirtualPath(QStringLiteral("libroot"),
            QStringLiteral(ALBUMEN_SOURCE_DIR) + QStringLiteral("/data/edition/lib"));
        RegisterVirtualPath(QStringLiteral("_libroot"), dir.filePath(QStringLiteral("userlib")));
        QDir(dir.filePath(QStringLiteral("work"))).removeRecursively();
        RegisterVirtualPath(
            QStringLiteral("_tmp"), dir.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), dir.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterObjectKinds();
        ImageView view;
        view.SetClientSize(QSize(1400, 1000));
        view.SetScaleMode(ScaleMode::Scale);
        TFBEdit edit(&view);
        edit.ProductCode = 0;
        edit.Format = 1;
        edit.StyleName = QStringLiteral("classic");
        edit.RegisterLibraryPaths();
        edit.ReadBookFormat();
        int pages = Pages;
        edit.LoadStyle(edit.StyleName, pages);
        edit.RunCommonScript();
        const int count = (pages + 4) / 2;
        for (int i = 0; i < count; ++i) {
            auto d = std::make_unique<TFBDoublePage>(&edit);
            TFBDoublePage* page = d.get();
            edit.DoublePages.push_back(std::move(d));
            page->SetUp(i == 0 ? dpCover : i == 1 ? dpFirst : i == count - 1 ? dpLast : dpMiddle);
        }
        edit.NoBook = false;
        edit.Navigate(0, false);
        int step = 0;
        edit.RandomChoice = [&step](int bound) { return step++ % bound; };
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
