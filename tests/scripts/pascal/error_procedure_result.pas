{ A procedure has no result to use. }
var x;
begin
  x := Beep;   { expect runtime error: Invalid type cast or type mismatch }
end;
