{ Names are resolved when the code runs. }
begin
  ShowMessage('ok');   { expect: ok }
  Nobody;   { expect runtime error: Undeclared identifier: 'Nobody' }
end;
