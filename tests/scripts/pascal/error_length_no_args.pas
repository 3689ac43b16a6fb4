{ Length without an argument is the wrong count, whatever the stack above holds. }
var s;
begin
  s := UpperCase(Copy('abc', 1, 2));
  ShowMessage(Length());   { expect runtime error: Invalid argument count }
end;
