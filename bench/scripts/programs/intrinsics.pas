{ 3,000,000 intrinsic calls: Abs and Length, 1,500,000 of each.
  Inside a routine so that the variables are locals, as in the other languages. }
procedure Main;
var i, s, t;
begin
  s := 'benchmark';
  t := 0;
  for i := 1 to 1500000 do
    t := t + Abs(750000 - i) + Length(s);
  ShowMessage(t);
end;

begin
  Main;
end;
