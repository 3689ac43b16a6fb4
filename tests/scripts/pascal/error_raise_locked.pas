{ An exception cannot be raised again by name inside its own handler: it is still being handled. }
begin
  try
    raise Exception.Create('x');
  except
    on E: Exception do raise E;   { expect runtime error: Cannot raise locked exception }
  end;
end;
