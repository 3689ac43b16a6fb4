{ case: single labels, ranges, lists, strings and else; the first matching branch wins. }
function Name(n);
begin
  case n of
    1: Result := 'one';
    2..5, 9: Result := 'few';
    3: Result := 'three';
    'x': Result := 'letter';
  else
    Result := 'many';
  end;
end;

begin
  ShowMessage(Name(1));        { expect: one }
  ShowMessage(Name(3));        { expect: few }
  ShowMessage(Name(9));        { expect: few }
  ShowMessage(Name('x'));      { expect: letter }
  ShowMessage(Name(100));      { expect: many }
end;
