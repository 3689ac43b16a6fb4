begin
  ShowMessage('café');
end;
