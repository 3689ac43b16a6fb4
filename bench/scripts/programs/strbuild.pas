{ String building: 200,000 pieces appended by s := s + x. Must stay linear.
  Inside a routine so that the variables are locals, as in the other languages. }
procedure Main;
var i, s, x;
begin
  s := '';
  x := 'x';
  for i := 1 to 200000 do
    s := s + x;
  ShowMessage(Length(s));
end;

begin
  Main;
end;
