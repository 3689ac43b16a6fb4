{ Operators, precedence and the kinds their results take; and/or give an operand. }
begin
  ShowMessage(7 div 2 * 3 + 7 mod 4 - -1);   { expect: 13 }
  ShowMessage(7 / 2);                        { expect: 3.5 }
  ShowMessage('a' + 'b' + #67);              { expect: abC }
  ShowMessage((1 < 2) = (3 <> 3));           { expect: False }
  ShowMessage(1 shl 4 or 1);                 { expect: 16 }
  ShowMessage(6 and 3);                      { expect: 3 }
  ShowMessage(6 xor 3);                      { expect: 5 }
  ShowMessage(not 0);                        { expect: -1 }
  ShowMessage(not (1 = 1));                  { expect: False }
  ShowMessage(-7 mod 3);                     { expect: -1 }
  ShowMessage(2147483647 + 1);               { expect: 2147483648 }
  ShowMessage('10' + 5);                     { expect: 15 }
  ShowMessage(1.5 * 2);                      { expect: 3 }
  ShowMessage('abc' < 'abd');                { expect: True }
  ShowMessage(Null = 1);                     { expect: False }
end;
