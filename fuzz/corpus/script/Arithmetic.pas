program Arithmetic;
{$mode delphi}
uses SysUtils, Math, ScriptHost;
const
  Base = 7;
  Big: Int64 = 9000000000;
var
  i, j, k: Integer;
  c: Cardinal;
  b: Byte;
  w: Word;
  si: SmallInt;
  i64: Int64;
  s, s2: Single;
  d, e: Double;
  cu: Currency;
begin
  i := 17; j := 5;
  Writeln(IntToStr(i div j) + ' ' + IntToStr(i mod j) + ' ' + IntToStr(-i div j) + ' ' + IntToStr(-i mod j));
  Writeln(IntToStr(i * j - Base) + ' ' + IntToStr(i shl 3) + ' ' + IntToStr(i shr 2));
  Writeln(IntToStr(i and j) + ' ' + IntToStr(i or j) + ' ' + IntToStr(i xor j) + ' ' + IntToStr(not i));
  Writeln(IntToStr(2 + 3 * 4 - 10 div 3) + ' ' + IntToStr((2 + 3) * 4) + ' ' + IntToStr(-(7 mod 3)));
  b := 250; b := b + 10; Writeln(IntToStr(b));
  w := 65535; w := w + 2; Writeln(IntToStr(w));
  si := 32767; si := si + 1; Writeln(IntToStr(si));
  c := 4000000000; Writeln(IntToStr(c));
  i64 := Big * 3; Writeln(IntToStr(i64));
  i64 := Int64(1) shl 40; Writeln(IntToStr(i64));
  k := MaxInt; Writeln(IntToStr(k));
  Writeln(IntToStr(Abs(-12)) + ' ' + IntToStr(Sqr(9)) + ' ' + IntToStr(Max(3, 8)) + ' ' + IntToStr(Min(3, 8)));
  Writeln(BoolToStr(Odd(7), True) + ' ' + BoolToStr(Odd(8), True));
  Inc(i); Inc(i, 10); Dec(j, 3); Writeln(IntToStr(i) + ' ' + IntToStr(j));
  { reals }
  d := 10 / 4; Writeln(FloatToStr(d));
  d := 1 / 3; Writeln(FloatToStr(d));
  s := 1 / 3; e := s; Writeln(FloatToStr(e));
  s := 0.1; s2 := s * 3; e := s2; Writeln(FloatToStr(e));
  s := 16777217; e := s; Writeln(FloatToStr(e));
  d := 2.5; Writeln(IntToStr(Round(d)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Round(-2.5)) + ' ' + IntToStr(Trunc(-7.9)));
  Writeln(FloatToStr(Int(7.9)) + ' ' + FloatToStr(Frac(7.25)) + ' ' + IntToStr(Ceil(1.2)) + ' ' + IntToStr(Floor(-1.2)));
  Writeln(FloatToStr(Sqrt(2)) + ' ' + FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Pi));
  Writeln(FloatToStr(Sin(1)) + ' ' + FloatToStr(Cos(1)) + ' ' + FloatToStr(ArcTan(1)) + ' ' + FloatToStr(Exp(1)) + ' ' + FloatToStr(Ln(10)));
  Writeln(FloatToStr(1e20) + ' ' + FloatToStr(1.5e-7) + ' ' + FloatToStr(123456789012345678) + ' ' + FloatToStr(0.00001));
  Writeln(FloatToStr(-0.5) + ' ' + FloatToStr(100) + ' ' + FloatToStr(1e15) + ' ' + FloatToStr(1e14));
  Writeln(FloatToStr(Abs(-2.25)) + ' ' + FloatToStr(Sqr(1.5)) + ' ' + FloatToStr(Max(1.5, 2)));
  cu := 1.23456; d := cu; Writeln(FloatToStr(d));
  d := 7; e := d / 2 + i; Writeln(FloatToStr(e));
  Writeln(BoolToStr(1.5 > 1, True) + ' ' + BoolToStr(2 = 2.0, True) + ' ' + BoolToStr(3 <= 2, True));
  Writeln(FloatToStr(StrToFloat('3.75') * 2) + ' ' + IntToStr(StrToInt('-42') + 1) + ' ' + IntToStr(StrToIntDef('x', 9)));
  Writeln(IntToHex(255, 4) + ' ' + IntToHex(48879, 1) + ' ' + IntToStr(StrToInt('$FF')));
end.
