{ Value, var and out parameters; recursion; functions' results. }
var x, y, g;

procedure Swap(var a; var b);
var t;
begin
  t := a; a := b; b := t;
end;

procedure SetOut(out a);
begin
  a := 'set';
end;

procedure Change(a);
begin
  a := 99;
end;

procedure SeesOwnCopy(a);
begin
  g := 5;
  ShowMessage(a);
end;

function Fib(n);
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

begin
  x := 1; y := 2;
  Swap(x, y);
  ShowMessage(IntToStr(x) + IntToStr(y));   { expect: 21 }
  SetOut(x);
  ShowMessage(x);                           { expect: set }
  Change(y);
  ShowMessage(y);                           { expect: 1 }
  g := 1;
  SeesOwnCopy(g);                           { expect: 1 }
  ShowMessage(Fib(20));                     { expect: 6765 }
end;
