{ Integer loop: 10,000,000 iterations summing i * i mod 7 (i * i needs 64 bits).
  Inside a routine so that the variables are locals, as in the other languages. }
procedure Main;
var i, t;
begin
  t := 0;
  for i := 1 to 10000000 do
    t := t + i * i mod 7;
  ShowMessage(t);
end;

begin
  Main;
end;
