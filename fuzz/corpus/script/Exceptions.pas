program Exceptions;
{$mode delphi}
uses SysUtils, ScriptHost;
var
  i, zero: Integer;
  d: Double;
  log: string;

procedure Fail(const msg: string);
begin
  raise Exception.Create(msg);
end;

function Guarded(n: Integer): string;
begin
  Result := 'start';
  try
    try
      if n = 1 then Fail('one');
      if n = 2 then RaiseException(erCustomError, 'custom two');
      if n = 3 then Exit;
      Result := Result + '-body';
    finally
      Result := Result + '-finally';
    end;
  except
    on E: Exception do Result := Result + '-caught:' + E.Message;
  end;
end;

begin
  zero := 0;
  Writeln(Guarded(0));
  Writeln(Guarded(1));
  Writeln(Guarded(2));
  Writeln(Guarded(3));
  try
    i := 10 div zero;
    Writeln('not here');
  except
    on E: EDivByZero do Writeln('div: ' + E.ClassName + ' ' + E.Message);
  end;
  try
    d := zero;
    d := 1 / d;
  except
    on E: EZeroDivide do Writeln('float: ' + E.ClassName);
    on E: Exception do Writeln('other');
  end;
  try
    i := StrToInt('12x');
  except
    on E: EConvertError do Writeln('convert: ' + E.ClassName);
  end;
  log := '';
  try
    try
      Fail('inner');
    except
      on E: Exception do
      begin
        log := log + 'handled ' + E.Message + ';';
        raise;
      end;
    end;
  except
    on E: Exception do log := log + 'outer ' + E.Message;
  end;
  Writeln(log);
  try
    raise Exception.CreateFmt('code %d: %s', [7, 'bad']);
  except
    on E: Exception do Writeln(E.Message);
  end;
  try
    Fail('bare');
  except
    Writeln('bare except');
  end;
  for i := 1 to 3 do
  begin
    try
      if i = 2 then Continue;
      Writeln('loop ' + IntToStr(i));
    finally
      Writeln('finally ' + IntToStr(i));
    end;
  end;
end.
