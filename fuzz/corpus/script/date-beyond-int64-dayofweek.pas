var x: Variant;
begin
  x := DayOfWeek(1e300);
end.
