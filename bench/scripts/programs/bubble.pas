{ Bubble sort of 3,000 array elements filled by a small congruential generator.
  Inside a routine so that the variables are locals, as in the other languages. }
procedure Main;
var a, i, j, x, tmp, t;
begin
  a := array[0..2999];
  x := 42;
  for i := 0 to 2999 do begin
    x := (x * 75 + 74) mod 65537;
    a[i] := x;
  end;
  for i := 2999 downto 1 do
    for j := 0 to i - 1 do
      if a[j] > a[j + 1] then begin
        tmp := a[j];
        a[j] := a[j + 1];
        a[j + 1] := tmp;
      end;
  { Weighted sum: equal only when every interpreter sorted the same numbers. }
  t := 0;
  for i := 0 to 2999 do
    t := t + a[i] * i;
  ShowMessage(t);
end;

begin
  Main;
end;
