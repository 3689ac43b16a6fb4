{ Date and time routines (the runner uses the system locale; this checks only fixed forms). }
var d, y, m, dd, h, n, s, ms;
begin
  d := EncodeDate(2024, 2, 29);
  ShowMessage(FormatDateTime('yyyy-mm-dd', d));     { expect: 2024-02-29 }
  ShowMessage(DayOfWeek(d));                        { expect: 5 }
  ShowMessage(IsLeapYear(2024));                    { expect: True }
  ShowMessage(IsLeapYear(1900));                    { expect: False }
  ShowMessage(FormatDateTime('yyyy-mm-dd', IncMonth(d)));       { expect: 2024-03-29 }
  ShowMessage(FormatDateTime('yyyy-mm-dd', IncMonth(d, 12)));   { expect: 2025-02-28 }
  y := 0; m := 0; dd := 0;
  DecodeDate(d, y, m, dd);
  ShowMessage(IntToStr(y) + '/' + IntToStr(m) + '/' + IntToStr(dd));   { expect: 2024/2/29 }
  h := 0; n := 0; s := 0; ms := 0;
  DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, ms);
  ShowMessage(Format('%d:%d:%d.%d', h, n, s, ms));  { expect: 13:45:30.250 }
  ShowMessage(FormatDateTime('hh:nn', EncodeTime(9, 5, 0, 0)));  { expect: 09:05 }
  ShowMessage(Date = Int(Now));                     { expect: True }
  ShowMessage((Time >= 0) and (Time < 1));          { expect: True }
  ShowMessage(StrToDate(DateToStr(d)) = d);         { expect: True }
  ShowMessage(StrToTime(TimeToStr(EncodeTime(1, 2, 3, 0))) = EncodeTime(1, 2, 3, 0));  { expect: True }
  ShowMessage(StrToDateTime(DateTimeToStr(d + 0.5)) = d + 0.5);   { expect: True }
end;
