{ Arrays with bounds, Low/High/Length/Copy on arrays, sets with Include/Exclude and in. }
var a, b, m, s, i, t;
begin
  a := array[0..4];
  for i := 0 to 4 do a[i] := i * 10;
  ShowMessage(Low(a));          { expect: 0 }
  ShowMessage(High(a));         { expect: 4 }
  ShowMessage(Length(a));       { expect: 5 }
  b := Copy(a, 2, 100);
  ShowMessage(Low(b));          { expect: 0 }
  ShowMessage(High(b));         { expect: 2 }
  ShowMessage(b[0]);            { expect: 20 }
  ShowMessage(VarIsNull(Copy(a, 7, 2)));   { expect: False }
  ShowMessage(Assigned(Copy(a, 7, 2)));    { expect: False }
  m := array[1..2, 0..2];
  ShowMessage(Length(m, 2));    { expect: 3 }
  ShowMessage(High(m, 1));      { expect: 2 }
  t := 0;
  for i := Low(a) to High(a) do t := t + a[i];
  ShowMessage(t);               { expect: 100 }

  s := [1, 3..5];
  ShowMessage((4 in s) and not (2 in s));   { expect: True }
  Include(s, 2);
  Exclude(s, 4);
  ShowMessage(s);               { expect: 46 }
  ShowMessage(Format('%d', [5]));           { expect: 32 }
  b := array[1..1];
  b[1] := 5;
  ShowMessage(Format('%d', b));             { expect: 5 }
  ShowMessage(Format('%d+%d', Copy(a, 1, 2)));   { expect: 10+20 }
end;
