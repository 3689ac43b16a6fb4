{ Number routines. }
begin
  ShowMessage(Abs(-3));                 { expect: 3 }
  ShowMessage(Abs(-2.5));               { expect: 2.5 }
  ShowMessage(Sqr(1.5));                { expect: 2.25 }
  ShowMessage(Sqrt(16));                { expect: 4 }
  ShowMessage(Int(-3.7));               { expect: -3 }
  ShowMessage(Frac(3.25));              { expect: 0.25 }
  ShowMessage(Round(2.5));              { expect: 2 }
  ShowMessage(Round(3.5));              { expect: 4 }
  ShowMessage(Round(-2.5));             { expect: -2 }
  ShowMessage(Trunc(-3.9));             { expect: -3 }
  ShowMessage(Round(1e15) + 1);         { expect: 1000000000000001 }
  ShowMessage(Odd(3));                  { expect: True }
  ShowMessage(Odd(-4));                 { expect: False }
  ShowMessage(Round(Exp(Ln(10)) * 1000));    { expect: 10000 }
  ShowMessage(Round(ArcTan(1) * 4 * 1e6));   { expect: 3141593 }
  ShowMessage(Cos(0) + Sin(0));         { expect: 1 }
  ShowMessage(FloatToStr(0.1 + 0.2));   { expect: 0.3 }
  ShowMessage(StrToFloat(' 2.5e1 '));   { expect: 25 }
  ShowMessage(FormatFloat('#,##0.00', 1234.5));   { expect: 1,234.50 }
  ShowMessage((Random >= 0) and (Random < 1));    { expect: True }
  ShowMessage(Random(1));               { expect: 0 }
end;
