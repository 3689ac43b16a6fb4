{ Integer division by zero. }
var z;
begin
  z := 0;
  ShowMessage(10 div z);   { expect runtime error: Division by zero }
end;
