{ A routine with a fixed count checks it. }
begin
  ShowMessage(Copy('abc', 1));   { expect runtime error: Invalid argument count }
end;
