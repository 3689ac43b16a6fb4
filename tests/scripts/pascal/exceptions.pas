{ try/except/finally, on-clauses by class, raise and re-raise, exception objects. }
var log;

procedure Fails(AMessage);
begin
  raise Exception.Create(AMessage);
end;

procedure LeaveEarly;
begin
  try
    Exit;
  finally
    ShowMessage('cleanup');
  end;
  ShowMessage('not reached');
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

  { finally runs when a routine is left by Exit }
  LeaveEarly;                                        { expect: cleanup }

  { an exception object kept from a handler can be raised again later }
  try
    try
      raise EConvertError.Create('kept');
    except
      on E: Exception do log := E;
    end;
    raise log;
  except
    on E: EConvertError do ShowMessage('raised again: ' + E.Message);   { expect: raised again: kept }
  end;
  ShowMessage('end');                                { expect: end }
end;
