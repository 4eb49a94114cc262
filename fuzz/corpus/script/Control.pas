program Control;
{$mode delphi}
uses SysUtils, ScriptHost;
var
  i, j, n: Integer;
  s: string;
  ok: Boolean;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function IsEven(n: Integer): Boolean; forward;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function Outer(x: Integer): Integer;
var acc: Integer;
  procedure Add(v: Integer);
  begin
    acc := acc + v * x;
  end;
begin
  acc := 0;
  Add(1); Add(2); Add(3);
  Result := acc;
end;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

procedure Split(const s: string; out head, tail: string);
begin
  head := Copy(s, 1, 1);
  tail := Copy(s, 2, Length(s));
end;

function FirstOver(limit: Integer): Integer;
var k: Integer;
begin
  for k := 1 to 100 do
    if k * k > limit then
    begin
      Result := k;
      Exit;
    end;
  Result := -1;
end;

function Grade(score: Integer): string;
begin
  case score of
    90..100: Result := 'A';
    75..89: Result := 'B';
    50, 60, 70: Result := 'round';
  else
    Result := 'F';
  end;
end;

var h, t: string;
begin
  Writeln(IntToStr(Fib(20)) + ' ' + BoolToStr(IsEven(10), True) + ' ' + BoolToStr(IsOdd(7), True) + ' ' + IntToStr(Outer(10)));
  i := 1; j := 2; Swap(i, j); Writeln(IntToStr(i) + IntToStr(j));
  Split('hello', h, t); Writeln(h + '|' + t);
  Writeln(IntToStr(FirstOver(50)) + ' ' + Grade(95) + Grade(80) + Grade(60) + Grade(10));
  s := '';
  for i := 10 downto 1 do
  begin
    if i mod 2 = 0 then Continue;
    if i < 4 then Break;
    s := s + IntToStr(i);
  end;
  Writeln(s);
  n := 0; i := 0;
  while True do
  begin
    Inc(i);
    if i > 100 then Break;
    if i mod 3 <> 0 then Continue;
    n := n + i;
  end;
  Writeln(IntToStr(n));
  i := 0;
  repeat
    i := i + 7;
  until i > 50;
  Writeln(IntToStr(i));
  ok := (i > 10) and not (i > 100) or False;
  Writeln(BoolToStr(ok, True) + ' ' + BoolToStr(True xor True, True) + ' ' + BoolToStr((1 < 2) = True, True));
  n := 0;
  for i := 1 to 3 do
    for j := i to 3 do
      n := n * 10 + j;
  Writeln(IntToStr(n));
  for i := 5 to 1 do Writeln('never');
  if i = 5 then else Writeln('empty then');
end.
