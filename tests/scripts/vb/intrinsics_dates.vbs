' Date built-ins.
MsgBox DateSerial(21, 14, 1) = #2022/2/1# ' expect: True
MsgBox DateSerial(99, 1, 0) = #1998/12/31# ' expect: True
MsgBox DateAdd("m", 1, #2021/1/31#) = #2021/2/28# ' expect: True
MsgBox DateAdd("yyyy", 1, #2020/2/29#) = #2021/2/28# ' expect: True
MsgBox Weekday(#2021/3/7#) & " " & Weekday(#2021/3/7#, vbMonday) ' expect: 1 7
Dim d
d = #2021/3/7 10:20:30#
MsgBox Year(d) & "-" & Month(d) & "-" & Day(d) & " " & Hour(d) & ":" & Minute(d) & ":" & Second(d) ' expect: 2021-3-7 10:20:30
MsgBox DateValue(d) = #2021/3/7# ' expect: True
MsgBox TimeSerial(10, 20, 30) = TimeValue(d) ' expect: True
MsgBox MonthName(2) & " " & WeekdayName(1, True) ' expect: February Sun
MsgBox IsDate(d) & IsDate("hello") & IsDate(CDate(44262)) ' expect: TrueFalseTrue
MsgBox Year(Now) >= 2024 And Date <= Now And Time < 1 And Timer >= 0 ' expect: True
