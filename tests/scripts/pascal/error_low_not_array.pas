{ Low applies to arrays only. }
begin
  ShowMessage(Low('abc'));   { expect runtime error: Low can be applied only to an array }
end;
