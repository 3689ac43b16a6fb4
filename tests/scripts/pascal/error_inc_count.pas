{ Inc takes one or two arguments. }
var i;
begin
  i := 0;
  Inc(i, 1, 2);   { expect runtime error: Invalid argument count }
end;
