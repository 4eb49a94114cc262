unit ScriptHost;
{ Stands in for the host functions the interpreter's scripts get from their engine. }
{$mode delphi}
interface
uses SysUtils;
type
  TIFException = (ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader,
    erInvalidOpcode, erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange,
    ErOutOfRange, erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero,
    ErMathError, erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException,
    erNullPointerException, erNullVariantError, erInterfaceNotSupported, erCustomError);
procedure Writeln(const AValue: string);
procedure RaiseException(Ex: TIFException; const Param: string);
implementation
procedure Writeln(const AValue: string);
begin
  System.Writeln(AValue);
end;
procedure RaiseException(Ex: TIFException; const Param: string);
begin
  raise Exception.Create(Param);
end;
end.
