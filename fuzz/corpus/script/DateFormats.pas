program DateFormats;
{$mode delphi}
uses SysUtils, DateUtils, ScriptHost;
var d: TDateTime; h, n, s, ms, y, m, dd: Word;
procedure Show(x: TDateTime);
begin
  DecodeDate(x, y, m, dd); DecodeTime(x, h, n, s, ms);
  Writeln(Format('%d-%d-%d %d:%d:%d.%d | ', [y, m, dd, h, n, s, ms]) + FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', x) + ' ' + IntToStr(DayOfWeek(x)));
end;
begin
  Show(45000.9999999);
  Show(45000.99999999);
  Show(-1.25);
  Show(-0.5);
  Show(0.0000001);
  Show(EncodeDate(2000, 2, 29) + EncodeTime(12, 0, 0, 1));
  Show(36526.5);
  d := EncodeDate(2024, 3, 10);
  Writeln(FormatDateTime('d.m.yyyy', d) + ' ' + FormatDateTime('dd/mm/yy', d) + ' ' + FormatDateTime('mmmmm', d) + ' ' + FormatDateTime('ddddddd', d));
  Writeln(FormatDateTime('hh:mm', EncodeTime(9, 5, 0, 0)) + ' ' + FormatDateTime('hh mm', EncodeTime(9, 5, 0, 0)) + ' ' + FormatDateTime('h:m:s', EncodeTime(9, 5, 7, 0)) + ' ' + FormatDateTime('t', EncodeTime(9, 5, 7, 0)) + ' ' + FormatDateTime('tt', EncodeTime(9, 5, 7, 0)));
  Writeln(FormatDateTime('', d) + '|' + FormatDateTime('c', d + 0.5) + '|' + FormatDateTime('ampm h', EncodeTime(0, 30, 0, 0)) + '|' + FormatDateTime('am/pm hh', EncodeTime(12, 30, 0, 0)));
end.
