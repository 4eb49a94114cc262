program ExceptionFlow;
{$mode delphi}
uses SysUtils, ScriptHost;
var log: string; i: Integer;

procedure Level3;
begin
  try
    log := log + 'L3;';
    raise EConvertError.Create('deep');
  finally
    log := log + 'F3;';
  end;
end;

procedure Level2;
begin
  try
    Level3;
  finally
    log := log + 'F2;';
  end;
end;

function Safe(n: Integer): Integer;
begin
  Result := -1;
  try
    Result := 100 div n;
  except
    on E: EDivByZero do Result := 0;
  end;
end;

begin
  log := '';
  try
    Level2;
  except
    on E: EConvertError do log := log + 'caught ' + E.Message + ' ' + E.ClassName;
  end;
  Writeln(log);
  Writeln(IntToStr(Safe(4)) + ' ' + IntToStr(Safe(0)));
  log := '';
  try
    try
      raise Exception.Create('first');
    finally
      log := log + 'cleanup;';
    end;
  except
    on E: Exception do
    begin
      E.Message := E.Message + '+changed';
      log := log + E.Message;
    end;
  end;
  Writeln(log);
  log := '';
  for i := 1 to 3 do
  try
    if i = 2 then raise Exception.Create('skip ' + IntToStr(i));
    log := log + IntToStr(i);
  except
    on E: Exception do log := log + '(' + E.Message + ')';
  end;
  Writeln(log);
  try
    try
      raise EConvertError.Create('inner');
    except
      on E: EDivByZero do Writeln('wrong handler');
    end;
  except
    on E: Exception do Writeln('outer got ' + E.ClassName);
  end;
  try
    raise Exception.Create('in finally test');
  except
    try
      raise EConvertError.Create('nested');
    except
      on E: EConvertError do Writeln('nested ' + E.Message);
    end;
  end;
end.
