program Strings;
{$mode delphi}
uses SysUtils, StrUtils, ScriptHost;
var
  s, t: string;
  c: Char;
  i: Integer;
begin
  s := 'Hello, World';
  Writeln(IntToStr(Length(s)) + ' ' + s[1] + s[Length(s)] + ' ' + Copy(s, 8, 5) + ' ' + Copy(s, 8, 100) + '|' + Copy(s, 50, 2) + '|');
  Writeln(UpperCase(s) + ' ' + LowerCase(s) + ' ' + IntToStr(Pos('World', s)) + ' ' + IntToStr(Pos('xyz', s)));
  t := s; Delete(t, 6, 7); Writeln(t);
  Insert(' there', t, 6); Writeln(t);
  Writeln('[' + Trim('  a b  ') + '][' + TrimLeft('  a ') + '][' + TrimRight(' a  ') + ']');
  Writeln(StringOfChar('*', 5) + ' ' + QuotedStr('it''s') + ' ' + StringReplace('aXbXc', 'X', '-', [rfReplaceAll]) + ' ' + StringReplace('aXbxc', 'x', '+', [rfReplaceAll, rfIgnoreCase]) + ' ' + StringReplace('aXbXc', 'X', '', []));
  Writeln(IntToStr(CompareStr('abc', 'abd')) + ' ' + IntToStr(CompareText('ABC', 'abc')) + ' ' + BoolToStr(SameText('Ab', 'aB'), True));
  c := 'A'; Inc(c); c := Chr(Ord(c) + 1); Writeln(c + IntToStr(Ord(c)) + UpCase('q'));
  s := '';
  for i := 1 to 5 do s := s + Chr(Ord('a') + i - 1);
  Writeln(s + ' ' + ReverseString(s) + ' ' + LeftStr(s, 2) + ' ' + RightStr(s, 2) + ' ' + MidStr(s, 2, 3));
  s[1] := 'Z'; Writeln(s);
  SetLength(s, 3); Writeln(s + IntToStr(Length(s)));
  Writeln(IntToStr(PosEx('a', 'banana', 3)) + ' ' + IntToStr(LastDelimiter('/.', 'a/b.c/d')) + ' ' + DupeString('ab', 3));
  Writeln(BoolToStr(AnsiStartsText('he', 'Hello'), True) + ' ' + BoolToStr(AnsiEndsText('LO', 'hello'), True));
  Writeln(Concat('x', 'y', 'z') + ' ' + IntToStr(Length('')) + ' ' + BoolToStr('abc' < 'abd', True) + ' ' + BoolToStr('b' > 'abc', True));
  s := 'line1'#13#10'line2';
  Writeln(IntToStr(Length(s)) + ' ' + IntToStr(Ord(s[6])));
end.
