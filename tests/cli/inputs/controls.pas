begin
  ShowMessage(']0;retitled[2J2J	end');
end;
