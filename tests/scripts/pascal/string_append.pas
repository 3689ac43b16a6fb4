{ s := s + x appends in place; a copy taken before, or a change made while x is computed,
  must not see it. }
var s, t, u, i;

function Changes(x);
begin
  s := 'changed';
  Result := x;
end;

function Build(n);
var local, i;
begin
  local := '';
  Result := '<';
  for i := 1 to n do begin
    local := local + 'l';
    Result := Result + 'r';
  end;
  Result := Result + local;
end;

procedure Append(var v; const c);
begin
  v := v + c;
end;

begin
  s := 'a';
  t := s;
  s := s + 'x';
  ShowMessage(t);               { expect: a }
  ShowMessage(s);               { expect: ax }
  u := s;
  s := s + s;
  ShowMessage(s + ' ' + u);     { expect: axax ax }
  s := s + Changes('y');
  ShowMessage(s);               { expect: axaxy }
  s := '';
  for i := 1 to 5 do
    s := s + IntToStr(i);
  ShowMessage(s);               { expect: 12345 }
  ShowMessage(Build(3));        { expect: <rrrlll }
  t := s;
  Append(s, '6');
  ShowMessage(s + ' ' + t);     { expect: 123456 12345 }
  s := s + 7;
  ShowMessage(s);               { expect: 123463 }
end;
