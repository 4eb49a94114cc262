program OpenArrays;
{$mode delphi}
uses SysUtils, ScriptHost;
type
  TCell = record
    Day: Integer;
    Caption: string;
  end;
  TCells = array of TCell;
var
  dyn: array of Integer;
  week: array[1..7] of Integer;
  cells: TCells;
  fixedCells: array[0..1] of TCell;
  i: Integer;

function Join(const xs: array of Integer): string;
var k: Integer;
begin
  Result := IntToStr(Length(xs)) + ':';
  for k := 0 to High(xs) do Result := Result + ' ' + IntToStr(xs[k]);
end;

procedure Scratch(xs: array of Integer);
var k: Integer;
begin
  for k := 0 to High(xs) do xs[k] := xs[k] * 100;
  Writeln('inside ' + Join(xs));
end;

procedure Number(var xs: array of Integer; start: Integer);
var k: Integer;
begin
  for k := Low(xs) to High(xs) do xs[k] := start + k;
end;

procedure Shift(var xs: array of Integer);
begin
  Number(xs, xs[High(xs)]);
end;

procedure Relabel(cs: array of TCell);
begin
  cs[0].Caption := 'changed';
  cs[0].Day := -1;
  Writeln('inside ' + cs[0].Caption + IntToStr(cs[0].Day));
end;

procedure Mark(var cs: array of TCell; const suffix: string);
var k: Integer;
begin
  for k := 0 to High(cs) do cs[k].Caption := cs[k].Caption + suffix;
end;

begin
  SetLength(dyn, 3);
  Number(dyn, 10);
  Writeln(Join(dyn));
  Scratch(dyn);
  Writeln(Join(dyn));
  Number(week, 1);
  Writeln(Join(week));
  Scratch(week);
  Writeln(Join(week) + ' ' + IntToStr(week[7]));
  Shift(week);
  Writeln(Join(week));
  Scratch([4, 5]);
  SetLength(cells, 2);
  for i := 0 to High(cells) do
  begin
    cells[i].Day := i + 1;
    cells[i].Caption := 'c' + IntToStr(i + 1);
  end;
  Relabel(cells);
  Writeln(cells[0].Caption + IntToStr(cells[0].Day));
  Mark(cells, '*');
  fixedCells[1].Caption := 'f';
  Mark(fixedCells, '+');
  Relabel(fixedCells);
  Writeln(cells[0].Caption + cells[1].Caption + ' ' + fixedCells[0].Caption + fixedCells[1].Caption);
end.
