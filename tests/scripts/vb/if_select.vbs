' If in its line and block forms, and Select Case.
Dim x, s
x = 3
If x > 2 Then MsgBox "line form" ' expect: line form
If x > 5 Then MsgBox "no" : Else MsgBox "line else" ' expect: line else
If x = 3 Then MsgBox "a" : MsgBox "b" ' expect: a
' expect: b
If x < 0 Then
  s = "negative"
ElseIf x = 0 Then
  s = "zero"
ElseIf x < 10 Then
  s = "small"
Else
  s = "large"
End If
MsgBox s ' expect: small
If x Then
  MsgBox "non-zero is true" ' expect: non-zero is true
End If

Sub Classify(v)
  Select Case v
  Case 1, 3
    MsgBox v & ": odd"
  Case 2
    MsgBox v & ": two"
  Case "x"
    MsgBox v & ": text"
  Case Else
    MsgBox v & ": other"
  End Select
End Sub
Classify 1 ' expect: 1: odd
Classify 2 ' expect: 2: two
Classify 3 ' expect: 3: odd
Classify "x" ' expect: x: text
Classify 9 ' expect: 9: other
Select Case x
Case 1
  MsgBox "never"
End Select
MsgBox "after empty select" ' expect: after empty select
