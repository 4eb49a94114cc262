// Script functions called from the program through the engine's own path (the call text, the
// engine, the result as a variant). A calendar-like script: one function called for every day
// cell with text arguments, doing date arithmetic and string formatting, as the calendar
// clip-art does; and a function that does nothing, for the cost of the call itself.
// calls_per_second is over processor time, so that a busy machine does not decide.

#include "imaging/script/ZTScript.h"

#include <QBuffer>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const char* const calendarScript = R"(
var Months: array[1..12] of string;
function DayCell(const AYear, AMonth, ADay, AStyle: string): string;
var
  d, first: TDateTime;
  y, m, day, dow, week: Integer;
  cls: string;
begin
  y := StrToInt(AYear);
  m := StrToInt(AMonth);
  day := StrToInt(ADay);
  if not TryEncodeDate(y, m, day, d) then
  begin
    Result := '';
    Exit;
  end;
  first := StartOfTheMonth(d);
  dow := DayOfTheWeek(d);
  week := WeekOfTheYear(d);
  if dow >= 6 then cls := 'weekend' else cls := 'day';
  if IsLeapYear(y) and (m = 2) and (day = 29) then cls := cls + ' leap';
  Result := Format('<text x="%d" y="%d" class="%s %s">%s %s</text>',
    [(dow - 1) * 40 + 20, (day + DayOfTheWeek(first) - 2) div 7 * 30 + 60, cls, AStyle,
     FormatDateTime('d', d), Copy(Months[m], 1, 3)]) + ' w' + IntToStr(week) +
    ' ' + IntToStr(DaysInAMonth(y, m) - day) + ' left';
end;
var i: Integer;
begin
  for i := 1 to 12 do Months[i] := FormatDateTime('mmmm', EncodeDate(2024, i, 1));
end.
)";

void BM_CalendarDayCell(benchmark::State& state)
{
    albumen::TZTScriptEngine engine;
    QBuffer buffer;
    buffer.setData(QByteArray(calendarScript));
    buffer.open(QIODevice::ReadOnly);
    if (!engine.LoadFromStream(buffer) || !engine.Execute()) {
        state.SkipWithError(engine.Messages.join(QLatin1Char('\n')).toStdString().c_str());
        return;
    }
    QStringList calls;
    for (int i = 0; i < 10000; ++i) {
        const int month = i % 12 + 1, day = i % 28 + 1;
        calls << QStringLiteral("DayCell(%1,%2,%3,'cal')").arg(2000 + i % 30).arg(month).arg(day);
    }
    QVariant result;
    for (auto _ : state) {
        for (const QString& call : calls)
            engine.CallScriptFunction(call, result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * calls.size());
    state.counters["calls_per_second"] = benchmark::Counter(
        double(state.iterations() * calls.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalendarDayCell)->Unit(benchmark::kMillisecond);

// The cost of a call itself, through the program's path (call text, engine, result): a
// script function that only hands its argument back, as object and style scripts often do.
void BM_CallOverhead(benchmark::State& state)
{
    albumen::TZTScriptEngine engine;
    QBuffer buffer;
    buffer.setData(QByteArray(
        "function Echo(const AValue: string): string;\nbegin\n  Result := AValue;\nend;\n"
        "begin\nend.\n"));
    buffer.open(QIODevice::ReadOnly);
    if (!engine.LoadFromStream(buffer) || !engine.Execute()) {
        state.SkipWithError(engine.Messages.join(QLatin1Char('\n')).toStdString().c_str());
        return;
    }
    const QString call = QStringLiteral("Echo('page 12')");
    QVariant result;
    constexpr int Calls = 10000;
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i)
            engine.CallScriptFunction(call, result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["calls_per_second"]
        = benchmark::Counter(double(state.iterations() * Calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallOverhead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
