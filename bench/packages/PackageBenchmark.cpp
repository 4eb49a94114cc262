// Installing a template package of 300 templates (about 50 MB: each a ".data", a ".thumb"
// and an incompressible ".image") against unzip -P extracting the same file. The install
// checks every entry first, unpacks into a staging folder and moves the files into place.

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "shell/library/TemplatePackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

constexpr int kTemplates = 300;

struct Package {
    QTemporaryDir dir;
    QString file;
    QString library;
    QString password;
    Package()
    {
        const QString folder = dir.filePath(QStringLiteral("templates"));
        QDir().mkpath(folder);
        QRandomGenerator generator(126);
        QByteArray image(160 * 1024, Qt::Uninitialized);
        QByteArray thumb(2 * 1024, Qt::Uninitialized);
        for (int i = 0; i < kTemplates; ++i) {
            const QString stem = folder + QStringLiteral("/bg_%1").arg(i, 3, 10, QLatin1Char('0'));
            generator.fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);
            generator.fillRange(reinterpret_cast<quint32*>(thumb.data()), thumb.size() / 4);
            QFile data(stem + QStringLiteral(".data"));
            data.open(QIODevice::WriteOnly);
            data.write(
                "[common]\r\nversion=2\r\ntype=background\r\ncategory=bench\r\nsingle=1\r\n");
            QFile imageFile(stem + QStringLiteral(".image"));
            imageFile.open(QIODevice::WriteOnly);
            imageFile.write(image);
            QFile thumbFile(stem + QStringLiteral(".thumb"));
            thumbFile.open(QIODevice::WriteOnly);
            thumbFile.write(thumb);
        }
        file = dir.filePath(QStringLiteral("bench.zip"));
        password = TemplatePackagePassword(QString(), QStringLiteral("00"));
        WriteTemplatePackage(folder, file, QStringLiteral("Bench"), QStringLiteral("00"),
            QStringLiteral("{_lib}\\background"), QString(), nullptr);
        library = dir.filePath(QStringLiteral("userlib"));
        QDir().mkpath(library);
        RegisterVirtualPath(QStringLiteral("_lib"), library);
    }
};

Package& package()
{
    static Package instance;
    return instance;
}

void BM_InstallTemplatePackage(benchmark::State& state)
{
    Package& p = package();
    for (auto _ : state) {
        state.PauseTiming();
        QDir(p.library + QStringLiteral("/background")).removeRecursively();
        state.ResumeTiming();
        const TPackageInstallResult result = InstallTemplatePackage(p.file, QStringLiteral("00"));
        if (!result.Ok() || result.Installed.size() != 3 * kTemplates)
            state.SkipWithError(result.Message.toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(p.file).size());
}

void BM_UnzipWithPassword(benchmark::State& state)
{
    Package& p = package();
    const QString target = p.dir.filePath(QStringLiteral("unzipped"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
        const int code = QProcess::execute(QStringLiteral("unzip"),
            {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("-P"), p.password, p.file,
                QStringLiteral("-d"), target});
        if (code != 0)
            state.SkipWithError("unzip failed (is it installed?)");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(p.file).size());
}

BENCHMARK(BM_InstallTemplatePackage)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_UnzipWithPassword)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
