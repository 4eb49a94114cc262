program Routines;
{$mode delphi}
uses SysUtils, ScriptHost;
type
  TStrings2 = array of string;
var
  list: TStrings2;
  part: TStrings2;
  i: Integer;

function Describe(n: Integer): string; overload;
begin
  Result := 'int ' + IntToStr(n);
end;

function Describe(const s: string): string; overload;
begin
  Result := 'str ' + s;
end;

function Describe(x: Double): string; overload;
begin
  Result := 'real ' + FloatToStr(x);
end;

function Join(const parts: array of string; const sep: string = ','): string;
var k: Integer;
begin
  Result := '';
  for k := Low(parts) to High(parts) do
  begin
    if k > 0 then Result := Result + sep;
    Result := Result + parts[k];
  end;
end;

function Split(const s: string): TStrings2;
var k, start: Integer;
begin
  SetLength(Result, 0);
  start := 1;
  for k := 1 to Length(s) + 1 do
    if (k > Length(s)) or (s[k] = ' ') then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Copy(s, start, k - start);
      start := k + 1;
    end;
end;

function Count(const values: array of const): Integer;
begin
  Result := Length(values);
end;

begin
  Writeln(Describe(5) + '; ' + Describe('x') + '; ' + Describe(2.5));
  list := Split('the quick brown fox');
  Writeln(IntToStr(Length(list)) + ' ' + Join(list) + ' ' + Join(list, '-') + ' ' + Join(['a', 'b']));
  part := Copy(list, 1, 2);
  Writeln(Join(part, '+') + ' ' + IntToStr(Length(Copy(list, 2, 100))));
  Writeln(IntToStr(Count([])) + IntToStr(Count([1, 'two', 3.0])));
  Writeln(list[High(list)] + list[Low(list)]);
end.
