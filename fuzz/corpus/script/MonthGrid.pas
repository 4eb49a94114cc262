program MonthGrid;
{$mode delphi}
uses SysUtils, DateUtils, ScriptHost;
type
  TWeek = array[1..7] of Integer;
var
  weeks: array of TWeek;
  y, m, day, col, row, k: Integer;
  first: TDateTime;
  line: string;

procedure BuildMonth(AYear, AMonth: Integer);
var d, last: Integer;
begin
  first := EncodeDate(AYear, AMonth, 1);
  last := DaysInAMonth(AYear, AMonth);
  SetLength(weeks, 0);
  row := -1;
  col := DayOfTheWeek(first);
  for d := 1 to last do
  begin
    if (d = 1) or (col = 1) then
    begin
      SetLength(weeks, Length(weeks) + 1);
      row := High(weeks);
      for k := 1 to 7 do weeks[row][k] := 0;
    end;
    weeks[row][col] := d;
    if col = 7 then col := 1 else Inc(col);
  end;
end;

begin
  for y := 2023 to 2024 do
    for m := 1 to 12 do
    begin
      if (m mod 5 <> 2) and not ((y = 2024) and (m = 2)) then Continue;
      BuildMonth(y, m);
      Writeln(FormatDateTime('mmmm yyyy', first) + Format(' (%d weeks, week %d..%d)', [Length(weeks), WeekOfTheYear(first), WeekOfTheYear(EndOfTheMonth(first))]));
      for row := 0 to High(weeks) do
      begin
        line := '';
        for k := 1 to 7 do
          if weeks[row][k] = 0 then line := line + '   ' else line := line + Format('%3d', [weeks[row][k]]);
        Writeln(TrimRight(line));
      end;
    end;
end.
