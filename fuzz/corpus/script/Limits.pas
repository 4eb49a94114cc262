program Limits;
{$mode delphi}
uses SysUtils, Math, ScriptHost;
var
  i, j: Integer;
  b: Byte;
  w: Word;
  c: Cardinal;
  i64: Int64;
  s1, s2: Single;
  d: Double;
  sh: ShortInt;
begin
  i := MaxInt; i := i + 1; Writeln(IntToStr(i));
  i := -8; Writeln(IntToStr(i shr 1) + ' ' + IntToStr(i shl 2) + ' ' + IntToStr(i div 3) + ' ' + IntToStr(i mod 3));
  b := 5; b := not b; Writeln(IntToStr(b));
  w := 1; w := w - 2; Writeln(IntToStr(w));
  sh := 127; Inc(sh); Writeln(IntToStr(sh));
  c := 0; Dec(c); Writeln(IntToStr(c));
  i64 := -7; Writeln(IntToStr(i64 div 2) + ' ' + IntToStr(i64 mod 2) + ' ' + IntToStr(i64 shl 40));
  s1 := 1.1; s2 := 2.2; d := s1 + s2; Writeln(FloatToStr(d));
  s1 := 1 / 3; d := s1 * 3; Writeln(FloatToStr(d));
  d := 1.1; s1 := d; d := s1; Writeln(FloatToStr(d));
  Writeln(BoolToStr('abc' < 'abcd', True) + ' ' + BoolToStr('B' < 'a', True) + ' ' + BoolToStr('' < 'a', True));
  Writeln(IntToStr(Ord('a') - Ord('A')) + ' ' + Chr(Ord('a') + 2));
  i := 7; j := 2;
  Writeln(FloatToStr(i / j) + ' ' + IntToStr(i div j) + ' ' + FloatToStr(Power(i, j)) + ' ' + IntToStr(Trunc(i / j)));
  Writeln(IntToStr(Round(0.5)) + IntToStr(Round(1.5)) + IntToStr(Round(-0.5)) + IntToStr(Round(-1.5)));
  Writeln(IntToStr(High(Byte)) + ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(High(Word)) + ' ' + IntToStr(Low(Integer)));
  Writeln(IntToStr(Length(IntToStr(High(Int64)))) + ' ' + IntToStr(Low(Int64)));
  Writeln(FloatToStr(1e300 * 10) + ' ' + FloatToStr(-1/3));
  Writeln(IntToStr(StrToInt(' 12')) + ' ' + IntToStr(StrToInt('-0')) + ' ' + IntToStr(StrToIntDef('12 ', -1)) + ' ' + IntToStr(StrToIntDef('0x1F', -1)));
  Writeln(FloatToStr(StrToFloat('1e3')) + ' ' + FloatToStr(StrToFloatDef('1,5', -1)) + ' ' + FloatToStr(StrToFloat(' 2.5 ')));
end.
