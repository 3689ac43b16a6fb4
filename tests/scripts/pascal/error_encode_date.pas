{ An invalid date. }
begin
  ShowMessage(EncodeDate(2023, 2, 29));   { expect runtime error: Invalid argument to date encode }
end;
