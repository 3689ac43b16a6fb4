{ 3,000,000 calls of a small script function. }
function Twice(n);
begin
  Result := n + n;
end;

var i, t;
begin
  t := 0;
  for i := 1 to 3000000 do
    t := t + Twice(i);
  ShowMessage(t);
end;
