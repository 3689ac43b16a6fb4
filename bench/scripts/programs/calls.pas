{ 3,000,000 calls of a small script function.
  Inside a routine so that the variables are locals, as in the other languages. }
function Twice(n);
begin
  Result := n + n;
end;

procedure Main;
var i, t;
begin
  t := 0;
  for i := 1 to 3000000 do
    t := t + Twice(i);
  ShowMessage(t);
end;

begin
  Main;
end;
