{ Length with a dimension needs an array. }
begin
  ShowMessage(Length('abc', 1));   { expect runtime error: Invalid argument count }
end;
