{ Conversion errors of the platform reach the script. }
begin
  ShowMessage(StrToInt('abc'));   { expect runtime error: 'abc' is not a valid integer value }
end;
