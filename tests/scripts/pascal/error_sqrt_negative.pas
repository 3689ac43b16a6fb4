{ A real function outside its domain. }
begin
  ShowMessage(Sqrt(-1));   { expect runtime error: Invalid floating point operation }
end;
