{ A format that does not fit its argument. }
begin
  ShowMessage(Format('%d', 'x'));   { expect runtime error: Format '%d' invalid or incompatible with argument }
end;
