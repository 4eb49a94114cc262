program Structures;
{$mode delphi}
uses SysUtils, ScriptHost;
type
  TColor = (clRed, clGreen, clBlue, clYellow);
  TColors = set of TColor;
  TPoint = record
    X, Y: Integer;
  end;
  TShape = record
    Name: string;
    Origin: TPoint;
    Corners: array[1..4] of TPoint;
  end;
  TIntArray = array of Integer;
  TMatrix = array[0..2, 0..2] of Integer;
var
  cols, other: TColors;
  col: TColor;
  p, q: TPoint;
  sh, sh2: TShape;
  a, b: TIntArray;
  m: TMatrix;
  i, j, total: Integer;
  digits: set of Char;
  small: set of 0..31;
  fixed: array[5..7] of string;

function SumOf(const Values: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(Values) to High(Values) do Result := Result + Values[k];
end;

function Describe(const c: TColors): string;
var x: TColor;
begin
  Result := '';
  for x := Low(TColor) to High(TColor) do
    if x in c then Result := Result + IntToStr(Ord(x));
end;

procedure Move(var pt: TPoint; dx, dy: Integer);
begin
  pt.X := pt.X + dx;
  pt.Y := pt.Y + dy;
end;

function MakePoint(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
end;

begin
  cols := [clRed, clBlue];
  Include(cols, clYellow);
  Exclude(cols, clRed);
  Writeln(Describe(cols) + ' ' + Describe([clRed..clBlue]) + ' ' + Describe(cols * [clBlue, clGreen]) + ' ' + Describe(cols - [clBlue]) + ' ' + Describe(cols + [clGreen]));
  other := [clBlue, clYellow];
  Writeln(BoolToStr(cols = other, True) + ' ' + BoolToStr([clBlue] <= cols, True) + ' ' + BoolToStr(cols >= [clRed], True) + ' ' + BoolToStr(clGreen in cols, True));
  col := clGreen; col := Succ(col); Writeln(IntToStr(Ord(col)) + ' ' + IntToStr(Ord(Pred(col))) + ' ' + IntToStr(Ord(High(TColor))));
  digits := ['0'..'9'];
  Writeln(BoolToStr('5' in digits, True) + BoolToStr('a' in digits, True));
  small := [1, 3, 5..7];
  total := 0;
  for i := 0 to 31 do if i in small then total := total + i;
  Writeln(IntToStr(total));
  p.X := 1; p.Y := 2;
  q := p; q.X := 10;
  Writeln(IntToStr(p.X) + ' ' + IntToStr(q.X));
  Move(p, 5, 5); Writeln(IntToStr(p.X) + ',' + IntToStr(p.Y));
  p := MakePoint(7, 8); Writeln(IntToStr(p.X + p.Y));
  sh.Name := 'box';
  sh.Corners[2].Y := 42;
  sh2 := sh;
  sh2.Corners[2].Y := 1;
  sh2.Name := 'copy';
  Writeln(sh.Name + IntToStr(sh.Corners[2].Y) + ' ' + sh2.Name + IntToStr(sh2.Corners[2].Y));
  with sh.Origin do begin X := 3; Y := 4; end;
  with sh do Writeln(Name + IntToStr(Origin.X * Origin.Y));
  SetLength(a, 5);
  for i := 0 to High(a) do a[i] := i * i;
  b := a; b[0] := 99;
  Writeln(IntToStr(a[0]) + ' ' + IntToStr(Length(a)) + ' ' + IntToStr(SumOf(a)) + ' ' + IntToStr(SumOf([1, 2, 3])));
  SetLength(a, 7); Writeln(IntToStr(a[6]) + ' ' + IntToStr(a[4]) + ' ' + IntToStr(Length(a)));
  SetLength(a, 2); Writeln(IntToStr(SumOf(a)));
  for i := 0 to 2 do for j := 0 to 2 do m[i, j] := i * 3 + j;
  Writeln(IntToStr(m[2, 1]) + ' ' + IntToStr(m[1][2]) + ' ' + IntToStr(High(m)) + ' ' + IntToStr(Length(m)));
  fixed[5] := 'five'; fixed[7] := 'seven';
  Writeln(fixed[5] + fixed[6] + fixed[7] + ' ' + IntToStr(Low(fixed)) + IntToStr(High(fixed)));
end.
