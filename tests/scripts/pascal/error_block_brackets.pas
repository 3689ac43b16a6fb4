{ A built-in takes round brackets only. }
begin
  ShowMessage(Abs[1]);   { expect runtime error: Invalid type cast or type mismatch }
end;
