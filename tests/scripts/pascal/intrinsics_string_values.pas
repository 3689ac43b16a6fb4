{ Text routines give new values and leave their arguments alone: a variable, a constant, a
  parameter, an array element or the result of an inner call, each read once or many times. }
var s, t, u, i, a;

function Twice(v);
begin
  Result := v + v;
end;

procedure Show(var v);
begin
  ShowMessage(UpperCase(v) + ' ' + v + ' ' + IntToStr(Length(v)) + ' ' + IntToStr(Pos('b', v)));
end;

begin
  s := 'abc';
  u := UpperCase(s);
  ShowMessage(s + ' ' + u);                                  { expect: abc ABC }
  t := Copy(s, 1, 2);
  u := UpperCase(t);
  ShowMessage(t + ' ' + u);                                  { expect: ab AB }
  ShowMessage(UpperCase(Copy(s, 2, 2)) + LowerCase(UpperCase(s + 'D')));   { expect: BCabcd }
  ShowMessage(UpperCase(Twice(s)) + ' ' + s);                { expect: ABCABC abc }
  { A result that is already upper case shares the constant's text; changing it must not
    change the constant for the next turn. }
  for i := 1 to 2 do begin
    u := UpperCase('XY');
    Insert('-', u, 2);
    ShowMessage(u);                                          { expect: X-Y }
  end;                                                       { expect: X-Y }
  ShowMessage(UpperCase('XY'));                              { expect: XY }
  a := array[1..3];
  for i := 1 to 3 do a[i] := UpperCase(Copy(s, i, 1));
  ShowMessage(a[1] + a[2] + a[3]);                           { expect: ABC }
  for i := 1 to 3 do a[i] := LowerCase(a[i]);
  ShowMessage(a[1] + a[2] + a[3]);                           { expect: abc }
  ShowMessage(UpperCase(a[2]) + a[2]);                       { expect: Bb }
  Show(s);                                                   { expect: ABC abc 3 2 }
  ShowMessage(UpperCase(12) + LowerCase(True) + UpperCase(''));   { expect: 12true }
  ShowMessage(Pos(2, 123));                                  { expect: 2 }
  ShowMessage(Pos(s, s));                                    { expect: 1 }
  ShowMessage(Pos('c', Copy(s, 2, 2)));                      { expect: 2 }
  { Searches in short and long texts, for one character and for more. }
  t := '';
  for i := 1 to 70 do t := t + 'x';
  u := t + 'yz';
  ShowMessage(IntToStr(Pos('y', u)) + ' ' + IntToStr(Pos('yz', u)) + ' ' + IntToStr(Pos('z', t)));   { expect: 71 71 0 }
  u := Copy(u, 60, 13);
  ShowMessage(IntToStr(Pos('y', u)) + ' ' + IntToStr(Pos('xy', u)) + ' ' + IntToStr(Pos('q', u)));   { expect: 12 11 0 }
  ShowMessage(Pos('x', 'x') + Pos('é', 'aé') + Pos('x', ''));   { expect: 3 }
  ShowMessage(Length(123) + Length('') + Length(s));         { expect: 6 }
  ShowMessage(Abs(-3));                                      { expect: 3 }
  ShowMessage(Abs(-2.5));                                    { expect: 2.5 }
  ShowMessage(Abs('-4'));                                    { expect: 4 }
  ShowMessage(Abs(True));                                    { expect: 1 }
  ShowMessage(Trim('  ' + s + ' ') + TrimLeft(s) + TrimRight(s));   { expect: abcabcabc }
  t := Null;
  ShowMessage(Abs(t));        { expect runtime error: Invalid variant type conversion }
end;
