program MathRoutines;
{$mode delphi}
uses SysUtils, Math, ScriptHost;
var d: Double;
procedure T(const what: string; x: Double);
begin
  Writeln(what + '=' + FloatToStr(x));
end;
begin
  T('frac', Frac(-1.5)); T('int', Int(-1.5)); T('ceil', Ceil(-0.5)); T('floor', Floor(2.0)); T('pow00', Power(0, 0));
  T('pow', Power(2, -2)); T('intpow', IntPower(3, 4)); T('hyp', Hypot(3, 4)); T('log10', Log10(1000)); T('log2', Log2(8)); T('logn', LogN(3, 81));
  T('atan2', ArcTan2(1, 1)); T('asin', ArcSin(0.5)); T('acos', ArcCos(0.5)); T('tan', Tan(0.5)); T('deg', RadToDeg(Pi)); T('rad', DegToRad(180));
  try d := -1; T('sqrt', Sqrt(d)); except on E: Exception do Writeln('sqrt: ' + E.ClassName); end;
  try d := 0; T('ln', Ln(d)); except on E: Exception do Writeln('ln: ' + E.ClassName); end;
  Writeln(IntToStr(Sign(-3.5)) + IntToStr(Sign(0.0)) + IntToStr(Sign(2.0)) + ' ' + BoolToStr(InRange(5, 1, 10), True) + ' ' + IntToStr(EnsureRange(15, 1, 10)));
  T('sqr', Sqr(1.1)); T('abs', Abs(-0.25)); T('max', Max(1.5, -2.5)); T('min', Min(3, 2.5));
end.
