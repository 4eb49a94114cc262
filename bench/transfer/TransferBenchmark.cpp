// Downloads over loopback, side by side with curl on the same servers in the same run:
// a 200 MB file by FTP into a file (as a library package arrives) and a 12 MB HTTP answer
// into memory (as the service's pages and answers arrive). Each prints our wall and CPU
// time, curl's, and their ratios. The servers are the test suite's (pyftpdlib and
// Python's HTTP server, started with Debian's /usr/bin/python3); their CPU is not counted.
//
//   bench_transfer   (needs Debian's python3-pyftpdlib and curl)

#include "platform/transfer/FtpClient.h"
#include "platform/transfer/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

using namespace albumen;

namespace {

constexpr qint64 FtpBytes = 200LL * 1024 * 1024;
constexpr qint64 HttpBytes = 12LL * 1024 * 1024;

double cpuOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

void writeFile(const QString& name, qint64 size)
{
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    std::uint32_t seed = 7;
    for (qint64 done = 0; done < size; done += block.size()) {
        for (char& c : block) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        file.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
}

struct Servers {
    QTemporaryDir dir;
    QProcess process;
    int ftpPort = 0;
    int httpPort = 0;

    Servers()
    {
        QDir(dir.path()).mkpath(QStringLiteral("root"));
        QDir(dir.path()).mkpath(QStringLiteral("web"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        writeFile(dir.filePath(QStringLiteral("root/big.bin")), FtpBytes);
        writeFile(dir.filePath(QStringLiteral("web/answer.bin")), HttpBytes);
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments(
            {QStringLiteral(ALBUMEN_SOURCE_DIR "/tests/support/loopback_servers.py"),
                QStringLiteral("--root"), dir.filePath(QStringLiteral("root")),
                QStringLiteral("--ftp-log"), dir.filePath(QStringLiteral("ftp.log")),
                QStringLiteral("--http-log"), dir.filePath(QStringLiteral("http.log")),
                QStringLiteral("--http-root"), dir.filePath(QStringLiteral("web"))});
        process.start(); // the script ends when its standard input closes
        if (process.waitForReadyRead(20000)) {
            for (const QByteArray& field : process.readLine().trimmed().split(' ')) {
                if (field.startsWith("ftp="))
                    ftpPort = field.mid(4).toInt();
                else if (field.startsWith("http="))
                    httpPort = field.mid(5).toInt();
            }
        }
    }

    ~Servers()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
};

Servers& servers()
{
    static Servers s;
    return s;
}

// Runs curl and returns its wall and CPU seconds (user and system, from its own rusage).
bool runCurl(const QStringList& arguments, double& wall, double& cpu)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return false;
    std::vector<QByteArray> bytes{QFile::encodeName(curl)};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return false;
    wall = double(clock.nsecsElapsed()) / 1e9;
    cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(benchmark::State& state, double wall, double cpu, double curlWall, double curlCpu)
{
    const double runs = double(state.iterations());
    state.counters["ours_wall_ms"] = wall * 1000 / runs;
    state.counters["ours_cpu_ms"] = cpu * 1000 / runs;
    state.counters["curl_wall_ms"] = curlWall * 1000 / runs;
    state.counters["curl_cpu_ms"] = curlCpu * 1000 / runs;
    if (curlWall > 0)
        state.counters["wall_ratio"] = wall / curlWall;
    if (curlCpu > 0)
        state.counters["cpu_ratio"] = cpu / curlCpu;
}

void FtpDownload200MB(benchmark::State& state)
{
    Servers& s = servers();
    if (!s.ftpPort) {
        state.SkipWithError("the loopback servers did not start (python3-pyftpdlib?)");
        return;
    }
    double wall = 0, cpu = 0, curlWall = 0, curlCpu = 0;
    const QString target = s.dir.filePath(QStringLiteral("out/big.bin"));
    for (auto _ : state) {
        transfer::FtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = s.ftpPort;
        settings.userName = QStringLiteral("albumen");
        settings.password = QStringLiteral("secret");
        transfer::FtpClient client(settings);
        qint64 lastCount = 0;
        client.setProgressHandler(
            [&](transfer::TransferDirection, qint64 count) { lastCount = count; });
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = cpuOfThisThread();
        {
            QFile file(target);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            client.download(QStringLiteral("big.bin"), file);
            file.flush();
            if (file.size() != FtpBytes)
                state.SkipWithError("the download is incomplete");
        }
        cpu += cpuOfThisThread() - cpuStart;
        wall += double(clock.nsecsElapsed()) / 1e9;
        QFile::remove(target);
        double w = 0, c = 0;
        if (!runCurl(
                {QStringLiteral("-s"), QStringLiteral("-o"), target,
                    QStringLiteral("ftp://albumen:secret@127.0.0.1:%1/big.bin").arg(s.ftpPort)},
                w, c))
            state.SkipWithError("curl failed");
        curlWall += w;
        curlCpu += c;
        QFile::remove(target);
    }
    report(state, wall, cpu, curlWall, curlCpu);
}
BENCHMARK(FtpDownload200MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void HttpGet12MB(benchmark::State& state)
{
    Servers& s = servers();
    if (!s.httpPort) {
        state.SkipWithError("the loopback servers did not start");
        return;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/answer.bin").arg(s.httpPort);
    double wall = 0, cpu = 0, curlWall = 0, curlCpu = 0;
    for (auto _ : state) {
        transfer::HttpClient client;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = cpuOfThisThread();
        const QByteArray body = client.get(url);
        cpu += cpuOfThisThread() - cpuStart;
        wall += double(clock.nsecsElapsed()) / 1e9;
        if (body.size() != HttpBytes)
            state.SkipWithError("the answer is incomplete");
        double w = 0, c = 0;
        if (!runCurl({QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url},
                w, c))
            state.SkipWithError("curl failed");
        curlWall += w;
        curlCpu += c;
    }
    report(state, wall, cpu, curlWall, curlCpu);
}
BENCHMARK(HttpGet12MB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
