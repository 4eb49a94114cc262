program StringEdges;
{$mode delphi}
uses SysUtils, StrUtils, ScriptHost;
var s: string; i: Integer;
begin
  Writeln('[' + Trim(#9' x '#13#10) + '] ' + IntToStr(Pos('', 'abc')) + ' [' + Copy('abcdef', 3, -1) + '][' + Copy('abcdef', 0, 2) + '][' + Copy('abcdef', 5, 10) + ']');
  s := 'abcdef'; Delete(s, 10, 2); Delete(s, 0, 2); Delete(s, 5, 100); Writeln(s);
  s := 'abc'; Insert('XY', s, 10); Insert('Z', s, 0); Writeln(s);
  Writeln(StringReplace('aaa', 'a', 'bb', [rfReplaceAll]) + ' ' + StringReplace('abcABC', 'b', '_', [rfIgnoreCase]) + ' ' + StringReplace('abc', '', 'x', [rfReplaceAll]));
  Writeln(IntToStr(CompareText('apple', 'Banana')) + ' ' + IntToStr(CompareStr('a', 'B')) + ' ' + IntToStr(CompareStr('abc', 'ab')));
  Writeln(IntToHex(-1, 8) + ' ' + IntToHex(255, 0) + ' ' + Format('%x|%.8x', [-1, 10]));
  Writeln(Format('[%5s][%-5s][%5.2s][%d%%]', ['ab', 'ab', 'abcdef', 50]));
  Writeln(UpperCase('mIxEd 123') + LowerCase('MiXeD') + ' ' + QuotedStr('') + QuotedStr(''''));
  Writeln(StringOfChar('-', 0) + '|' + StringOfChar('ab'[2], 3) + '|' + DupeString('x', 0) + '|' + ReverseString(''));
  s := '';
  for i := 1 to 3 do s := s + IntToStr(i) + ',';
  SetLength(s, Length(s) - 1);
  Writeln(s + ' ' + IntToStr(LastDelimiter(',', s)) + ' ' + IntToStr(PosEx(',', s, 3)) + ' ' + IntToStr(PosEx(',', s, 10)));
  Writeln(Format('%s=%d, %s=%.1f', ['a', 1, 'b', 2.25]) + ' ' + Format('%3d|%-3d|%03d', [5, 5, 5]));
  Writeln(FloatToStrF(0.000012346, ffGeneral, 4, 0) + ' ' + FloatToStrF(123456789, ffGeneral, 4, 0) + ' ' + FloatToStrF(-0.5, ffFixed, 15, 0) + ' ' + FloatToStrF(1e-10, ffFixed, 15, 3));
  Writeln(FormatFloat('#,##0', 1234567) + ' ' + FormatFloat('0.00', -0.001) + ' ' + FormatFloat('000.0', 3.14159) + ' ' + FormatFloat('#', 0));
end.
