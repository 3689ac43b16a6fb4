{ Text routines. }
var s;
begin
  ShowMessage(LowerCase('AbC ÄÖ'));                 { expect: abc ÄÖ }
  ShowMessage(UpperCase('aBc äö'));                 { expect: ABC äö }
  ShowMessage(AnsiUpperCase('aBc äö'));             { expect: ABC ÄÖ }
  ShowMessage(AnsiLowerCase('ÄÖ X'));               { expect: äö x }
  ShowMessage(CompareStr('abc', 'abd') < 0);        { expect: True }
  ShowMessage(CompareStr('b', 'B') > 0);            { expect: True }
  ShowMessage(CompareText('HeLLo', 'hello'));       { expect: 0 }
  ShowMessage(AnsiCompareText('Abc', 'aBC'));       { expect: 0 }
  ShowMessage(AnsiCompareStr('a', 'b'));            { expect: -1 }
  ShowMessage(Pos('lo', 'hello lo'));               { expect: 4 }
  ShowMessage(Pos('z', 'hello'));                   { expect: 0 }
  ShowMessage(Pos('', 'hello'));                    { expect: 0 }
  ShowMessage(Copy('hello', 2, 3));                 { expect: ell }
  ShowMessage(Copy('hello', 0, 2));                 { expect: he }
  ShowMessage(Copy('hello', 4, 100));               { expect: lo }
  ShowMessage('[' + Copy('hello', 9, 1) + ']');     { expect: [] }
  ShowMessage(Length('abc'));                       { expect: 3 }
  ShowMessage(Length(42));                          { expect: 2 }
  ShowMessage('[' + Trim(#9'  x y '#10) + ']');     { expect: [x y] }
  ShowMessage('[' + TrimLeft('  x ') + ']');        { expect: [x ] }
  ShowMessage('[' + TrimRight('  x ') + ']');       { expect: [  x] }
  ShowMessage(IntToStr(-1234567890 * 10 - 1));       { expect: -12345678901 }
  ShowMessage(IntToHex(255, 4));                    { expect: 00FF }
  ShowMessage(IntToHex(-1, 1));                     { expect: FFFFFFFFFFFFFFFF }
  ShowMessage(StrToInt(' $1F'));                    { expect: 31 }
  ShowMessage(StrToIntDef('x', 7));                 { expect: 7 }
  ShowMessage(StrToIntDef('-8', 7));                { expect: -8 }
  ShowMessage(IsValidIdent('_a1'));                 { expect: True }
  ShowMessage(IsValidIdent('1a'));                  { expect: False }
  ShowMessage(Chr(65) + Chr(97));                   { expect: Aa }
  ShowMessage(Ord('A'));                            { expect: 65 }
  ShowMessage(Ord(''));                             { expect: 0 }
  ShowMessage(Ord(7));                              { expect: 7 }
  s := 'world';
  Insert('hello ', s, 1);
  ShowMessage(s);                                   { expect: hello world }
  Insert('!', s, 100);
  ShowMessage(s);                                   { expect: hello world! }
  Delete(s, 6, 6);
  ShowMessage(s);                                   { expect: hello! }
  Delete(s, 0, 3);
  ShowMessage(s);                                   { expect: hello! }
  ShowMessage(Format('%d-%d', 1, 2));               { expect: 1-2 }
  ShowMessage(Format('%s|%5.2f|%x', 'a', 3.14159, 255));   { expect: a| 3.14|FF }
  ShowMessage(Format('plain'));                     { expect: plain }
  ShowMessage(VarToStr(Null) + '|' + VarToStr(12)); { expect: |12 }
end;
