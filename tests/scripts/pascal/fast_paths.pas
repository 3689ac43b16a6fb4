{ The interpreter runs common instruction sequences in one step (a name read, an operation on an
  Integer literal, a comparison and its jump, a result stored at once, an array element write,
  a loop step and its test). Each case here must give what the plain instructions give. }
const Limit = 3;
var a, b, i, j, n, s, t, big, pass;

{ Every check runs twice and shows its values the second time, when the name sites know what
  their names are and the one-step paths run. }
procedure Show(v);
begin
  if pass = 2 then
    ShowMessage(v);
end;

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


{ Element reads and writes on a routine's own arrays and on array parameters, and a local that
  is not an array. }
procedure LocalArrays(p; const c; var v);
var a, b, i, s, grid;
begin
  a := array[0..2];
  for i := 0 to 2 do
    a[i] := i * 10;
  b := a;
  a[0] := 5;
  Show(b[0]);                      { expect: 0 }
  Show(a[0] + a[2]);               { expect: 25 }
  i := 1;
  a[i] := a[i + 1];
  Show(a[1]);                      { expect: 20 }
  a[2] := 7;
  Show(a[i] - a[i - 1]);           { expect: 15 }
  i := 1.4;
  Show(a[i]);                      { expect: 20 }
  i := 3;
  try
    Show(a[i]);
  except
    on E: Exception do Show(E.Message); { expect: Variant or safe array index out of bounds }
  end;
  try
    a[i] := 1;
  except
    on E: Exception do Show(E.Message); { expect: Variant or safe array index out of bounds }
  end;
  s := 5;
  try
    Show(s[1]);
  except
    on E: Exception do Show(E.Message); { expect: Invalid type cast or type mismatch }
  end;
  grid := array[0..1, 0..1];
  grid[1, 0] := 'corner';
  Show(grid[1, 0]);                { expect: corner }
  Show(p[1] + c[1] + v[1]);        { expect: 3 }
  i := 2;
  v[i] := 'written';
  Show(v[2]);                      { expect: written }
  try
    c[i] := 0;
  except
    on E: Exception do Show(E.Message); { expect: Invalid assignment }
  end;
end;

procedure Checks;
begin
  a := array[0..2];
  a[1] := 1;
  LocalArrays(a, a, a);
  Show(a[2]);                      { expect: written }

  { Literal operations at the edges of Integer, and on other kinds of values. }
  n := -2147483647;
  Show(n - 1);                     { expect: -2147483648 }
  n := n - 1;
  Show(n - 1);                     { expect: -2147483649 }
  Show(n mod -1);                  { expect: 0 }
  big := 2147483647 * 3;
  Show(big mod 7);                 { expect: 3 }
  Show(big div 7);                 { expect: 920350134 }
  Show(big + 1);                   { expect: 6442450942 }
  Show(2.5 + 1);                   { expect: 3.5 }
  Show('7' + 1);                   { expect: 8 }
  Show(-7 mod 3);                  { expect: -1 }
  Show(-7 div 2);                  { expect: -3 }

  { Comparisons followed by their jump, with Integers, reals, strings and Int64s. }
  Show(Sign(-5));                  { expect: -1 }
  Show(Sign(0));                   { expect: 0 }
  Show(Sign(2.5));                 { expect: 1 }
  Show(Sign(big));                 { expect: 1 }
  if 'abc' < 'abd' then Show('less'); { expect: less }
  i := 5;
  if i >= Limit then Show('at least'); { expect: at least }
  if not (i < 5) then Show('not less'); { expect: not less }

  { Results stored at once into globals, locals and the function result. }
  t := 0;
  for i := 1 to 10 do
    t := t + i * i;
  Show(t);                         { expect: 385 }
  Show(Twice(21));                 { expect: 42 }
  s := 'x';
  s := s + 'y';
  Show(s);                         { expect: xy }

  { Globals read through a reference: a variable changes, a constant passed by reference
    does not. }
  n := 1;
  Bump(n);
  Show(n);                         { expect: 2 }
  Bump(Limit);
  Show(Limit);                     { expect: 3 }

  { Element writes: copy on write keeps a copy of the array unchanged. }
  a := array[0..2];
  a[0] := 10;
  b := a;
  a[0] := 11;
  a[1] := 'text';
  Show(b[0]);                      { expect: 10 }
  Show(a[0]);                      { expect: 11 }
  Show(a[1]);                      { expect: text }
  a[2] := b;
  b[0] := 99;
  Show(a[2][0]);                   { expect: 10 }
  for j := 0 to 0 do
    a[j] := a[j + 1];
  Show(a[0]);                      { expect: text }

  { Element reads with a global index: in the bounds, a real index, outside the bounds, and a
    global that is not an array. }
  a[0] := 'zero';
  a[1] := 'one';
  j := 1;
  s := a[j];
  Show(s);                         { expect: one }
  j := 1.4;
  s := a[j];
  Show(s);                         { expect: one }
  j := 7;
  try
    s := a[j];
  except
    on E: Exception do Show(E.Message); { expect: Variant or safe array index out of bounds }
  end;
  t := 5;
  j := 0;
  try
    s := t[j];
  except
    on E: Exception do Show(E.Message); { expect: Invalid type cast or type mismatch }
  end;

  { Loops: upward, downward, a bound that is not an Integer, a control variable changed in
    the body. }
  t := 0;
  for i := 3 downto 1 do
    t := t * 10 + i;
  Show(t);                         { expect: 321 }
  t := 0;
  for i := 1 to 2.5 do
    t := t + i;
  Show(t);                         { expect: 3 }
  t := 0;
  for i := 1 to 10 do begin
    t := t + 1;
    i := i + 1;
  end;
  Show(t);                         { expect: 5 }
end;

begin
  for pass := 1 to 2 do
    Checks;
end;
