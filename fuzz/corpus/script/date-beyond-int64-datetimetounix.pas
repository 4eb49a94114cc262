var x: Variant;
begin
  x := DateTimeToUnix(1e300);
end.
