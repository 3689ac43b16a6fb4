{ Constants, Inc/Dec, variant tests, the host's dialogs, call shapes. }
var i, v;
begin
  ShowMessage(VarIsNull(Null));         { expect: True }
  ShowMessage(Assigned(Unassigned));    { expect: False }
  ShowMessage(Assigned(Null));          { expect: False }
  ShowMessage(Assigned(0));             { expect: True }
  ShowMessage(True and not False);      { expect: True }
  i := 1;
  Inc(i);
  Inc(i, 10);
  Dec(i, 2);
  Dec(i);
  ShowMessage(i);                       { expect: 9 }
  Inc(5);
  ShowMessage(Now >= Date);             { expect: True }
  ShowMessage(Now() >= Date);           { expect: True }
  v := 'default';
  if InputQuery('Caption', 'Name?', v) then ShowMessage('got ' + v);   { expect: got Ada }
  if not InputQuery('Caption', 'Again?', v) then ShowMessage('end of input, ' + v);   { expect: end of input, Ada }
  { stdin: Ada }
  Beep;
end;
