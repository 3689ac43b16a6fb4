{ A value nested as deep as a script builds it (200,000 arrays, each holding the one before) is
  copied, compared, converted and freed without exhausting the native stack. }
var a, b, i;
begin
  a := array[0..0];
  for i := 1 to 200000 do
  begin
    b := array[0..0];
    b[0] := a;
    a := b;
  end;
  b := a;
  b[0] := 'shallow';                                 { copies one level, shares the rest }
  ShowMessage(b[0]);                                 { expect: shallow }
  try
    ShowMessage(a = b);
  except
    on E: Exception do ShowMessage(E.ClassName);     { expect: EVariantInvalidOpError }
  end;
  try
    ShowMessage(a);
  except
    on E: Exception do ShowMessage(E.ClassName);     { expect: EVariantTypeCastError }
  end;
  b := a[0];
  a := 0;                                            { frees one level: b holds the rest }
  b := 0;                                            { frees 200,000 levels }
  ShowMessage('freed');                              { expect: freed }
  a := array[0..0];
  for i := 1 to 200000 do
  begin
    b := array[0..0];
    b[0] := a;
    a := b;
  end;
  ShowMessage('left for the end');                   { expect: left for the end }
end;
