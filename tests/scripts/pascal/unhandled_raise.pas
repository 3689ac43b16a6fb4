{ An exception nobody handles stops the script at the line that raised it. }
procedure Deep;
begin
  raise Exception.Create('deep trouble');   { expect runtime error: deep trouble }
end;

begin
  ShowMessage('before');   { expect: before }
  Deep;
  ShowMessage('after');
end;
