program Dates;
{$mode delphi}
uses SysUtils, DateUtils, ScriptHost;
var
  d, t, dt, x: TDateTime;
  y, m, dd, h, n, s, ms: Word;
  i: Integer;
  ok: Boolean;

function Show(const v: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', v);
end;

begin
  d := EncodeDate(2024, 2, 29);
  Writeln(FloatToStr(d) + ' ' + Show(d));
  t := EncodeTime(13, 45, 30, 250);
  Writeln(FloatToStr(t) + ' ' + Show(t));
  dt := d + t;
  DecodeDate(dt, y, m, dd);
  DecodeTime(dt, h, n, s, ms);
  Writeln(IntToStr(y) + '/' + IntToStr(m) + '/' + IntToStr(dd) + ' ' + IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(ms));
  ok := TryEncodeDate(2023, 2, 29, x);
  Writeln(BoolToStr(ok, True));
  ok := TryEncodeDate(2023, 12, 31, x);
  Writeln(BoolToStr(ok, True) + ' ' + FloatToStr(x));
  ok := TryEncodeTime(24, 0, 0, 0, x);
  Writeln(BoolToStr(ok, True));
  for i := 0 to 6 do
    Writeln(IntToStr(DayOfWeek(d + i)) + ' ' + IntToStr(DayOfTheWeek(d + i)) + ' ' + FormatDateTime('ddd dddd', d + i));
  Writeln(Show(IncMonth(EncodeDate(2024, 1, 31), 1)) + ' ' + Show(IncMonth(EncodeDate(2024, 3, 31), -1)) + ' ' + Show(IncMonth(d, 12)) + ' ' + Show(IncMonth(d, -25)));
  Writeln(IntToStr(DaysInAMonth(2024, 2)) + IntToStr(DaysInAMonth(2023, 2)) + IntToStr(DaysInAMonth(2023, 4)) + ' ' + IntToStr(DaysInMonth(d)));
  Writeln(BoolToStr(IsLeapYear(2000), True) + BoolToStr(IsLeapYear(1900), True) + BoolToStr(IsLeapYear(2024), True));
  Writeln(Show(StartOfTheMonth(dt)) + ' ' + Show(EndOfTheMonth(dt)) + ' ' + Show(StartOfTheYear(dt)) + ' ' + Show(EndOfTheYear(dt)));
  Writeln(Show(StartOfTheWeek(dt)) + ' ' + Show(EndOfTheWeek(dt)) + ' ' + Show(StartOfTheDay(dt)) + ' ' + Show(EndOfTheDay(dt)));
  Writeln(IntToStr(WeekOfTheYear(EncodeDate(2021, 1, 3))) + ' ' + IntToStr(WeekOfTheYear(EncodeDate(2020, 12, 31))) + ' ' + IntToStr(WeekOfTheYear(EncodeDate(2024, 12, 30))) + ' ' + IntToStr(WeekOfTheYear(d)));
  Writeln(IntToStr(WeeksInAYear(2020)) + ' ' + IntToStr(WeeksInAYear(2021)) + ' ' + IntToStr(WeeksInYear(d)));
  Writeln(IntToStr(YearOf(dt)) + ' ' + IntToStr(MonthOf(dt)) + ' ' + IntToStr(DayOf(dt)) + ' ' + IntToStr(HourOf(dt)) + ' ' + IntToStr(MinuteOf(dt)) + ' ' + IntToStr(SecondOf(dt)) + ' ' + IntToStr(MilliSecondOf(dt)));
  Writeln(IntToStr(DayOfTheYear(dt)) + ' ' + IntToStr(DayOfTheMonth(dt)) + ' ' + IntToStr(DaysInAYear(2024)) + ' ' + IntToStr(DaysInYear(EncodeDate(2023, 5, 5))));
  Writeln(Show(IncYear(d, 1)) + ' ' + Show(IncWeek(d, 2)) + ' ' + Show(IncDay(d, -60)) + ' ' + Show(IncHour(d, 25)) + ' ' + Show(IncMinute(d, 90)) + ' ' + Show(IncSecond(d, 3661)));
  Writeln(Show(DateOf(dt)) + ' ' + Show(TimeOf(dt)) + ' ' + Show(EncodeDateTime(1999, 12, 31, 23, 59, 59, 999)));
  DecodeDateTime(dt, y, m, dd, h, n, s, ms);
  Writeln(IntToStr(y + m + dd + h + n + s + ms));
  Writeln(IntToStr(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2023, 1, 1))) + ' ' + IntToStr(WeeksBetween(EncodeDate(2024, 1, 1), EncodeDate(2023, 1, 1))));
  Writeln(BoolToStr(IsSameDay(dt, d), True) + ' ' + BoolToStr(IsValidDate(2023, 2, 29), True) + ' ' + IntToStr(CompareDate(d, d + 1)) + ' ' + IntToStr(CompareDateTime(dt, d)));
  Writeln(IntToStr(DateTimeToUnix(EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0))) + ' ' + Show(UnixToDateTime(1700000000)));
  Writeln(FormatDateTime('d/m/yy h:n:s', dt) + ' | ' + FormatDateTime('dd mmm yyyy, hh:nn AM/PM', dt) + ' | ' + FormatDateTime('"Day" d "of" mmmm', dt) + ' | ' + FormatDateTime('h:mm a/p', dt));
  Writeln(FormatDateTime('yyyy', EncodeDate(5, 1, 1)) + ' ' + FormatDateTime('yy-m-d', EncodeDate(1999, 3, 4)) + ' ' + FormatDateTime('hh:nn:ss', EncodeTime(0, 0, 0, 0)) + ' ' + FormatDateTime('dddddd', d) + ' ' + FormatDateTime('ddddd', d));
  Writeln(Show(EncodeDate(1899, 12, 30)) + ' ' + Show(EncodeDate(1, 1, 1)) + ' ' + Show(EncodeDate(9999, 12, 31)) + ' ' + Show(EncodeDate(1850, 6, 15)));
  Writeln(FloatToStr(EncodeDate(1900, 3, 1)) + ' ' + FloatToStr(EncodeDate(1600, 2, 29)) + ' ' + IntToStr(DayOfWeek(EncodeDate(1800, 1, 1))));
  Writeln(DateToStr(d) + ' ' + TimeToStr(t) + ' ' + DateTimeToStr(dt) + ' ' + DateTimeToStr(d));
  try
    d := EncodeDate(2023, 13, 1);
  except
    on E: EConvertError do Writeln('bad date');
  end;
end.
