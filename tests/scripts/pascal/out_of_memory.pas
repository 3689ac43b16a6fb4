{ Running out of memory is the exception EOutOfMemory "Out of memory" where it happens: a size
  no value may have (past 1 GiB) is refused before anything is allocated. }
var s, a;
begin
  s := 'x';
  try
    System.SetLength(s, 2000000000);
  except
    on E: EOutOfMemory do ShowMessage('SetLength: ' + E.Message);      { expect: SetLength: Out of memory }
  end;
  ShowMessage(Length(s));                                              { expect: 1 }
  try
    a := array[0..2000000000];
  except
    on E: EOutOfMemory do ShowMessage('array: ' + E.Message);          { expect: array: Out of memory }
  end;
  try
    a := array[0..100000, 0..100000];
  except
    on E: EOutOfMemory do ShowMessage('2 dims: ' + E.Message);         { expect: 2 dims: Out of memory }
  end;
  a := array[0..1000];
  ShowMessage(Length(a));                                              { expect: 1001 }
  System.SetLength(s, 1000000);
  ShowMessage(Length(s));                                              { expect: 1000000 }
  a := array[0..2000000000];   { expect runtime error: Out of memory }
end;
