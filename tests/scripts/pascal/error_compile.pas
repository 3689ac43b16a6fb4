{ A compile error names its line. }
var x;
begin
  x := ;   { expect compile error: Invalid token: ';'. }
end;
