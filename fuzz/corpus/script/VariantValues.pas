program VariantValues;
{$mode delphi}
uses SysUtils, Variants, ScriptHost;
var
  v, w: Variant;
  i: Integer;
  d: Double;
  s: string;
  b: Boolean;
begin
  v := 5; w := 7;
  Writeln(VarToStr(v + w) + ' ' + VarToStr(v * w) + ' ' + VarToStr(w - v) + ' ' + VarToStr(w div v) + ' ' + VarToStr(w mod v));
  v := 2.5; w := 2;
  Writeln(VarToStr(v * w) + ' ' + VarToStr(v + 1) + ' ' + VarToStr(w / 4));
  v := 'abc'; w := 'def';
  Writeln(VarToStr(v + w) + ' ' + BoolToStr(v < w, True) + ' ' + BoolToStr(v = 'abc', True));
  v := '42'; i := v; Writeln(IntToStr(i + 1));
  v := '2.5'; d := v; Writeln(FloatToStr(d * 2));
  v := 3; s := v; Writeln(s + '!');
  v := True; b := v; Writeln(BoolToStr(b, True) + ' ' + VarToStr(v));
  v := 10; v := v + 5; Writeln(VarToStr(v));
  v := Null; Writeln(BoolToStr(VarIsNull(v), True) + ' ' + BoolToStr(VarIsEmpty(v), True));
  v := Unassigned; Writeln(BoolToStr(VarIsEmpty(v), True) + '[' + VarToStr(v) + ']');
  v := 7; if v > 5 then Writeln('greater');
  v := 1.5; w := 1.5; Writeln(BoolToStr(v = w, True));
  v := 'x'; v := v + IntToStr(3); Writeln(VarToStr(v));
  try
    v := 'abc'; i := v;
  except
    on E: EVariantError do Writeln('variant error');
  end;
end.
