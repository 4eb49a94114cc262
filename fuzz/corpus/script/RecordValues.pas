program RecordValues;
{$mode delphi}
uses SysUtils, ScriptHost;
type
  TItem = record
    Name: string;
    Values: array of Integer;
    Fixed: array[0..1] of string;
  end;
  TItems = array of TItem;
  TFlags = set of 0..15;
var
  a, b: TItem;
  items: TItems;
  i: Integer;
  f: TFlags;
  arr: array[1..3] of TItem;

procedure Bump(var x: Integer);
begin
  Inc(x, 10);
end;

procedure Rename(var it: TItem; const n: string);
begin
  it.Name := n;
end;

function Total(const it: TItem): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(it.Values) do Result := Result + it.Values[k];
end;

function Flags(n: Integer): TFlags;
var k: Integer;
begin
  Result := [];
  for k := 0 to 15 do if n and (1 shl k) <> 0 then Include(Result, k);
end;

begin
  a.Name := 'a';
  SetLength(a.Values, 3);
  a.Values[0] := 1; a.Values[1] := 2; a.Values[2] := 3;
  a.Fixed[0] := 'x';
  b := a;
  b.Name := 'b';
  b.Fixed[0] := 'y';
  b.Values[0] := 100;
  Writeln(a.Name + b.Name + a.Fixed[0] + b.Fixed[0] + ' ' + IntToStr(a.Values[0]) + ' ' + IntToStr(Total(a)) + ' ' + IntToStr(Total(b)));
  Bump(a.Values[1]);
  Writeln(IntToStr(a.Values[1]));
  SetLength(items, 2);
  items[0] := a;
  Rename(items[0], 'renamed');
  Rename(arr[2], 'second');
  arr[3] := arr[2];
  arr[3].Name := arr[3].Name + '!';
  Writeln(items[0].Name + ' ' + a.Name + ' ' + arr[2].Name + ' ' + arr[3].Name);
  with items[1] do
  begin
    Name := 'with';
    SetLength(Values, 2);
    Values[1] := 5;
  end;
  Writeln(items[1].Name + IntToStr(Total(items[1])));
  f := Flags(37);
  for i := 0 to 15 do if i in f then Writeln('bit ' + IntToStr(i));
  Writeln(BoolToStr(Flags(5) = [0, 2], True) + ' ' + BoolToStr(Flags(5) <= Flags(7), True) + ' ' + BoolToStr(Flags(8) * Flags(7) = [], True));
end.
