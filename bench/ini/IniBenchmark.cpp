// How long settings files take: a parse with a thousand lookups, and the one-shot
// routines that open the file on every call, as the user settings accessors do.

#include "foundation/settings/IniRoutines.h"
#include "platform/ini/IniFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray settingsText(int keys)
{
    QByteArray text = "[common]\r\nversion=4\r\n\r\n[settings]\r\n";
    for (int i = 0; i < keys; ++i)
        text += "key" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\r\n";
    return text;
}

void ParseAndReadEveryKey(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const QByteArray text = settingsText(keys);
    QStringList names;
    for (int i = 0; i < keys; ++i)
        names.append(QStringLiteral("KEY%1").arg(i));
    for (auto _ : state) {
        albumen::ini::IniFile ini(albumen::ini::IniCodePage::latin1());
        ini.parse(text);
        for (const QString& name : names)
            benchmark::DoNotOptimize(ini.text(QStringLiteral("Settings"), name));
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(ParseAndReadEveryKey)->Arg(100)->Arg(1000);

void OneShotRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("albumen.ini");
    albumen::IniWriteString(file, "settings", "seed", "1");
    albumen::ini::IniFile ini;
    ini.parse(settingsText(1000));
    ini.save(file);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            albumen::IniReadString(file, "settings", QStringLiteral("key%1").arg(i++ % 1000)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OneShotRead);

void OneShotWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("albumen.ini");
    albumen::ini::IniFile ini;
    ini.parse(settingsText(200));
    ini.save(file);
    int i = 0;
    for (auto _ : state)
        albumen::IniWriteInteger(file, "settings", "counter", i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OneShotWrite);

} // namespace

BENCHMARK_MAIN();
