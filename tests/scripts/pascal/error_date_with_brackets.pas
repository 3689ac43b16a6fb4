{ A constant takes no brackets. }
var d;
begin
  d := Date();   { expect runtime error: Invalid type cast or type mismatch }
end;
