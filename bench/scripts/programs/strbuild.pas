{ String building: 200,000 pieces appended by s := s + x. Must stay linear. }
var i, s, x;
begin
  s := '';
  x := 'x';
  for i := 1 to 200000 do
    s := s + x;
  ShowMessage(Length(s));
end;
