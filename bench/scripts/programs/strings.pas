{ String routines in a loop: Copy a five-character window, UpperCase it, Pos of a letter.
  Inside a routine so that the variables are locals, as in the other languages. }
procedure Main;
var i, s, u, t;
begin
  s := 'the quick brown fox jumps over the lazy dog';
  t := 0;
  for i := 0 to 299999 do begin
    u := UpperCase(Copy(s, i mod 39 + 1, 5));
    t := t + Pos('O', u);
  end;
  ShowMessage(t);
end;

begin
  Main;
end;
