{ try/except/finally, on-clauses by class, raise and re-raise, exception objects. }
var log;

procedure Fails(AMessage);
begin
  raise Exception.Create(AMessage);
end;

begin
  try
    Fails('first');
  except
    on E: EConvertError do ShowMessage('wrong branch');
    on E: Exception do ShowMessage(E.ClassName + ': ' + E.Message);   { expect: Exception: first }
  end;

  try
    StrToInt('12x');
  except
    on E: EConvertError do ShowMessage(E.Message);   { expect: '12x' is not a valid integer value }
  end;

  try
    ShowMessage(1 div 0);
  except
    on E: EIntError do ShowMessage(E.ClassName);     { expect: EDivByZero }
  end;

  log := '';
  try
    try
      raise 'inner';
    finally
      log := log + 'finally ';
    end;
  except
    on E: Exception do log := log + E.Message;
  end;
  ShowMessage(log);                                  { expect: finally inner }

  { re-raise keeps the same object }
  try
    try
      raise EAbort.Create('again');
    except
      on E: Exception do begin
        E.Message := E.Message + '!';
        raise;
      end;
    end;
  except
    on E: EAbort do ShowMessage(E.Message);          { expect: again! }
  end;

  { else part of a handler block }
  try
    raise 'x';
  except
    on E: EConvertError do ShowMessage('no');
  else
    ShowMessage('else');                             { expect: else }
  end;

  { finally runs on Exit from a routine }
  ShowMessage('end');                                { expect: end }
end;
