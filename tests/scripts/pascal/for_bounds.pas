{ A for loop counts with an Integer (an Int64 past its range): real bounds are rounded half to
  even, and a loop ends even at the ends of the Int64 range. }
var i, s, h;
begin
  s := '';
  for i := 0.5 to 2.5 do s := s + IntToStr(i) + ' ';
  ShowMessage(s + IntToStr(i));              { expect: 0 1 2 3 }
  s := '';
  for i := 2147483646 to 2147483648.0 do s := s + IntToStr(i) + ' ';
  ShowMessage(s);                            { expect: 2147483646 2147483647 2147483648  }
  h := 65536 * 65536 * 1073741824;
  h := h - 1 + h;
  s := 0;
  for i := h - 1 to h do s := s + 1;
  ShowMessage(IntToStr(s) + ' ' + IntToStr(i)); { expect: 2 9223372036854775807 }
  s := 0;
  for i := -h downto -h - 1 do s := s + 1;
  ShowMessage(IntToStr(s) + ' ' + IntToStr(i)); { expect: 2 -9223372036854775808 }
  for i := 1e20 to 1e20 do s := s + 1;       { expect runtime error: Overflow while converting variant }
end;
