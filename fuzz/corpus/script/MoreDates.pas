program MoreDates;
{$mode delphi}
uses SysUtils, DateUtils, ScriptHost;
var
  d, n: TDateTime;
  y, m, dd, dow: Word;
  leap: Boolean;

function Show(const v: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', v);
end;

begin
  d := EncodeDate(2023, 7, 14) + EncodeTime(8, 5, 3, 7);
  leap := DecodeDateFully(d, y, m, dd, dow);
  Writeln(IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(dd) + ' ' + IntToStr(dow) + ' ' + BoolToStr(leap, True));
  Writeln(BoolToStr(IsValidTime(23, 59, 59, 999), True) + ' ' + BoolToStr(IsValidTime(24, 0, 0, 0), True) + ' ' + BoolToStr(IsValidTime(12, 60, 0, 0), True));
  Writeln(Show(StartOfAMonth(2024, 2)) + ' ' + Show(EndOfAMonth(2024, 2)) + ' ' + Show(StartOfAYear(1999)) + ' ' + Show(EndOfAYear(1999)));
  Writeln(FloatToStr(DaySpan(EncodeDate(2024, 1, 2) + 0.5, EncodeDate(2024, 1, 1))) + ' ' + BoolToStr(IsInLeapYear(d), True) + ' ' + BoolToStr(SameDate(d, EncodeDate(2023, 7, 14)), True));
  Writeln(Show(IncMilliSecond(d, 1500)) + ' ' + IntToStr(WeekOf(d)) + ' ' + IntToStr(DaysInYear(d)) + ' ' + IntToStr(DayOfTheMonth(d)));
  Writeln(Show(StrToDate('29-2-2024')) + ' ' + Show(StrToTime('13:45:30')) + ' ' + Show(StrToDateTime('1-3-2024 7:08:09')));
  Writeln(TimeToStr(EncodeTime(7, 8, 9, 0)) + ' ' + DateToStr(EncodeDate(2000, 1, 2)));
  n := Now;
  Writeln(BoolToStr(Date <= n, True) + ' ' + BoolToStr(Trunc(n) = Trunc(Date), True) + ' ' + BoolToStr(Abs(Frac(n) - Time) < 0.001, True) + ' ' + BoolToStr(IsToday(n), True));
  Writeln(BoolToStr(Today = Date, True) + ' ' + BoolToStr(Yesterday = Date - 1, True) + ' ' + BoolToStr(Tomorrow = Date + 1, True));
  Writeln(IntToStr(DayOfTheYear(EncodeDate(2024, 12, 31))) + ' ' + IntToStr(DayOfTheYear(EncodeDate(2023, 3, 1))) + ' ' + IntToStr(WeeksInAYear(2026)) + ' ' + IntToStr(WeeksInAYear(2015)));
  Writeln(IntToStr(WeekOfTheYear(EncodeDate(2027, 1, 1))) + ' ' + IntToStr(WeekOfTheYear(EncodeDate(2026, 12, 31))) + ' ' + IntToStr(WeekOfTheYear(EncodeDate(2015, 12, 31))) + ' ' + IntToStr(WeekOfTheYear(EncodeDate(2016, 1, 3))));
  Writeln(Show(IncMonth(EncodeDate(2024, 5, 31), 9)) + ' ' + Show(IncMonth(EncodeDate(2023, 1, 31), 1)) + ' ' + Show(IncYear(EncodeDate(2024, 2, 29), -4)) + ' ' + Show(IncYear(EncodeDate(2024, 2, 29), 3)));
  Writeln(FormatDateTime('dddd, d. mmmm yyyy', EncodeDate(2024, 12, 24)) + ' | ' + FormatDateTime('hh:nn:ss', EncodeTime(23, 59, 59, 999)) + ' | ' + FormatDateTime('z zzz', EncodeTime(0, 0, 1, 5)));
  Writeln(BoolToStr(TryEncodeDateTime(2024, 2, 29, 23, 59, 59, 999, n), True) + ' ' + Show(n) + ' ' + BoolToStr(TryEncodeDateTime(2023, 2, 29, 0, 0, 0, 0, n), True) + ' ' + BoolToStr(TryEncodeDateTime(2024, 1, 1, 24, 0, 0, 0, n), True));
  Writeln(FormatDateTime('mmm/dd/yyyy', EncodeDate(2024, 7, 4)) + ' ' + FormatDateTime('m', EncodeDate(2024, 7, 4)) + ' ' + FormatDateTime('yy', EncodeDate(2009, 7, 4)) + ' ' + FormatDateTime('''quoted'' d', EncodeDate(2024, 7, 4)));
end.
