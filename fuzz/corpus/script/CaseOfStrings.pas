program CaseOfStrings;
{ Free Pascal takes string case labels only outside its Delphi mode. }
{$mode objfpc}{$H+}
uses SysUtils, ScriptHost;
var
  i: Integer;
  s, line: string;

function Kind(const AName: string): string;
begin
  case AName of
    'mon', 'tue', 'wed', 'thu', 'fri': Result := 'workday';
    'sat', 'sun': Result := 'weekend';
    '': Result := 'empty';
  else
    Result := 'unknown';
  end;
end;

begin
  Writeln(Kind('mon') + ' ' + Kind('sun') + ' ' + Kind('') + ' ' + Kind('Mon') + ' ' + Kind('sunday') + ' ' + Kind('su'));
  line := '';
  for i := 1 to 4 do
  begin
    s := Copy('abcd', i, 1) + IntToStr(i);
    case s of
      'a1': line := line + 'first;';
      'c3', 'b2': line := line + 'middle;';
    end;
  end;
  Writeln(line);
  case LowerCase('WEEKEND') of
    'weekend': Writeln('lowered');
  else
    Writeln('not lowered');
  end;
end.
