{ No automation servers on this platform. }
var o;
begin
  o := CreateOleObject('Word.Application');   { expect runtime error: Invalid class string: Word.Application }
end;
