program Language;
{$mode delphi}
uses SysUtils, Math, ScriptHost;
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TDays = set of TDay;
  TCell = record
    Day: Integer;
    Caption: string;
    Marks: TDays;
  end;
  TCells = array of TCell;
  TGrid = array of array of Integer;
const
  Weekend = [Sat, Sun];
  Primes = [2, 3, 5, 7, 11, 13];
  Names: array[TDay] of string = ('Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su');
  Limit = 10 * 2 + 1;
  Greeting = 'Hello' + ', ' + 'you';
var
  d: TDay;
  c: Char;
  cells: TCells;
  grid: TGrid;
  i, j, n: Integer;
  s: string;
  i64: Int64;
  card: Cardinal;
  flags: TDays;

function Cell(day: Integer; const caption: string): TCell;
begin
  Result.Day := day;
  Result.Caption := caption;
  Result.Marks := [];
  if day mod 7 = 0 then Include(Result.Marks, Sun);
end;

function Cleanup(var log: string): Integer;
begin
  Result := 1;
  try
    log := log + 'body;';
    Exit;
  finally
    log := log + 'finally;';
    Result := 2;
  end;
end;

function Level1(x: Integer): Integer;
  function Level2(y: Integer): Integer;
    function Level3(z: Integer): Integer;
    begin
      Result := x * 100 + y * 10 + z;
    end;
  begin
    Result := Level3(y + 1);
  end;
begin
  Result := Level2(x + 1);
end;

procedure Accumulate(var total: Integer; const values: array of Integer);
var k: Integer;
begin
  for k := 0 to High(values) do
    if values[k] in Primes then total := total + values[k];
end;

begin
  s := '';
  for d := Low(TDay) to High(TDay) do
    if d in Weekend then s := s + LowerCase(Names[d]) else s := s + Names[d];
  Writeln(s + ' ' + IntToStr(Limit) + ' ' + Greeting);
  s := '';
  for c := 'a' to 'e' do s := s + UpCase(c);
  for c := 'z' downto 'x' do s := s + c;
  Writeln(s);
  SetLength(cells, 10);
  for i := 0 to High(cells) do cells[i] := Cell(i + 1, 'c' + IntToStr(i + 1));
  n := 0;
  for i := 0 to High(cells) do
    if Sun in cells[i].Marks then n := n + cells[i].Day;
  Writeln(IntToStr(n) + ' ' + cells[9].Caption + ' ' + IntToStr(Length(cells)));
  SetLength(grid, 3);
  for i := 0 to 2 do
  begin
    SetLength(grid[i], i + 2);
    for j := 0 to High(grid[i]) do grid[i][j] := i * j;
  end;
  n := 0;
  for i := 0 to High(grid) do for j := 0 to High(grid[i]) do n := n + grid[i, j];
  Writeln(IntToStr(n) + ' ' + IntToStr(Length(grid[2])));
  s := '';
  Writeln(IntToStr(Cleanup(s)) + ' ' + s);
  Writeln(IntToStr(Level1(1)));
  n := 0;
  Accumulate(n, [1, 2, 3, 4, 5, 6, 7, 8, 9]);
  Accumulate(n, [13]);
  Writeln(IntToStr(n));
  i64 := 1;
  for i := 1 to 20 do i64 := i64 * i;
  Writeln(IntToStr(i64) + ' ' + IntToStr(i64 div 1000000007) + ' ' + IntToStr(i64 mod 1000000007));
  card := 4294967295;
  Writeln(IntToStr(card) + ' ' + IntToStr(card div 2) + ' ' + IntToStr(High(Cardinal)));
  i := -7;
  Writeln(IntToStr(i div 2) + ' ' + IntToStr(i mod 2) + ' ' + IntToStr(Abs(i)) + ' ' + IntToStr(Sign(i)));
  flags := [Mon..Wed, Fri];
  s := '';
  for d := Mon to Sun do if d in flags then s := s + IntToStr(Ord(d));
  Writeln(s + ' ' + BoolToStr(flags * Weekend = [], True) + ' ' + BoolToStr(Tue in flags - [Tue], True));
  n := 0;
  for i := 1 to 100 do
  begin
    case i mod 15 of
      0: n := n + 15;
      3, 6, 9, 12: n := n + 3;
      5, 10: n := n + 5;
    end;
  end;
  Writeln(IntToStr(n));
  s := 'x';
  for i := 1 to 3 do s := s + s;
  Writeln(s + ' ' + IntToStr(Length(s)) + ' ' + IntToStr(Ord(High(TDay))) + ' ' + IntToStr(Ord(Succ(Mon))));
end.
