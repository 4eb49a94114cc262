// The vector engine on a 1 MB drawing: parsing and building the model, the compact form
// written and read, and, for scale, xmllint --stream over the same file in the same run.

#include "imaging/vector/SVGRender.h"
#include "platform/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace albumen;

namespace {

// About 1 MB of the kinds a clip-art library holds: grouped shapes, paths, gradients,
// styled texts.
const QByteArray& megabyteDocument()
{
    static const QByteArray text = [] {
        QByteArray t
            = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg width=\"3000\" height=\"2000\">\n"
              "<style>\n.a{fill:#336699;stroke:#000000;stroke-width:2;}\n"
              ".b{fill:url(#g0);stroke-linejoin:round;}\n</style>\n";
        int n = 0;
        while (t.size() < 1000000) {
            const QByteArray i = QByteArray::number(n);
            const QByteArray x = QByteArray::number(n * 37 % 2900);
            const QByteArray y = QByteArray::number(n * 53 % 1900);
            t += "<linearGradient id=\"g" + i + "\" x1=\"" + x + "\" y1=\"0\" x2=\""
                + QByteArray::number(n * 37 % 2900 + 100)
                + "\" y2=\"0\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" "
                  "stop-color=\"#0000ff\"/></linearGradient>\n";
            t += "<g id=\"grp" + i + "\" transform=\"translate(" + x + "," + y + ")\">\n";
            t += "  <rect class=\"a\" x=\"0\" y=\"0\" width=\"80\" height=\"60\" "
                 "fill-opacity=\"0.8\"/>\n";
            t += "  <ellipse cx=\"40\" cy=\"30\" rx=\"20\" ry=\"12\" fill=\"url(#g" + i + ")\"/>\n";
            t += "  <path class=\"b\" d=\"M 0 0 C 10 20 30 40 50 60 S 80 90 100 50 L 60 10 z\"/>\n";
            t += "  <polygon points=\"0,0 10,5 20,0 15,15 5,15\" "
                 "style=\"fill:#00aa00;stroke:#004400;stroke-width:1\"/>\n";
            t += "  <text x=\"4\" y=\"4\" font-size=\"10\">Caption &amp; number " + i + "</text>\n";
            t += "</g>\n";
            ++n;
        }
        t += "</svg>\n";
        return t;
    }();
    return text;
}

void ParseAndBuild(benchmark::State& state)
{
    const QByteArray& text = megabyteDocument();
    for (auto _ : state) {
        TSVGImage doc;
        doc.LoadFromText(text);
        benchmark::DoNotOptimize(doc.Objects.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(ParseAndBuild)->Unit(benchmark::kMillisecond);

void ParseOnly(benchmark::State& state)
{
    const QByteArray& text = megabyteDocument();
    int events = 0;
    TMarlixSAX parser([&](TMarlixSAX&) { ++events; }, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        parser.Parse(text);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);

// xmllint --stream over the same file, timed in-process (process start included, as a
// user would see it).
void XmllintStream(benchmark::State& state)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/xmllint"))) {
        state.SkipWithError("xmllint is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.svg"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(megabyteDocument());
    out.close();
    for (auto _ : state) {
        QProcess lint;
        lint.start(QStringLiteral("/usr/bin/xmllint"),
            {QStringLiteral("--stream"), QStringLiteral("--noout"), file});
        lint.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * megabyteDocument().size());
}
BENCHMARK(XmllintStream)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray compactBytes(const TSVGImage& doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    doc.SaveCompactToStream(buffer);
    return bytes;
}

void CompactSave(benchmark::State& state)
{
    TSVGImage doc;
    doc.LoadFromText(megabyteDocument());
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = compactBytes(doc);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["compact_bytes"] = double(size);
}
BENCHMARK(CompactSave)->Unit(benchmark::kMillisecond);

void CompactLoad(benchmark::State& state)
{
    TSVGImage doc;
    doc.LoadFromText(megabyteDocument());
    QByteArray bytes = compactBytes(doc);
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TSVGImage target;
        target.LoadCompactFromStream(buffer);
        benchmark::DoNotOptimize(target.Objects.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(CompactLoad)->Unit(benchmark::kMillisecond);

// The 1 MB drawing drawn into a 3000 x 2000 bitmap (the document is 3000 x 2000 units).
void RenderToBitmap(benchmark::State& state)
{
    TSVG_GDI doc;
    doc.LoadFromText(megabyteDocument());
    Bitmap32 bitmap(3000, 2000);
    for (auto _ : state) {
        bitmap.image().fill(0);
        doc.RenderToBitmap(bitmap);
        benchmark::DoNotOptimize(bitmap.scanLine(0));
    }
}
BENCHMARK(RenderToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// librsvg on the same file, to 3000 x 2000 PNG (process start and PNG writing included).
void RsvgConvert(benchmark::State& state)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/rsvg-convert"))) {
        state.SkipWithError("rsvg-convert is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.svg"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(megabyteDocument());
    out.close();
    for (auto _ : state) {
        QProcess rsvg;
        rsvg.start(QStringLiteral("/usr/bin/rsvg-convert"),
            {QStringLiteral("-o"), dir.filePath(QStringLiteral("doc.png")), file});
        rsvg.waitForFinished(-1);
    }
}
BENCHMARK(RsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
