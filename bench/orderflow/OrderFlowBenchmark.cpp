// The way of a 48-page order after the wizard's last page: the order archive is built,
// then sent to an FTP server on loopback (pyftpdlib, with the transfer script answering
// "ok" only for a complete file); the same file sent by `curl -T` to the same server is
// the yardstick of the upload.
//
//   bench_order_flow   (needs Debian's python3-pyftpdlib and curl)

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "ordering/FtpUpload.h"
#include "ordering/OrderCreate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

constexpr int PhotoCount = 96; // two on each of 48 pages
constexpr int DoublePages = 25;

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

QImage photo(int index)
{
    QImage image(3000, 2000, QImage::Format_RGB32);
    std::uint32_t seed = 4711u + std::uint32_t(index);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 63);
            row[x] = qRgb(40 + x * 150 / 3000 + noise, 30 + y * 170 / 2000 + noise, 90 + noise);
        }
    }
    return image;
}

struct Fixture {
    QTemporaryDir dir;
    BenchBook book;
    QString order;
    QProcess servers;
    int ftpPort = 0;
    int httpPort = 0;

    Fixture()
    {
        book.Working = dir.path() + QStringLiteral("/work");
        for (const char* folder : {"/work", "/wtmp", "/root"})
            QDir().mkpath(dir.path() + QLatin1String(folder));
        RegisterVirtualPath(QStringLiteral("home"), book.Working);
        RegisterVirtualPath(QStringLiteral("wtmp"), dir.path() + QStringLiteral("/wtmp"));
        RegisterVirtualPath(QStringLiteral("_ini"), dir.path() + QStringLiteral("/user.ini"));
        WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("ftp_passive"), 1);
        photo(0).save(book.Working + QStringLiteral("/p0.image"), "JPG", 92);
        photo(1).save(book.Working + QStringLiteral("/p1.image"), "JPG", 92);
        QByteArray project = "[common]\r\nversion=5\r\npages=48\r\n";
        for (int n = 0; n < PhotoCount; ++n) {
            if (n > 1)
                QFile::copy(book.Working + QStringLiteral("/p%1.image").arg(n % 2),
                    book.Working + QStringLiteral("/p%1.image").arg(n));
            project
                += QStringLiteral("[%1;img;p%2]\r\ndata={home}\\p%2\r\nposition=10;10;120;80\r\n")
                       .arg(n / 2 + 1)
                       .arg(n)
                       .toLatin1();
        }
        book.ProjectDat = project;
        order = dir.path() + QStringLiteral("/Order - Bench.zto");

        servers.setProgram(QStringLiteral("/usr/bin/python3"));
        servers.setArguments(
            {QStringLiteral(ALBUMEN_SOURCE_DIR "/tests/support/loopback_servers.py"),
                QStringLiteral("--root"), dir.path() + QStringLiteral("/root"),
                QStringLiteral("--ftp-log"), dir.path() + QStringLiteral("/ftp.log"),
                QStringLiteral("--http-log"), dir.path() + QStringLiteral("/http.log"),
                QStringLiteral("--confirm-size")});
        servers.start(); // the script ends when its standard input closes
        if (servers.waitForReadyRead(20000)) {
            for (const QByteArray& field : servers.readLine().trimmed().split(' ')) {
                if (field.startsWith("ftp="))
                    ftpPort = field.mid(4).toInt();
                else if (field.startsWith("http="))
                    httpPort = field.mid(5).toInt();
            }
        }
    }

    ~Fixture()
    {
        servers.closeWriteChannel();
        if (!servers.waitForFinished(3000))
            servers.kill();
        servers.waitForFinished(3000);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OrderArchive48Pages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TOrderArchiveBuilder builder(f.book, f.order, "abcdefghijklmnop");
        if (!builder.BuildOrderArchive())
            state.SkipWithError(builder.ErrorText().toStdString().c_str());
    }
    state.counters["MB"] = double(QFileInfo(f.order).size()) / 1e6;
}
BENCHMARK(BM_OrderArchive48Pages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Our upload with its probes, the FTP transfer and the confirmation.
void BM_UploadOurs(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ftpPort) {
        state.SkipWithError("the loopback servers did not start (python3-pyftpdlib?)");
        return;
    }
    TFtpServiceSettings service;
    service.Section = QStringLiteral("upload");
    service.Server = QStringLiteral("127.0.0.1:%1").arg(f.ftpPort);
    service.User = QStringLiteral("albumen");
    service.Password = QStringLiteral("secret");
    service.TransferLink = QStringLiteral("http://127.0.0.1:%1/transfer.php?file=").arg(f.httpPort);
    const qint64 size = QFileInfo(f.order).size();
    double prepareSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir root(f.dir.path() + QStringLiteral("/root"));
        for (const QString& name : root.entryList(QDir::Files))
            root.remove(name);
        state.ResumeTiming();
        TFtpUploadRequest request;
        QElapsedTimer clock;
        clock.start();
        const bool prepared = PrepareUpload(request, f.order, true, service);
        prepareSeconds += double(clock.nsecsElapsed()) / 1e9;
        if (!prepared) {
            state.SkipWithError("PrepareUpload failed");
            return;
        }
        TFtpUploadSync sync;
        TFtpUploadThread thread(request, &sync);
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread.start();
        loop.exec();
        thread.wait();
        if (thread.Status() != tsDone)
            state.SkipWithError("the upload was not confirmed");
    }
    state.counters["prepare_s"] = prepareSeconds / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_UploadOurs)->Iterations(20)->Unit(benchmark::kSecond)->UseRealTime();

void BM_UploadCurl(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ftpPort) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    const qint64 size = QFileInfo(f.order).size();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-T"), f.order,
                QStringLiteral("ftp://albumen:secret@127.0.0.1:%1/curl.zto").arg(f.ftpPort)});
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_UploadCurl)->Iterations(20)->Unit(benchmark::kSecond)->UseRealTime();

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
