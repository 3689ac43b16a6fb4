{ Ln(0). }
begin
  ShowMessage(Ln(0));   { expect runtime error: Floating point division by zero }
end;
