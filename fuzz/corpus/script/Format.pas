program FormatTest;
{$mode delphi}
uses SysUtils, ScriptHost;
var d: Double;
begin
  Writeln(Format('%d|%5d|%-5d|%.3d|%x|%.4x|%u', [42, 42, 42, 7, 255, 255, 42]));
  Writeln(Format('%s|%10s|%-10s|%.2s', ['abc', 'abc', 'abc', 'abcdef']));
  Writeln(Format('%f|%.0f|%.3f|%8.2f|%-8.1f|', [3.14159, 2.5, -1.0006, 3.14159, 2.25]));
  Writeln(Format('%.2e|%.4e|%.3g|%.10g', [1234.5, -0.000123, 1234.5, 0.1]));
  Writeln(Format('%n|%.0n|%.1n', [1234567.891, 999.5, -1234.25]));
  Writeln(Format('%1:s %0:s %s', ['a', 'b', 'c']));
  Writeln(Format('%*d|%-*d|%.*f', [5, 3, 4, 7, 2, 1.23456]));
  Writeln(Format('100%% %s', ['done']));
  d := 0.125;
  Writeln(FormatFloat('0.00', d) + ' ' + FormatFloat('#,##0.00', 1234567.5) + ' ' + FormatFloat('0.###', 2.5) + ' ' + FormatFloat('000', 7));
  Writeln(FormatFloat('0.00;(0.00)', -3.5) + ' ' + FormatFloat('#.##', 0.5) + ' ' + FormatFloat('0', 2.5) + ' ' + FormatFloat('0.0E+00', 12345));
  Writeln(FloatToStrF(1234.5678, ffFixed, 15, 2) + ' ' + FloatToStrF(1234.5678, ffNumber, 15, 1) + ' ' + FloatToStrF(1234.5678, ffGeneral, 6, 0) + ' ' + FloatToStrF(1234.5678, ffExponent, 4, 2));
  try
    Writeln(Format('%d', ['x']));
  except
    on E: EConvertError do Writeln('convert error');
  end;
end.
