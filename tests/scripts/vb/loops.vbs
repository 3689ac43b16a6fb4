' For with and without Step, the Do/Loop variants and Exit.
Dim i, s, n
s = ""
For i = 1 To 3
  s = s & i
Next
MsgBox s & " then " & i ' expect: 123 then 4
s = ""
For i = 10 To 1 Step -3
  s = s & i & " "
Next
MsgBox s ' expect: 10 7 4 1 
For i = 5 To 1
  MsgBox "never"
Next
MsgBox i ' expect: 5
n = 3 : s = 0
For i = 1 To n
  n = 100 : s = s + 1
Next
MsgBox s ' expect: 3
For i = 0 To 1 Step 0.25
  s = i
Next
MsgBox s ' expect: 1
For i = 1 To 10
  If i = 4 Then Exit For
Next
MsgBox i ' expect: 4

n = 0
Do While n < 5
  n = n + 1
Loop
MsgBox n ' expect: 5
Do Until n = 0
  n = n - 2
  If n < 0 Then Exit Do
Loop
MsgBox n ' expect: -1
Do
  n = n + 10
Loop While n < 25
MsgBox n ' expect: 29
Do
  n = n + 1
Loop Until True
MsgBox n ' expect: 30
Do
  n = n - 1
  If n = 27 Then Exit Do
Loop
MsgBox n ' expect: 27
Do While False : Loop
MsgBox "done" ' expect: done

' Exit leaves the innermost loop of its kind only.
s = ""
For i = 1 To 2
  Do
    s = s & i
    Exit Do
  Loop
  s = s & "."
Next
MsgBox s ' expect: 1.2.
