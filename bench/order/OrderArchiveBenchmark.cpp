// The order archive of a 48-page book with 120 placed 12-megapixel photos: the whole build,
// its share of order rendering and of the ZIP run, and our ZIP run against Info-ZIP's
// `zip -P` on the same files.

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "ordering/OrderCreate.h"
#include "platform/zip/ZipArchiveWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

constexpr int PhotoCount = 120;
constexpr int DoublePages = 25; // 48 pages and the cover

class BenchBook : public TOrderBook {
public:
    QByteArray ProjectDat;
    QString Working;
    bool WriteProjectDat(const QString& targetFile) override
    {
        QFile file(targetFile);
        return file.open(QIODevice::WriteOnly) && file.write(ProjectDat) == ProjectDat.size();
    }
    QString WorkingFolder() const override { return Working; }
    int PrintResolution() const override { return 300; }
    int DoublePageCount() const override { return DoublePages; }
    QString RenderDoublePageToJpeg(int, int, int) override { return {}; }
    QByteArray SimpleTextToRtf(const QString&, const TOrderSimpleTextStyle&) override { return {}; }
};

// A photo-like 4000 x 3000 picture with texture, so JPEG and deflate see real data.
QImage photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::uint32_t seed = 4711;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 31);
            row[x] = qRgb(40 + x * 150 / 4000 + noise, 30 + y * 170 / 3000 + noise,
                90 + ((x ^ y) & 63) + noise);
        }
    }
    return image;
}

struct Fixture {
    QTemporaryDir dir;
    BenchBook book;
    QString collected; // the files of one archive, unpacked, for the ZIP comparison

    Fixture()
    {
        book.Working = dir.path() + QStringLiteral("/work");
        QDir().mkpath(book.Working);
        QDir().mkpath(dir.path() + QStringLiteral("/wtmp"));
        RegisterVirtualPath(QStringLiteral("home"), book.Working);
        RegisterVirtualPath(QStringLiteral("wtmp"), dir.path() + QStringLiteral("/wtmp"));
        const QString first = book.Working + QStringLiteral("/p0.image");
        photo().save(first, "JPG", 92);
        QByteArray project = "[common]\r\nversion=5\r\npages=48\r\n";
        for (int n = 0; n < PhotoCount; ++n) {
            if (n > 0)
                QFile::copy(first, book.Working + QStringLiteral("/p%1.image").arg(n));
            // Five photos on each of 24 pages, 90 x 60 mm each.
            project
                += QStringLiteral("[%1;img;p%2]\r\ndata={home}\\p%2\r\nposition=10;10;90;60\r\n")
                       .arg(n / 5 + 1)
                       .arg(n)
                       .toLatin1();
        }
        book.ProjectDat = project;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OrderArchive(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString target = f.dir.path() + QStringLiteral("/order.zto");
    double renderSeconds = 0, zipSeconds = 0, totalSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 zipStart = 0, zipEnd = 0;
        TOrderArchiveBuilder builder(f.book, target, "abcdefghijklmnop");
        builder.SetProgress({[&](const QString& key) {
                                 if (key == QLatin1String("TxtCreateOrder3"))
                                     zipStart = clock.nsecsElapsed();
                                 else if (key == QLatin1String("TxtCreateOrder4"))
                                     zipEnd = clock.nsecsElapsed();
                             },
            {}, {}, {}});
        clock.start();
        if (!builder.BuildOrderArchive())
            state.SkipWithError(builder.ErrorText().toStdString().c_str());
        totalSeconds += double(clock.nsecsElapsed()) / 1e9;
        renderSeconds += double(zipStart) / 1e9;
        zipSeconds += double(zipEnd - zipStart) / 1e9;
    }
    const auto n = double(state.iterations());
    state.counters["render_s"] = renderSeconds / n;
    state.counters["zip_s"] = zipSeconds / n;
    state.counters["render_share"] = renderSeconds / totalSeconds;
    state.counters["zip_share"] = zipSeconds / totalSeconds;
    f.collected = f.dir.path() + QStringLiteral("/collected");
    DeleteFolderTree(f.collected);
    ExtractZip(target, f.collected, ArchivePassword());
}
BENCHMARK(BM_OrderArchive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

QStringList collectedFiles()
{
    return QDir(fixture().collected).entryList(QDir::Files, QDir::Name);
}

// Our ZIP run alone, as the builder does it, on the files of the archive above.
void BM_OrderZipOurs(benchmark::State& state)
{
    const QString archive = fixture().dir.path() + QStringLiteral("/ours.zip");
    for (auto _ : state) {
        QFile::remove(archive);
        zip::ZipArchiveWriter writer(archive);
        writer.setPassword(ArchivePassword());
        for (const QString& name : collectedFiles())
            writer.addFile(fixture().collected + u'/' + name, name, zip::compressionForName(name));
        writer.close();
    }
}
BENCHMARK(BM_OrderZipOurs)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// Info-ZIP on the same files: encrypted, ".jpg" and ".jpeg" stored, default level.
void BM_OrderZipInfoZip(benchmark::State& state)
{
    const QString archive = fixture().dir.path() + QStringLiteral("/infozip.zip");
    for (auto _ : state) {
        QFile::remove(archive);
        QProcess zip;
        zip.setWorkingDirectory(fixture().collected);
        zip.start(QStringLiteral("zip"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("password"),
                QStringLiteral("-n"), QStringLiteral(".jpg:.jpeg"), archive}
                + collectedFiles());
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
            state.SkipWithError("zip failed");
    }
}
BENCHMARK(BM_OrderZipInfoZip)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
