{ Exception classes as types: is-tests, members of subclasses, classes nobody wrapped. }
begin
  try
    StrToInt('x');
  except
    on E: Exception do begin
      if E is EConvertError then ShowMessage('convert ' + E.ClassName);   { expect: convert EConvertError }
      if not (E is EIntError) then ShowMessage('not an integer error');   { expect: not an integer error }
    end;
  end;

  try
    raise EOleException.Create('ole');
  except
    on E: EOleSysError do ShowMessage(E.Message + ' ' + IntToStr(E.ErrorCode));   { expect: ole -2147467259 }
  end;

  { the machine's own errors keep their class name and count as Exception }
  try
    Undeclared;
  except
    on E: Exception do ShowMessage(E.ClassName);   { expect: EQZVVMRuntime }
  end;
end;
