{ Integer results that overflow 32 bits become Int64, exact; Int64 results that overflow raise. }
var i, big, t;
begin
  i := 2147483647;
  big := i * i;
  ShowMessage(big);                           { expect: 4611686014132420609 }
  ShowMessage(big mod 10);                    { expect: 9 }
  ShowMessage(big div 1000000000);            { expect: 4611686014 }
  ShowMessage(i + 1);                         { expect: 2147483648 }
  ShowMessage(-i - 2);                        { expect: -2147483649 }
  ShowMessage(-(-i - 1));                     { expect: 2147483648 }
  ShowMessage((i + 1) > i);                   { expect: True }
  ShowMessage((i + 1) - 1 = i);               { expect: True }
  t := 0;
  for i := 46340 to 46345 do
    t := t + i * i mod 7;
  ShowMessage(t);                             { expect: 13 }
  ShowMessage(big + big - 4);                 { expect: 9223372028264841214 }
  try
    ShowMessage(big + big + big + big - 4);
  except
    on E: EIntOverflow do ShowMessage(E.Message);   { expect: Integer overflow }
  end;
end;
