{ Recursive Fibonacci: function calls and integer arithmetic. }
function Fib(n);
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

begin
  ShowMessage(Fib(30));
end;
