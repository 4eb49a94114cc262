// An order file of 300 MB written to a pseudo-drive and read back through it for the
// compare, against xorriso writing the same file into an image of its own (no compare).
// ALBUMEN_CD_BENCH_MB sets another size.

#include "platform/burn/DiscBurner.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

// Writes a large file to a file-backed drive through the program's own burner, and has xorriso
// build an image from the same file. The order file is made on first use and shared by both
// benchmarks, with the images placed beside it in the same temporary directory. Each iteration
// starts without an image, and its removal is not timed. The size is read from the environment on
// every call; an unset, unreadable, zero or negative value gives 300 MB.
qint64 orderSize()
{
    const int megabytes = qEnvironmentVariableIntValue("ALBUMEN_CD_BENCH_MB");
    return qint64(megabytes > 0 ? megabytes : 300) * 1024 * 1024;
}

// One order file for all runs: random bytes, as an order archive of JPEGs would be.
struct OrderFile {
    // Owns the order file and the images written next to it; they go when the program ends.
    QTemporaryDir dir;
    QString path;
    OrderFile()
    {
        path = dir.filePath(QStringLiteral("Order - Summer Trip.zto"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // A fixed seed gives the same bytes in every run.
        QRandomGenerator generator(48);
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        // Counts in whole blocks of 4 MB and cuts the last write to fit: 10 MB is written as 4, 4
        // and 2.
        for (qint64 written = 0; written < orderSize(); written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(block.size(), orderSize() - written));
        }
    }
};

// Both benchmarks call this before their loop, so creating the file is never part of a
// measurement.
OrderFile& order()
{
    static OrderFile file;
    return file;
}

void BM_WriteAndVerifyPseudoDrive(benchmark::State& state)
{
    if (!disc::Start()) {
        state.SkipWithError("libburn does not start");
        return;
    }
    const QString image = order().dir.filePath(QStringLiteral("disc.iso"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(image);
        // Clears the list first, so the drive added in the previous iteration is not registered
        // twice.
        disc::ClearPseudoDrives();
        disc::AddPseudoDrive(image);
        state.ResumeTiming();
        // Nothing here sets it; the call needs a flag to watch.
        std::atomic_bool abort{false};
        QString error;
        const disc::WriteResult result
            = disc::WriteAndVerify({QStringLiteral("stdio:") + image, order().path,
                                       QStringLiteral("Order - Summer Trip.zto"),
                                       disc::VolumeIdFor(QStringLiteral("Albumen Photo Book"))},
                {}, abort, error);
        if (result != disc::WriteResult::Done)
            state.SkipWithError(qPrintable(QStringLiteral("not written: ") + error));
    }
    // Frees the space before the next benchmark puts its own image in the same directory.
    QFile::remove(image);
    // Each byte counts once although it is written and then read back, so the rate covers both
    // passes together.
    state.SetBytesProcessed(state.iterations() * orderSize());
}
BENCHMARK(BM_WriteAndVerifyPseudoDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_XorrisoMap(benchmark::State& state)
{
    const QString xorriso = QStandardPaths::findExecutable(QStringLiteral("xorriso"));
    if (xorriso.isEmpty()) {
        state.SkipWithError("xorriso is not installed");
        return;
    }
    const QString image = order().dir.filePath(QStringLiteral("xorriso.iso"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(image);
        state.ResumeTiming();
        QProcess process;
        process.start(xorriso,
            {QStringLiteral("-outdev"), QStringLiteral("stdio:") + image, QStringLiteral("-joliet"),
                QStringLiteral("on"), QStringLiteral("-map"), order().path,
                QStringLiteral("/Order - Summer Trip.zto")});
        // -1 waits without a time limit, since the size can be set to anything.
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError("xorriso failed");
    }
    QFile::remove(image);
    state.SetBytesProcessed(state.iterations() * orderSize());
}
BENCHMARK(BM_XorrisoMap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
