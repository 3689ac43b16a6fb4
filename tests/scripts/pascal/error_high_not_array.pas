{ High applies to arrays only. }
begin
  ShowMessage(High(5));   { expect runtime error: High can be applied only to an array }
end;
