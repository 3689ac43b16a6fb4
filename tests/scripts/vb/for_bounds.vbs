' Every For loop ends: a non-zero step that does not move the counter is an error, Int64
' counters stop at the ends of their range, and ordinary steps keep the type arithmetic gives.
Dim i, s, m, n

' Ordinary fractional and downward steps.
s = ""
For i = 0 To 1 Step 0.25
  s = s & i & " "
Next
MsgBox s & TypeName(i) & " " & i ' expect: 0 0.25 0.5 0.75 1 Double 1.25
s = ""
For i = 1 To 0 Step -0.5
  s = s & i & " "
Next
MsgBox s & i ' expect: 1 0.5 0 -0.5
s = ""
For i = 3 To -3 Step -2
  s = s & i & " "
Next
MsgBox s & TypeName(i) & " " & i ' expect: 3 1 -1 -3 Integer -5
For i = 1 To 0 Step 0
  MsgBox "never"
Next
MsgBox "empty zero-step loop " & i ' expect: empty zero-step loop 1

' Step 0 is an endless loop the body leaves; a real zero step as well.
n = 0
For i = 1 To 10 Step 0
  n = n + 1
  If n = 4 Then Exit For
Next
MsgBox n & " " & i ' expect: 4 1
n = 0
For i = 0.5 To 1 Step 0.0
  n = n + 1
  If n = 3 Then Exit For
Next
MsgBox n & " " & i ' expect: 3 0.5

' A non-zero step too small to change a huge counter never moves it.
Try
  n = 0
  For i = 1E20 To 1E20 Step 1
    n = n + 1
  Next
Catch e As Exception
  MsgBox e.Message & " after " & n ' expect: For loop step does not advance the counter after 1
End Try
Try
  n = 0
  For i = 2 ^ 53 To 2 ^ 53 + 2 Step 0.5
    n = n + 1
  Next
Catch e As Exception
  MsgBox e.Message & " after " & n ' expect: For loop step does not advance the counter after 1
End Try
Try
  n = 0
  For i = -1E300 To -2E300 Step -1E-300
    n = n + 1
  Next
Catch e As Exception
  MsgBox e.Message & " after " & n ' expect: For loop step does not advance the counter after 1
End Try

' Without a step a real counter moves by 1 as with Step 1: 1 cannot move 1E20 either.
Try
  n = 0
  For i = 1E20 To 1E20
    n = n + 1
  Next
Catch e As Exception
  MsgBox e.Message & " after " & n ' expect: For loop step does not advance the counter after 1
End Try
' An Integer counter rounds its final value down once: past the Int64 range that is an error.
Try
  For i = 1 To 1E20
  Next
Catch e As Exception
  MsgBox e.Message ' expect: Overflow while converting variant
End Try

' Real bounds past 2^53 with a step that moves the counter run as arithmetic says.
n = 0
For i = 2 ^ 60 To 2 ^ 60 + 2 ^ 9 Step 2 ^ 8
  n = n + 1
Next
MsgBox n ' expect: 3

' Int64 counters at the ends of the range: no next value fails the test, so the loop stops
' with the variable on the final value.
m = Round(2 ^ 62) : m = m + (m - 1)
s = ""
For i = m - 1 To m Step 1
  s = s & i & " "
Next
MsgBox s & i ' expect: 9223372036854775806 9223372036854775807 9223372036854775807
s = ""
For i = -m + 2 To -m - 1 Step -2
  s = s & i & " "
Next
MsgBox s & i ' expect: -9223372036854775805 -9223372036854775807 -9223372036854775807
' A final value past the Int64 range needs a counter past it too.
Try
  For i = m To 1E19 Step m
  Next
Catch e As Exception
  MsgBox e.Message & " at " & i ' expect: Integer overflow at 9223372036854775807
End Try
