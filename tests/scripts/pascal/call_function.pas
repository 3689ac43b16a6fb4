{ --call runs the main code first, then the function with string arguments. }
{ call: Join a b }
var prefix;

function Join(a; b);
begin
  Result := prefix + a + '+' + b;
end;

begin
  prefix := 'main:';
  ShowMessage('main ran');   { expect: main ran }
end;
{ expect: main:a+b }
