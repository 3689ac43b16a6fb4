{ The interpreter runs common instruction sequences in one step (a name read, an operation on an
  Integer literal, a comparison and its jump, a result stored at once, an array element write,
  a loop step and its test). Each case here must give what the plain instructions give. }
const Limit = 3;
var a, b, i, j, n, s, t, big;

procedure Bump(var x);
begin
  x := x + 1;
end;

function Twice(n);
var local;
begin
  local := n + n;
  Result := local - 0;
end;

function Sign(x);
begin
  if x < 0 then
    Result := -1
  else if x > 0 then
    Result := 1
  else
    Result := 0;
end;

begin
  { Literal operations at the edges of Integer, and on other kinds of values. }
  n := -2147483647;
  ShowMessage(n - 1);                     { expect: -2147483648 }
  n := n - 1;
  ShowMessage(n - 1);                     { expect: -2147483649 }
  ShowMessage(n mod -1);                  { expect: 0 }
  big := 2147483647 * 3;
  ShowMessage(big mod 7);                 { expect: 3 }
  ShowMessage(big div 7);                 { expect: 920350134 }
  ShowMessage(big + 1);                   { expect: 6442450942 }
  ShowMessage(2.5 + 1);                   { expect: 3.5 }
  ShowMessage('7' + 1);                   { expect: 8 }
  ShowMessage(-7 mod 3);                  { expect: -1 }
  ShowMessage(-7 div 2);                  { expect: -3 }

  { Comparisons followed by their jump, with Integers, reals, strings and Int64s. }
  ShowMessage(Sign(-5));                  { expect: -1 }
  ShowMessage(Sign(0));                   { expect: 0 }
  ShowMessage(Sign(2.5));                 { expect: 1 }
  ShowMessage(Sign(big));                 { expect: 1 }
  if 'abc' < 'abd' then ShowMessage('less'); { expect: less }
  i := 5;
  if i >= Limit then ShowMessage('at least'); { expect: at least }
  if not (i < 5) then ShowMessage('not less'); { expect: not less }

  { Results stored at once into globals, locals and the function result. }
  t := 0;
  for i := 1 to 10 do
    t := t + i * i;
  ShowMessage(t);                         { expect: 385 }
  ShowMessage(Twice(21));                 { expect: 42 }
  s := 'x';
  s := s + 'y';
  ShowMessage(s);                         { expect: xy }

  { Globals read through a reference: a variable changes, a constant passed by reference
    does not. }
  n := 1;
  Bump(n);
  ShowMessage(n);                         { expect: 2 }
  Bump(Limit);
  ShowMessage(Limit);                     { expect: 3 }

  { Element writes: copy on write keeps a copy of the array unchanged. }
  a := array[0..2];
  a[0] := 10;
  b := a;
  a[0] := 11;
  a[1] := 'text';
  ShowMessage(b[0]);                      { expect: 10 }
  ShowMessage(a[0]);                      { expect: 11 }
  ShowMessage(a[1]);                      { expect: text }
  a[2] := b;
  b[0] := 99;
  ShowMessage(a[2][0]);                   { expect: 10 }
  for j := 0 to 0 do
    a[j] := a[j + 1];
  ShowMessage(a[0]);                      { expect: text }

  { Loops: upward, downward, a bound that is not an Integer, a control variable changed in
    the body. }
  t := 0;
  for i := 3 downto 1 do
    t := t * 10 + i;
  ShowMessage(t);                         { expect: 321 }
  t := 0;
  for i := 1 to 2.5 do
    t := t + i;
  ShowMessage(t);                         { expect: 3 }
  t := 0;
  for i := 1 to 10 do begin
    t := t + 1;
    i := i + 1;
  end;
  ShowMessage(t);                         { expect: 5 }
end;
