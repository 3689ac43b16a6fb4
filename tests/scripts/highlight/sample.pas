{ Compares two values }
begin
  if A < B then Writeln('a & b'); // smaller
end.
