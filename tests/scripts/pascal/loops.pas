{ for, while and repeat loops with Break and Continue. }
var i, s;
begin
  s := 0;
  for i := 1 to 10 do s := s + i;
  ShowMessage(s);                            { expect: 55 }
  s := '';
  for i := 3 downto 1 do s := s + IntToStr(i);
  ShowMessage(s);                            { expect: 321 }
  for i := 5 to 1 do ShowMessage('never');
  s := 0;
  while True do begin
    s := s + 1;
    if s = 7 then Break;
  end;
  ShowMessage(s);                            { expect: 7 }
  s := 0; i := 0;
  repeat
    i := i + 1;
    if Odd(i) then Continue;
    s := s + i;
  until i >= 10;
  ShowMessage(s);                            { expect: 30 }
end;
