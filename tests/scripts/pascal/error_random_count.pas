{ Random takes no or one argument. }
begin
  ShowMessage(Random(1, 2));   { expect runtime error: Invalid argument count }
end;
