{ A missing end is reported at the end of the text. }
begin
  ShowMessage(1);
{ expect compile error: Invalid token: 'end of file'. }